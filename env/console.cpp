// The console on top of the screen grid: writes at the cursor in the current colour,
// scrolling, the break check, and showing the grid (terminal frames or the plain
// transcript); also the video mode and full-screen switches that change what is shown.
#include "env/console.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "env/host_notes.h"
#include "env/host_terminal.h"
#include "env/key_input.h"
#include "env/keyboard.h"
#include "env/screen.h"
#include "env/terminal_view.h"
#include "env/transcript.h"
#include "env/video.h"

namespace con {
namespace {

enum class Output { kNone, kPlain, kTerminal };

struct ConsoleState {
  Output output = Output::kNone;
  std::string* sink = nullptr;  // the transcript goes here instead of standard output
  bios::TerminalView view;
  bios::Transcript transcript;
  std::string pending;  // the frame or transcript text not written yet
  std::uint8_t attr = 0x07;
  bool echo = false;       // writing what the terminal echoed itself
  bool inBreak = false;
  bool finished = false;
  bool fullScreen = false;
  bool exitHooked = false;
  bool logging = false;
  std::string log;  // what StartLog asked to keep
  // The screen as it was when full-screen mode began, for a run that ends inside it.
  bios::ScreenMemory beforeFullScreen{};
  int savedRow = 0, savedColumn = 0;
  std::uint8_t savedAttr = 0x07;
};

ConsoleState& TheConsole() {
  static ConsoleState state;
  return state;
}

void Flush() {
  ConsoleState& s = TheConsole();
  if (s.pending.empty()) return;
  if (s.sink) {
    *s.sink += s.pending;
  } else if (s.output != Output::kNone) {
    term::Host().WriteOut(s.pending);
  }
  s.pending.clear();
}

void TakeTerminalEvents() {
  ConsoleState& s = TheConsole();
  if (term::Host().TakeResized()) {
    int rows = 0, columns = 0;
    term::Host().GetSize(rows, columns);
    s.view.SetSize(rows, columns);
    s.view.Invalidate();
  }
  if (term::Host().TakeContinued()) s.view.Continued();
}

void RenderNow(bool placeCursor) {
  ConsoleState& s = TheConsole();
  if (s.output != Output::kTerminal) return;
  TakeTerminalEvents();
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  s.view.Render(bios::Screen(), row, column, placeCursor, s.pending);
}

void ScrollUp() {
  ConsoleState& s = TheConsole();
  auto& grid = bios::Screen();
  if (s.output == Output::kTerminal) {
    if (!s.echo) RenderNow(false);  // the row that goes must have been shown
    s.view.Scrolled();
  } else if (s.output == Output::kPlain && !s.fullScreen) {
    s.transcript.RowScrolling(grid, s.pending);
  }
  for (int i = 0; i < bios::kCells - bios::kColumns; ++i) grid[i] = grid[i + bios::kColumns];
  for (int i = bios::kCells - bios::kColumns; i < bios::kCells; ++i) grid[i] = bios::Cell{' ', 0x07};
}

// The cursor's cell; a parked cursor writes on the last row.
void CursorCell(int& row, int& column) {
  bios::GetCursorPosition(row, column);
  if (row >= bios::kRows) row = bios::kRows - 1;
}

// One byte into the cell at the cursor, whatever its value, then the cursor on.
void PutGlyph(std::uint8_t ch) {
  ConsoleState& s = TheConsole();
  if (s.logging) s.log += static_cast<char>(ch);
  int row = 0, column = 0;
  CursorCell(row, column);
  bios::Screen()[row * bios::kColumns + column] = bios::Cell{ch, s.attr};
  if (s.echo) s.view.Shown(bios::Screen(), row, column);
  if (++column == bios::kColumns) {
    if (s.output == Output::kPlain && !s.fullScreen) s.transcript.RowWrapped(row);
    column = 0;
    if (++row == bios::kRows) {
      ScrollUp();
      row = bios::kRows - 1;
    }
  }
  bios::SetCursorPosition(row, column);
}

// One byte at the cursor, as the console's TTY output does it: bell, CR, LF and
// backspace act, every other byte is a glyph.
void PutByte(std::uint8_t ch) {
  ConsoleState& s = TheConsole();
  int row = 0, column = 0;
  CursorCell(row, column);
  if (s.logging && (ch == 13 || ch == 10)) s.log += static_cast<char>(ch);
  switch (ch) {
    case 7:
      if (s.output == Output::kTerminal) s.pending += '\a';
      return;
    case 13:
      column = 0;
      break;
    case 10:
      if (++row == bios::kRows) {
        ScrollUp();
        row = bios::kRows - 1;
      }
      break;
    case 8:
      if (column > 0) --column;
      break;
    default:
      PutGlyph(ch);
      return;
  }
  bios::SetCursorPosition(row, column);
}

void AfterWrite() {
  RenderNow(true);
  Flush();
}

void ExitHook() { Finish(); }

// Leaves full-screen mode for a run that ends inside it: the screen from before comes
// back, so what follows ("^C") continues the console output.
void DropFullScreen() {
  ConsoleState& s = TheConsole();
  if (!s.fullScreen) return;
  bios::Screen() = s.beforeFullScreen;
  bios::SetCursorPosition(s.savedRow, s.savedColumn);
  s.attr = s.savedAttr;
  bios::EndFullScreen();
}

// The break hook (term::CheckBreak calls it with a break pending): the run ends here,
// "^C", a line end and exit code 255.
void OnBreak() {
  ConsoleState& s = TheConsole();
  if (s.inBreak) return;
  s.inBreak = true;
  term::Host().ClearBreak();
  bios::internal::DiscardInput();
  s.view.ColumnUnknown();
  DropFullScreen();
  for (std::uint8_t ch : {'^', 'C', '\r', '\n'}) PutByte(ch);
  AfterWrite();
  Exit(255);
}

// Shows what is pending before the program waits for a key: the terminal frame, or
// the transcript's rows up to the cursor.
void BeforeKeyWait() {
  ConsoleState& s = TheConsole();
  if (s.output == Output::kTerminal) {
    RenderNow(true);
  } else if (s.output == Output::kPlain && !s.fullScreen) {
    int row = 0, column = 0;
    bios::GetCursorPosition(row, column);
    s.transcript.BeforeKeyRead(bios::Screen(), row, s.pending);
  }
  Flush();
}

bool FullScreen() { return TheConsole().fullScreen; }

// The console's part in the keyboard's waits and in the host's break, in place before
// the program starts, so that every way of reading keys shows the pending output.
[[maybe_unused]] const bool g_hooked = [] {
  term::SetBreakHook(OnBreak);
  bios::internal::SetConsoleHooks({BeforeKeyWait, FullScreen});
  return true;
}();

}  // namespace

void ShowPending() { BeforeKeyWait(); }

void Init(term::HostTerminal& host) {
  ConsoleState& s = TheConsole();
  term::Use(host);
  host.Setup();
  // A dumb terminal takes the plain transcript, as a log does.
  s.output = host.OutputIsTerminal() && !host.DumbTerminal() ? Output::kTerminal : Output::kPlain;
  s.sink = nullptr;
  s.view = bios::TerminalView(host.Utf8Locale(), !host.NoColour());
  int rows = 0, columns = 0;
  host.GetSize(rows, columns);
  s.view.SetSize(rows, columns);
  s.transcript = bios::Transcript(host.Utf8Locale());
  s.finished = false;
  if (!s.exitHooked) {
    s.exitHooked = true;
    std::atexit(ExitHook);
  }
}

void CaptureTranscript(std::string* sink) {
  ConsoleState& s = TheConsole();
  s.sink = sink;
  s.output = sink ? Output::kPlain : Output::kNone;
  s.transcript = bios::Transcript();
  s.pending.clear();
  s.finished = false;
  s.fullScreen = false;
}

void Write(std::string_view bytes) {
  term::CheckBreak();
  for (char ch : bytes) PutByte(static_cast<std::uint8_t>(ch));
  AfterWrite();
}

void Write(const ShortText& text) { Write(text.view()); }
void Write(const char* text) { Write(std::string_view(text)); }
void Write(const std::string& bytes) { Write(std::string_view(bytes)); }

void WriteChar(std::uint8_t ch) {
  term::CheckBreak();
  PutByte(ch);
  AfterWrite();
}

void WriteLiteral(std::string_view bytes) {
  term::CheckBreak();
  for (char ch : bytes) PutGlyph(static_cast<std::uint8_t>(ch));
  AfterWrite();
}

void WriteLiteral(const ShortText& text) { WriteLiteral(text.view()); }

void WriteLiteralChar(std::uint8_t ch) {
  term::CheckBreak();
  PutGlyph(ch);
  AfterWrite();
}

void WriteLn() { Write(std::string_view("\r\n", 2)); }

void WriteLn(const ShortText& text) {
  term::CheckBreak();
  for (char ch : text.view()) PutByte(static_cast<std::uint8_t>(ch));
  PutByte(13);
  PutByte(10);
  AfterWrite();
}

void TextColor(int colour) {
  ConsoleState& s = TheConsole();
  s.attr = static_cast<std::uint8_t>((s.attr & 0xF0) | (colour & 0x0F));
}

void TextAttr(std::uint8_t attr) { TheConsole().attr = attr; }
std::uint8_t TextAttr() { return TheConsole().attr; }
void ResetTextAttr() { TheConsole().attr = 0x07; }

void GotoXY(int column, int row) {
  // As the console does it: a position outside the screen is ignored.
  if (column < 1 || column > bios::kColumns || row < 1 || row > bios::kRows) return;
  bios::SetCursorPosition(row - 1, column - 1);
}

int WhereX() {
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  return column + 1;
}

int WhereY() {
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  return row + 1;
}

void Bell() { WriteChar(7); }

std::uint8_t ReadKey() {
  term::CheckBreak();
  // Raw, but with the terminal's Ctrl-C and Ctrl-\ still signals: a break here ends
  // the run, as it does at any console read.
  const bool terminalKeys = term::Host().InputIsTerminal();
  if (terminalKeys) term::Host().EnterRaw(!TheConsole().fullScreen);
  BeforeKeyWait();
  const int code = bios::internal::NextKeyCode(true);
  if (terminalKeys && !TheConsole().fullScreen) term::Host().LeaveRaw();
  // The end of the input is Enter; the end of a key script is Ctrl-C, as for the BIOS read.
  if (code == -2) return bios::internal::Scripted() ? 3 : 13;
  return static_cast<std::uint8_t>(code);
}

std::uint8_t ReadAnswerKey() {
  if (term::Host().InputIsTerminal() || bios::internal::Scripted()) return ReadKey();
  const ShortText line = ReadLine();
  return line.empty() ? 13 : static_cast<std::uint8_t>(line[0]);
}

bool HasScreen() { return !(term::Host().OutputIsTerminal() && term::Host().DumbTerminal()); }

bool KeyPressed() {
  term::CheckBreak();
  if (term::Host().InputIsTerminal()) term::Host().EnterRaw(!TheConsole().fullScreen);
  BeforeKeyWait();
  return bios::internal::KeyWaiting();
}

ShortText ReadLine() {
  ConsoleState& s = TheConsole();
  term::CheckBreak();
  BeforeKeyWait();
  std::string typedAhead, echoed;
  bool ended = false;
  bios::internal::ReadLineBytes(typedAhead, echoed, ended);
  ShortText line(typedAhead + echoed);
  // The line shows on the screen as typed, then the line end moves the cursor down.
  for (char ch : typedAhead) PutByte(static_cast<std::uint8_t>(ch));
  RenderNow(true);
  Flush();
  const bool terminalEcho = s.output == Output::kTerminal && term::Host().InputIsTerminal();
  s.echo = terminalEcho;
  for (char ch : echoed) PutByte(static_cast<std::uint8_t>(ch));
  // The plain transcript on a terminal (TERM=dumb): the terminal has shown the line and
  // its line end itself, so the transcript does not write them again.
  if (s.output == Output::kPlain && !s.fullScreen && term::Host().InputIsTerminal() &&
      !bios::internal::Scripted() && !ended) {
    int row = 0, column = 0;
    bios::GetCursorPosition(row, column);
    s.transcript.RowShownByTerminal(bios::Screen(), row);
  }
  PutByte(13);
  PutByte(10);
  s.echo = false;
  if (terminalEcho) {
    int row = 0, column = 0;
    bios::GetCursorPosition(row, column);
    s.view.CursorAt(row, column);
  }
  AfterWrite();
  return line;
}

void StartLog() {
  ConsoleState& s = TheConsole();
  s.log.clear();
  s.logging = true;
}

std::string TakeLog() {
  ConsoleState& s = TheConsole();
  s.logging = false;
  return std::exchange(s.log, std::string());
}

void Finish() {
  ConsoleState& s = TheConsole();
  if (s.finished) return;
  s.finished = true;
  DropFullScreen();
  if (s.output == Output::kTerminal) {
    RenderNow(true);
    s.pending += s.view.RestoreSequence();
  } else if (s.output == Output::kPlain) {
    int row = 0, column = 0;
    bios::GetCursorPosition(row, column);
    s.transcript.AtEnd(bios::Screen(), row, s.pending);
  }
  Flush();
  term::Host().RestoreNow();
  // The lines for standard error come after everything the screen showed.
  host::WriteNotes();
}

void Exit(int exitCode) {
  Finish();
  std::exit(exitCode);
}

}  // namespace con

