// Turning the screen grid into terminal output (pure: the frames are returned as text).
#include "env/terminal_view.h"

#include <algorithm>

#include "env/cp437.h"

namespace bios {
namespace {

// Turns differences between the cell grid and a remembered copy of what the terminal shows into
// escape sequences appended to a string. Flow mode writes among the terminal's ordinary lines with
// relative moves; full-screen mode uses the alternate screen with absolute ones. Each mode has its
// own shown cells and cursor position, while the current attribute is shared and forgotten at each
// switch. Render draws the cells first and places the cursor last, since drawing moves it.
constexpr Cell kBlank{' ', 0x07};

// The PC has blue in bit 0 and red in bit 2, ANSI the reverse, so those two bits swap: 1 becomes
// 4, 6 becomes 3.
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

// Each sequence starts with 0, so nothing carries over from the one before. Attribute 0x1E gives
// 0;93;44. With greyIsDefault, 0x07 gives a bare 0 and keeps the terminal's own colours; without
// it, 0;37;40.
std::string SgrFor(std::uint8_t attr, bool greyIsDefault) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  std::string s = "\x1b[0";
  if (!(greyIsDefault && fg == 7 && bg == 0)) {
    s += ';';
    AppendNumber(s, ((fg & 8) ? 90 : 30) + AnsiColour(fg & 7));
  }
  if (!(greyIsDefault && bg == 0)) {
    s += ';';
    AppendNumber(s, 40 + AnsiColour(bg));
  }
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

// Only a background other than black and the blink bit show here; 0x0F looks the same as 0x07.
std::string MonochromeSgrFor(std::uint8_t attr) {
  std::string s = "\x1b[0";
  if (((attr >> 4) & 0x07) != 0) s += ";7";
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

TerminalView::TerminalView(bool utf8, bool colour) : utf8_(utf8), colour_(colour) {
  flowShown_.fill(kBlank);
  fullShown_.fill(kBlank);
}

void TerminalView::SetSize(int rows, int columns) {
  termRows_ = rows > 0 ? rows : kRows;
  termColumns_ = columns > 0 ? columns : kColumns;
}

// Follows a scroll of the grid without any output: the remembered rows move up with it, so moved
// text is not drawn again. If 25 lines were open, 24 now count, and the next write to row 24 opens
// a new line, which scrolls the terminal itself.
void TerminalView::Scrolled() {
  if (fullScreen_) return;  // the full-screen frame is drawn absolutely, from the cells
  std::copy(flowShown_.begin() + kColumns, flowShown_.end(), flowShown_.begin());
  std::fill(flowShown_.end() - kColumns, flowShown_.end(), kBlank);
  --shownRows_;
  --tRow_;
}

void TerminalView::SetAttr(std::uint8_t attr, std::string& out) {
  // After a mode switch attr_ is -1, which no attribute byte equals, so the first cell sends its
  // colours.
  if (attr_ == attr) return;
  out += colour_ ? SgrFor(attr, !fullScreen_) : MonochromeSgrFor(attr);
  attr_ = attr;
}

void TerminalView::PutCell(const Cell& cell, std::string& out) {
  SetAttr(cell.attr, out);
  if (utf8_) {
    out += cp437::ToUtf8(cell.ch);
  } else {
    out += cp437::ToAscii(cell.ch);
  }
}

void TerminalView::ShowCursor(bool show, std::string& out) {
  if (show == !cursorHidden_) return;
  out += show ? "\x1b[?25h" : "\x1b[?25l";
  cursorHidden_ = !show;
}

// Relative moves only: down to a line that exists, up within the terminal's height,
// new lines opened with CR LF below the last one.
void TerminalView::Move(int row, int column, std::string& out) {
  // Cursor down stops at the terminal's bottom and never scrolls, so it serves only for lines
  // already opened.
  auto vertical = [&](int target) {
    const int d = target - tRow_;
    if (d > 0) {
      out += "\x1b[";
      AppendNumber(out, d);
      out += 'B';
    } else if (d < 0) {
      out += "\x1b[";
      AppendNumber(out, -d);
      out += 'A';
    }
    tRow_ = target;
  };
  if (row >= shownRows_) {
    vertical(shownRows_ - 1);
    if (attr_ != 0x07) {  // a new line takes the current background on some terminals
      out += "\x1b[0m";
      attr_ = 0x07;
    }
    while (shownRows_ <= row) {
      out += "\r\n";
      ++shownRows_;
    }
    tRow_ = row;
    tColumn_ = 0;
  }
  vertical(row);
  if (tColumn_ != column) {
    if (column == 0) {
      out += '\r';
    } else {
      // The sequence counts columns from 1. A tColumn_ of -1 matches no column, so the position is
      // then always sent.
      out += "\x1b[";
      AppendNumber(out, column + 1);
      out += 'G';
    }
    tColumn_ = column;
  }
}

void TerminalView::MoveFull(int row, int column, std::string& out) {
  if (fRow_ == row && fColumn_ == column) return;
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
  fRow_ = row;
  fColumn_ = column;
}

void TerminalView::RenderFlow(const ScreenMemory& grid, std::string& out) {
  const int columns = std::min(kColumns, termColumns_);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      if (grid[i] == flowShown_[i]) continue;
      // With 25 lines open on a 10-line terminal, rows 0 to 14 have left the top and row 15 is the
      // highest still in reach.
      const bool unreachable = r < shownRows_ && (shownRows_ - 1 - r) >= termRows_;
      if (c >= columns || unreachable) {  // clipped, or gone into the terminal's history
        // Recorded as shown although nothing is sent, so the cell is not compared as changed in
        // every later frame.
        flowShown_[i] = grid[i];
        continue;
      }
      Move(r, c, out);
      PutCell(grid[i], out);
      flowShown_[i] = grid[i];
      tColumn_ = (c + 1 >= termColumns_) ? -1 : c + 1;  // at the last column: wrap pending
    }
  }
}

void TerminalView::RenderFull(const ScreenMemory& grid, std::string& out) {
  const bool all = !fullValid_;
  if (all) {
    // Colours are reset before the erase, because some terminals clear with the current
    // background.
    out += "\x1b[0m\x1b[H\x1b[2J";
    attr_ = -1;
    fRow_ = 0;
    fColumn_ = 0;
  }
  const int rows = std::min(kRows, termRows_);
  const int columns = std::min(kColumns, termColumns_);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const int i = r * kColumns + c;
      // On the first frame fullShown_ does not describe the cleared screen, so every visible cell
      // is drawn whatever it holds.
      if (!all && grid[i] == fullShown_[i]) continue;
      MoveFull(r, c, out);
      PutCell(grid[i], out);
      fullShown_[i] = grid[i];
      fColumn_ = (c + 1 >= termColumns_) ? -1 : c + 1;
    }
  }
  fullValid_ = true;
}

