// Turning the screen grid into terminal output: the frames that bring a terminal from
// what it shows to what the grid holds. Pure text work; the caller writes the frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "env/screen.h"

namespace bios {

// The SGR sequence for a PC attribute: colour c as the ANSI colour with bits 0 and 2
// swapped (30-37, 90-97 when bright), background 40-47, blink 5. With
// `greyIsDefault` light grey on black is the terminal's own default colours.
std::string SgrFor(std::uint8_t attr, bool greyIsDefault);
// The same without colours (NO_COLOR): the terminal's own colours, reverse video for a
// cell on a background (so bars and selections still show), blink 5.
std::string MonochromeSgrFor(std::uint8_t attr);

// What the terminal shows of the grid, and how to change it.
//
// Flow mode (console output): grid rows sit on consecutive terminal lines, reached by
// relative moves from the line the cursor was on at the start; a grid scroll leaves
// the top line behind as ordinary terminal history; lines further up than the terminal
// is high are out of reach and are left alone. Full-screen mode: the grid is drawn at
// the top left of the alternate screen with absolute moves, clipped to the terminal.
class TerminalView {
 public:
  // utf8: the locale's character set is UTF-8 (else ASCII stand-ins); colour: PC
  // colours as SGR colours (off for NO_COLOR).
  explicit TerminalView(bool utf8 = true, bool colour = true);

  void SetSize(int rows, int columns);  // the terminal's size; 0 or less: 25 x 80

  // The grid scrolled up by one row (flow mode). Render the state before it first,
  // or the row that went is never shown.
  void Scrolled();

  // Appends to `out` what brings the terminal to `grid`; then places the terminal's
  // cursor at (cursorRow, cursorColumn), or hides it when cursorRow is kRows or more.
  // Without `placeCursor` the cursor is left where the drawing ended.
  void Render(const ScreenMemory& grid, int cursorRow, int cursorColumn, bool placeCursor,
              std::string& out);

  // The terminal already shows this cell (its own echo of a typed line).
  void Shown(const ScreenMemory& grid, int row, int column);
  // The terminal's cursor is known to stand at (row, column) of the grid (flow mode),
  // after the terminal's own echo of a line end.
  void CursorAt(int row, int column);

  // The alternate screen: entered cleared and drawn in full at the next Render.
  void BeginFullScreen(std::string& out);
  void EndFullScreen(std::string& out);
  bool FullScreen() const { return fullScreen_; }
  // Full-screen mode: clear and draw everything at the next Render (after a resize or
  // a stop and continue).
  void Invalidate() { fullValid_ = false; }
  // After a stop and continue: the terminal was restored meanwhile (cursor shown,
  // colours reset, and the full screen must be drawn again).
  void Continued() {
    cursorHidden_ = false;
    attr_ = -1;
    fullValid_ = false;
    tColumn_ = -1;
  }

  // The terminal may have echoed something at the cursor (a "^C" of its own): the next
  // write on the cursor's line moves to its column first.
  void ColumnUnknown() { tColumn_ = -1; }

  // Everything that leaves the terminal as it was found: main screen, colours, cursor.
  std::string RestoreSequence() const;

 private:
  void Move(int row, int column, std::string& out);
  void MoveFull(int row, int column, std::string& out);
  void SetAttr(std::uint8_t attr, std::string& out);
  void PutCell(const Cell& cell, std::string& out);
  void RenderFlow(const ScreenMemory& grid, std::string& out);
  void RenderFull(const ScreenMemory& grid, std::string& out);
  void ShowCursor(bool show, std::string& out);

  bool utf8_;
  bool colour_;
  int termRows_ = kRows, termColumns_ = kColumns;

  // Flow mode. Rows 0 to shownRows_-1 have terminal lines; the cursor is at
  // (tRow_, tColumn_), tColumn_ -1 when unknown (a line written to its last column).
  ScreenMemory flowShown_;
  int shownRows_ = 1;
  int tRow_ = 0, tColumn_ = -1;

  // Full-screen mode.
  bool fullScreen_ = false;
  bool fullValid_ = false;
  ScreenMemory fullShown_;
  int fRow_ = -1, fColumn_ = -1;

  int attr_ = -1;  // the SGR state on the terminal, -1 unknown
  bool cursorHidden_ = false;
};

}  // namespace bios
