// Early placeholder definitions of the screen, console, keyboard and multitasker
// services, so that every subsystem links while the real layer is written.
#include <unistd.h>

#include <cstdlib>
#include <deque>

#include "env/console.h"
#include "env/keyboard.h"
#include "env/multitasker.h"
#include "env/screen.h"

namespace {
// Keeps a screen grid, cursor, attribute and key script in plain variables, with no terminal
// behind them. Console writes go through WriteChar into the grid, and key reads take bytes from
// the script that UseScriptedKeys loads. Calls that would show, wait or sound do nothing.
// env/screen.cpp defines some of the same bios functions, so one program cannot link both.
bios::ScreenMemory g_screen = [] {
  bios::ScreenMemory s;
  s.fill(bios::Cell{});
  return s;
}();
int g_row = 0, g_col = 0;
std::uint8_t g_attr = 0x07;
std::deque<std::uint8_t> g_script;
bool g_scripted = false;
env::InterruptAnswers g_answers;
std::uint8_t g_multitasker = 0;
}  // namespace

namespace bios {
ScreenMemory& Screen() { return g_screen; }
std::uint8_t VideoMode() { return 3; }
void SetVideoMode3() { g_screen.fill(Cell{}); g_row = g_col = 0; }
int BiosColumns() { return 80; }
int BiosLastRow() { return 24; }
std::uint16_t DisplayStart() { return 0; }
std::uint16_t CrtPort() { return 0x3D4; }
std::uint16_t TimerTicks() { return 0; }
void SetCursorPosition(int row, int column) { g_row = row; g_col = column; }
void GetCursorPosition(int& row, int& column) { row = g_row; column = g_col; }
void BeginFullScreen() {}
void EndFullScreen() {}
void Present() {}
// Tells whether a script was loaded, not whether keys are left in it; once it is used up,
// ReadKeyCode still answers.
bool KeyAvailable() { return g_scripted; }
std::uint8_t ReadKeyCode() {
  // An empty script gives 3 at once instead of blocking.
  if (g_script.empty()) return 3;
  std::uint8_t c = g_script.front();
  g_script.pop_front();
  return c;
}
void WaitTickOrKey() {}
std::size_t DecodeKey(std::string_view input, bool, std::vector<std::uint8_t>& codes) {
  if (input.empty()) return 0;
  codes.push_back(static_cast<std::uint8_t>(input[0]));
  return 1;
}
void UseScriptedKeys(std::vector<std::uint8_t> codes) {
  g_scripted = true;
  g_script.assign(codes.begin(), codes.end());
}
void UseTerminalKeys() { g_scripted = false; g_script.clear(); }
}  // namespace bios

namespace con {
void Init() {}
void WriteChar(std::uint8_t ch) {
  if (ch == 13) { g_col = 0; return; }
  // A line feed keeps the column, which is why WriteLn sends 13 before 10. It goes on to the
  // scroll check below, while 13, 8 and 7 return early.
  if (ch == 10) { ++g_row; }
  else if (ch == 8) { if (g_col > 0) --g_col; return; }
  else if (ch == 7) { return; }
  else {
    // The cursor may have been set to row 25; its cells would start at index 2000, one past the
    // end of the grid.
    if (g_row >= bios::kRows) g_row = bios::kRows - 1;
    g_screen[g_row * bios::kColumns + g_col] = bios::Cell{ch, g_attr};
    if (++g_col >= bios::kColumns) { g_col = 0; ++g_row; }
  }
  if (g_row >= bios::kRows) {
    // Copying upwards in index order is right because each source cell lies 80 ahead and is read
    // before it is overwritten. The freed bottom row gets default cells, not the current
    // attribute.
    for (int i = 0; i < bios::kCells - bios::kColumns; ++i) g_screen[i] = g_screen[i + bios::kColumns];
    for (int i = bios::kCells - bios::kColumns; i < bios::kCells; ++i) g_screen[i] = bios::Cell{};
    g_row = bios::kRows - 1;
  }
}
void Write(std::string_view bytes) { for (char c : bytes) WriteChar(static_cast<std::uint8_t>(c)); }
void Write(const ShortText& text) { Write(text.view()); }
void WriteLn() { WriteChar(13); WriteChar(10); }
void WriteLn(const ShortText& text) { Write(text); WriteLn(); }
// Replaces only the low four bits: attribute 0x1E with colour 4 becomes 0x14.
void TextColor(int colour) { g_attr = static_cast<std::uint8_t>((g_attr & 0xF0) | (colour & 0x0F)); }
void TextAttr(std::uint8_t attr) { g_attr = attr; }
std::uint8_t TextAttr() { return g_attr; }
void ResetTextAttr() { g_attr = 0x07; }
void GotoXY(int column, int row) { g_col = column - 1; g_row = row - 1; }
int WhereX() { return g_col + 1; }
int WhereY() { return g_row + 1; }
void Bell() {}
std::uint8_t ReadKey() { return bios::ReadKeyCode(); }
bool KeyPressed() { return bios::KeyAvailable(); }
ShortText ReadLine() {
  ShortText line;
  while (g_scripted && !g_script.empty()) {
    std::uint8_t c = bios::ReadKeyCode();
    if (c == 13) break;
    line += static_cast<char>(c);
  }
  return line;
}
void Finish() {}
void Exit(int exitCode) { Finish(); std::exit(exitCode); }
}  // namespace con

namespace env {
void SetInterruptAnswers(InterruptAnswers answers) { g_answers = std::move(answers); }
// With no handler set, the registers come back unchanged.
void CallInterrupt(std::uint8_t interrupt, Registers& regs) { if (g_answers) g_answers(interrupt, regs); }
std::uint8_t DetectMultitasker() { g_multitasker = 0; return 0; }
std::uint8_t Multitasker() { return g_multitasker; }
void ReleaseTimeSlice() {}
}  // namespace env