void TerminalView::Render(const ScreenMemory& grid, int cursorRow, int cursorColumn,
                          bool placeCursor, std::string& out) {
  if (fullScreen_) {
    RenderFull(grid, out);
  } else {
    RenderFlow(grid, out);
  }
  if (!placeCursor) return;
  const int column = std::clamp(cursorColumn, 0, kColumns - 1);
  // A cursor parked on row 25 is hidden. In full-screen mode so is one beyond a smaller terminal,
  // while flow mode pulls it to the nearest cell in reach.
  const bool onScreen = cursorRow >= 0 && cursorRow < kRows &&
                        (!fullScreen_ || (cursorRow < termRows_ && column < termColumns_));
  if (!onScreen) {
    ShowCursor(false, out);
    return;
  }
  if (fullScreen_) {
    MoveFull(cursorRow, column, out);
  } else {
    // A row gone above the terminal's top is out of reach: the cursor waits on the top line.
    const int row = std::max(cursorRow, shownRows_ - termRows_);
    Move(row, std::min(column, termColumns_ - 1), out);
  }
  ShowCursor(true, out);
}

// Marks a cell as already on the terminal, so that RenderFlow does not send it again.
void TerminalView::Shown(const ScreenMemory& grid, int row, int column) {
  if (fullScreen_ || row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
  flowShown_[row * kColumns + column] = grid[row * kColumns + column];
}

// Takes over a cursor position reached by other output and counts the lines down to it as open;
// later relative moves start from here.
void TerminalView::CursorAt(int row, int column) {
  if (fullScreen_) return;
  tRow_ = row;
  tColumn_ = column;
  if (row >= shownRows_) shownRows_ = row + 1;
}

// The flow bookkeeping is left untouched: leaving the alternate screen brings back the old lines
// and cursor, and RenderFlow then sends only what changed meanwhile.
void TerminalView::BeginFullScreen(std::string& out) {
  if (fullScreen_) return;
  out += "\x1b[?1049h";
  fullScreen_ = true;
  fullValid_ = false;
  // The same attribute is written differently in the two modes, so the last one sent cannot be
  // relied on.
  attr_ = -1;
}

void TerminalView::EndFullScreen(std::string& out) {
  if (!fullScreen_) return;
  out += "\x1b[0m\x1b[?1049l";
  fullScreen_ = false;
  attr_ = -1;
}

// Changes no state and shows the cursor whether or not it was hidden, so it can be asked for at
// any point.
std::string TerminalView::RestoreSequence() const {
  std::string s;
  if (fullScreen_) s += "\x1b[0m\x1b[?1049l";
  s += "\x1b[0m\x1b[?25h";
  return s;
}

}  // namespace bios
