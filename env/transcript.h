// The plain transcript of the screen, for an output that is not a terminal: screen rows
// as UTF-8 text lines, without escape sequences. Pure text work; the caller writes it.
#pragma once

#include <array>
#include <string>

#include "env/screen.h"

namespace bios {

// Each row's text is its cells from the left up to the last one that is not blank
// (a space or 0x00): trailing blanks never appear. A row is written once it is final
// (it scrolls off the top, or the run ends), ended by "\n"; before a key read the
// rows above the cursor are written too, and the cursor row up to its last non-blank
// cell, so a prompt shows. What has been written is not written again: a row already
// ended is left alone, and a partly written row goes on from where it stopped.
class Transcript {
 public:
  // utf8: the locale's character set is UTF-8; otherwise each glyph is written as its
  // ASCII stand-in, as the terminal view writes it.
  explicit Transcript(bool utf8 = true) : utf8_(utf8) {}

  // Row 0 is about to scroll off the screen.
  void RowScrolling(const ScreenMemory& grid, std::string& out);
  // The text on `row` reached column 80 and went on in the next row.
  void RowWrapped(int row);
  // The terminal itself showed `row` to its end and a line end (its echo of a line
  // read): the row counts as written and ended.
  void RowShownByTerminal(const ScreenMemory& grid, int row);
  // A key is about to be read with the cursor on `cursorRow`.
  void BeforeKeyRead(const ScreenMemory& grid, int cursorRow, std::string& out);
  // The screen is about to be cleared: every row in use is written and ended (a line
  // that a wrap left open is ended too).
  void BeforeClear(const ScreenMemory& grid, int cursorRow, std::string& out);
  // The run ends: the rows up to the last one in use (the cursor row, or a lower row
  // that holds text); the cursor row's text gets no "\n" of its own.
  void AtEnd(const ScreenMemory& grid, int cursorRow, std::string& out);

 private:
  void Emit(const ScreenMemory& grid, int row, bool end, std::string& out);
  static int LastUsedRow(const ScreenMemory& grid, int cursorRow);

  bool utf8_ = true;
  int doneRows_ = 0;                 // rows from the top already ended with "\n"
  std::array<int, kRows> written_{};  // cells of a row already written
  std::array<bool, kRows> wrapped_{};  // the row goes on in the next one
  bool lineOpen_ = false;  // the last row ended was a wrapped one: no "\n" yet
};

}  // namespace bios
