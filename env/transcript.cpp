// The plain transcript of the screen (pure: the text is returned to the caller).
#include "env/transcript.h"

#include <algorithm>

#include "env/cp437.h"

namespace bios {
namespace {

bool Blank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0; }

int TextEnd(const ScreenMemory& grid, int row) {
  int end = kColumns;
  while (end > 0 && Blank(grid[row * kColumns + end - 1])) --end;
  return end;
}

}  // namespace

void Transcript::Emit(const ScreenMemory& grid, int row, bool end, std::string& out) {
  if (row < doneRows_) return;
  const bool joined = end && wrapped_[row];
  const int textEnd = joined ? kColumns : TextEnd(grid, row);
  for (int c = written_[row]; c < textEnd; ++c) {
    const std::uint8_t ch = grid[row * kColumns + c].ch;
    if (utf8_) {
      out += cp437::ToUtf8(ch);
    } else {
      out += cp437::ToAscii(ch);
    }
  }
  written_[row] = std::max(written_[row], textEnd);
  if (end) {
    if (!joined) out += '\n';
    lineOpen_ = joined;
    doneRows_ = row + 1;
  }
}

void Transcript::RowShownByTerminal(const ScreenMemory& grid, int row) {
  if (row < doneRows_ || row < 0 || row >= kRows) return;
  written_[row] = std::max(written_[row], TextEnd(grid, row));
  doneRows_ = row + 1;
  lineOpen_ = false;
}

void Transcript::RowWrapped(int row) {
  if (row >= 0 && row < kRows) wrapped_[row] = true;
}

int Transcript::LastUsedRow(const ScreenMemory& grid, int cursorRow) {
  int last = std::min(cursorRow, kRows - 1);
  for (int r = kRows - 1; r > last; --r) {
    if (TextEnd(grid, r) > 0) return r;
  }
  return last;
}

void Transcript::RowScrolling(const ScreenMemory& grid, std::string& out) {
  Emit(grid, 0, true, out);
  doneRows_ = std::max(doneRows_ - 1, 0);
  std::copy(written_.begin() + 1, written_.end(), written_.begin());
  written_[kRows - 1] = 0;
  std::copy(wrapped_.begin() + 1, wrapped_.end(), wrapped_.begin());
  wrapped_[kRows - 1] = false;
}

void Transcript::BeforeKeyRead(const ScreenMemory& grid, int cursorRow, std::string& out) {
  const int row = std::min(cursorRow, kRows - 1);
  for (int r = doneRows_; r < row; ++r) Emit(grid, r, true, out);
  Emit(grid, row, false, out);
}

void Transcript::BeforeClear(const ScreenMemory& grid, int cursorRow, std::string& out) {
  const int last = LastUsedRow(grid, cursorRow);
  for (int r = doneRows_; r <= last; ++r) {
    // The cursor row ends only when something was written on it.
    if (r == last && r == cursorRow && written_[r] == 0 && TextEnd(grid, r) == 0) break;
    Emit(grid, r, true, out);
  }
  // The cleared screen starts a line of its own.
  if (lineOpen_) out += '\n';
  lineOpen_ = false;
  doneRows_ = 0;
  written_.fill(0);
  wrapped_.fill(false);
}

void Transcript::AtEnd(const ScreenMemory& grid, int cursorRow, std::string& out) {
  const int last = LastUsedRow(grid, cursorRow);
  for (int r = doneRows_; r <= last; ++r) Emit(grid, r, !(r == last && r == cursorRow), out);
}

}  // namespace bios