namespace bios {

void SetVideoMode3() {
  auto& s = con::TheConsole();
  if (s.output == con::Output::kPlain && !s.fullScreen) {
    int row = 0, column = 0;
    GetCursorPosition(row, column);
    s.transcript.BeforeClear(Screen(), row, s.pending);
    con::Flush();
  }
  Screen().fill(Cell{' ', 0x07});
  SetCursorPosition(0, 0);
}

void BeginFullScreen() {
  auto& s = con::TheConsole();
  if (s.fullScreen) return;
  con::BeforeKeyWait();  // what the console wrote is shown first
  s.beforeFullScreen = Screen();
  GetCursorPosition(s.savedRow, s.savedColumn);
  s.savedAttr = s.attr;
  s.fullScreen = true;
  if (s.output == con::Output::kTerminal) {
    s.view.BeginFullScreen(s.pending);
    term::Host().SetFullScreen(true);
    con::Flush();
  }
  term::Host().EnterRaw(false);
}

void EndFullScreen() {
  auto& s = con::TheConsole();
  if (!s.fullScreen) return;
  s.fullScreen = false;
  if (s.output == con::Output::kTerminal) {
    s.view.EndFullScreen(s.pending);
    term::Host().SetFullScreen(false);
  }
  term::Host().LeaveRaw();
  con::RenderNow(true);
  con::Flush();
}

void Present() {
  con::RenderNow(true);
  con::Flush();
}

}  // namespace bios
