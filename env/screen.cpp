// The screen grid, the hardware cursor, the BIOS data that describe the screen and
// the timer tick: plain state, no terminal (showing it is the console's and the
// renderer's work).
#include "env/screen.h"

#include <chrono>

namespace bios {
namespace {

ScreenMemory MakeBlank() {
  ScreenMemory s;
  s.fill(Cell{});
  return s;
}

ScreenMemory g_screen = MakeBlank();
int g_row = 0, g_column = 0;

}  // namespace

ScreenMemory& Screen() { return g_screen; }

std::uint8_t VideoMode() { return 3; }
int BiosColumns() { return kColumns; }
int BiosLastRow() { return kRows - 1; }
std::uint16_t DisplayStart() { return 0; }
std::uint16_t CrtPort() { return 0x3D4; }

long long MonotonicMs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::uint16_t TimerTicks() {
  const long long ms = MonotonicMs();
  return static_cast<std::uint16_t>(ms * 182 / 10000);
}

void SetCursorPosition(int row, int column) {
  // The BIOS takes a byte each; the row may stand one below the screen (parked).
  if (row < 0) row = 0;
  if (row > kRows) row = kRows;
  if (column < 0) column = 0;
  if (column >= kColumns) column = kColumns - 1;
  g_row = row;
  g_column = column;
}

void GetCursorPosition(int& row, int& column) {
  row = g_row;
  column = g_column;
}

}  // namespace bios
