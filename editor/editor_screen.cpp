// The editor's drawing: cell writes into the screen grid, the title row and messages.
#include "editor/editor_screen.h"

#include <algorithm>

#include "editor/edit_buffer.h"
#include "env/console.h"
#include "env/keyboard.h"
#include "env/screen.h"
#include "env/video.h"

namespace editor {
namespace {

// The cells [cell, cell + count) that lie on the grid, as a start and a count.
bool ClampToGrid(int& cell, int& count) {
  if (count <= 0 || cell >= bios::kCells) return false;
  if (cell < 0) {
    count += cell;
    cell = 0;
  }
  count = std::min(count, bios::kCells - cell);
  return count > 0;
}

}  // namespace

void PutText(const std::uint8_t* bytes, int cell, int count) {
  const int first = cell;
  if (!ClampToGrid(cell, count)) return;
  bios::ScreenMemory& screen = bios::Screen();
  const std::uint8_t* from = bytes + (cell - first);
  for (int i = 0; i < count; ++i) screen[cell + i].ch = from[i];
}

void PutText(std::string_view bytes, int cell) {
  PutText(reinterpret_cast<const std::uint8_t*>(bytes.data()), cell, static_cast<int>(bytes.size()));
}

void FillChars(int cell, int count, std::uint8_t ch) {
  if (!ClampToGrid(cell, count)) return;
  bios::ScreenMemory& screen = bios::Screen();
  for (int i = 0; i < count; ++i) screen[cell + i].ch = ch;
}

void FillAttrs(int cell, int count, std::uint8_t attr) {
  if (!ClampToGrid(cell, count)) return;
  bios::ScreenMemory& screen = bios::Screen();
  for (int i = 0; i < count; ++i) screen[cell + i].attr = attr;
}

void DrawTitleLine() {
  FillAttrs(0, kScreenColumns, kAttrTitle);
  FillChars(0, kScreenColumns, ' ');
  PutText(kTitleText, kTitleColumn);
  PutText(kRulerText, kRulerColumn);
}

void DrawMessageRow(std::string_view text) {
  FillAttrs(0, kScreenColumns, kAttrMessage);
  FillChars(0, kScreenColumns, ' ');
  PutText(text.substr(0, kScreenColumns - 1), 1);
}

MessageLog& Messages() {
  static MessageLog log;
  return log;
}

void ShowMessage(const ShortText& text) {
  DrawMessageRow(text.view());
  Messages().last = text;
  ++Messages().shown;
  con::Bell();
  bios::Present();
  // The whole key goes: an arrow pressed to dismiss the message must not come back
  // as a letter typed into the text.
  if (bios::ReadKeyCode() == 0) bios::ReadKeyCode();
  DrawTitleLine();
}

}  // namespace editor
