// The text screen: one 80 x 25 grid of cells (character, attribute) with a cursor,
// standing in for the PC's screen memory and the BIOS data that describe it.
#pragma once

#include <array>
#include <cstdint>

namespace bios {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using ScreenMemory = std::array<Cell, kCells>;

// The screen memory (cells by row * 80 + column, both from 0). Writers change cells
// directly; the renderer shows the changes at the next key wait or console flush.
// Switching the video mode and showing the grid are the console's (env/video.h).
ScreenMemory& Screen();

// BIOS data area, as the program may read it.
std::uint8_t VideoMode();          // 3 (80 x 25 colour text)
int BiosColumns();                 // 0040:004A: 80
int BiosLastRow();                 // 0040:0084: 24
std::uint16_t DisplayStart();      // 0040:004E: 0
std::uint16_t CrtPort();           // 0040:0063: 0x3D4
std::uint16_t TimerTicks();        // 0040:006C low word: 18.2 per second, monotonic
// Milliseconds of the monotonic clock that the timer ticks count.
long long MonotonicMs();

// Hardware cursor, row and column from 0; a row of 25 parks it below the screen.
void SetCursorPosition(int row, int column);
void GetCursorPosition(int& row, int& column);

}  // namespace bios
