// Random texts edited with random keys through the editor's key table, as its key loop
// does (a redraw before each key). Checks: nothing crashes, the text never grows past
// 16383 bytes, the cursor stays within the text, loading loses no byte but LFs, moves
// only ever take trailing spaces, edits leave the lines above the cursor alone, and the
// text rows show the text.
//
// Input: byte 0 holds flags (bit 0: repeat the text up to the buffer's limit), bytes 1
// and 2 the text's length (little endian), then the text, then one byte per key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_frame.h"
#include "env/keyboard.h"
#include "env/screen.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') lines.emplace_back();
    else lines.back() += c;
  }
  return lines;
}

std::string WithoutSpaces(const std::string& line) {
  std::string s = line;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The bytes that only LF removal and wrapping may touch, filtered out.
std::string Kept(const std::string& text, bool keepLf) {
  std::string s;
  for (char c : text) {
    if (c == '\r' || c == ' ' || (!keepLf && c == '\n')) continue;
    s += c;
  }
  return s;
}

int LineOf(const std::string& text, int position) {
  int line = 0;
  for (int i = 0; i < position; ++i) line += text[static_cast<std::size_t>(i)] == '\r';
  return line;
}

enum class KeyKind { kMove, kHomeEnd, kEdit, kBackspace };

struct Key {
  std::uint8_t key, scan;
  KeyKind kind;
};

// One input byte as a key. The keys that leave the editor (and save) are left out.
Key KeyFor(std::uint8_t b) {
  static const Key extended[] = {
      {0, bios::kScanHome, KeyKind::kHomeEnd}, {0, bios::kScanEnd, KeyKind::kHomeEnd},
      {0, bios::kScanUp, KeyKind::kMove},      {0, bios::kScanDown, KeyKind::kMove},
      {0, bios::kScanPgUp, KeyKind::kMove},    {0, bios::kScanPgDn, KeyKind::kMove},
      {0, bios::kScanLeft, KeyKind::kMove},    {0, bios::kScanRight, KeyKind::kMove},
      {0, bios::kScanCtrlLeft, KeyKind::kMove}, {0, bios::kScanCtrlRight, KeyKind::kMove},
      {0, bios::kScanDel, KeyKind::kEdit},     {9, 0, KeyKind::kMove},
      {8, 0, KeyKind::kBackspace},             {25, 0, KeyKind::kEdit},
      {13, 0, KeyKind::kEdit},                 {' ', 0, KeyKind::kEdit},
  };
  if (b >= 0xF0) return extended[b - 0xF0];
  if (b == 0 || b == 3 || b == 17 || b == 26 || b == 27) return {'a', 0, KeyKind::kEdit};
  if (b == 8) return {8, 0, KeyKind::kBackspace};
  if (b == 9) return {9, 0, KeyKind::kMove};
  return {b, 0, KeyKind::kEdit};
}

void CheckState() {
  const editor::TextState& t = editor::Text();
  Check(t.textLength >= 0 && t.textLength <= editor::kMaxTextLength);
  Check(t.cursor >= 0 && t.cursor <= t.textLength);
}

void CheckGrid() {
  const std::string text = editor::TextBytes();
  const std::vector<std::string> lines = SplitLines(text);
  const int cursorLine = LineOf(text, editor::Text().cursor);
  const int top = cursorLine > 22 ? cursorLine - 22 : 0;
  Check(editor::Text().cursorRow == cursorLine - top + 1);
  const bios::ScreenMemory& grid = bios::Screen();
  for (int row = 1; row <= 23; ++row) {
    const std::size_t index = static_cast<std::size_t>(top + row - 1);
    for (int col = 0; col < 80; ++col) {
      const bios::Cell& cell = grid[static_cast<std::size_t>(row * 80 + col)];
      if (index < lines.size()) {
        const std::string& line = lines[index];
        const char want = static_cast<std::size_t>(col) < line.size() ? line[static_cast<std::size_t>(col)] : ' ';
        Check(cell.ch == static_cast<std::uint8_t>(want) && cell.attr == 0x0B);
      } else {
        Check(cell.ch == 'X' && cell.attr == 0x01);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool fill = (data[0] & 1) != 0;
  std::size_t textSize = static_cast<std::size_t>(data[1] | (data[2] << 8));
  if (textSize > size - 3) textSize = size - 3;
  std::string text(reinterpret_cast<const char*>(data + 3), textSize);
  if (fill && !text.empty()) {
    while (text.size() < static_cast<std::size_t>(editor::kMaxTextLength)) text += text;
    text.resize(static_cast<std::size_t>(editor::kMaxTextLength));
  }
  const std::uint8_t* keys = data + 3 + textSize;
  const std::size_t keyCount = size - 3 - textSize;

  bios::UseScriptedKeys({});  // every message is answered (by Ctrl-C's code)

  // Loading: only LFs go; wrapping turns spaces into breaks and back.
  editor::SetText(text);
  editor::RemoveLineFeeds();
  CheckState();
  std::string loaded = editor::TextBytes();
  Check(Kept(loaded, true) == Kept(text, false));
  Check(loaded.find('\n') == std::string::npos);

  // The opening step: trailing spaces and at most one final break.
  editor::Text().cursor = editor::Text().textLength;
  editor::OpeningStep();
  CheckState();
  Check(editor::Text().cursor == 0);
  const std::string opened = editor::TextBytes();
  {
    const std::vector<std::string> before = SplitLines(loaded), after = SplitLines(opened);
    Check(after.size() == before.size() || (after.size() + 1 == before.size() && before.back().empty()));
    for (std::size_t i = 0; i < after.size(); ++i) Check(after[i] == WithoutSpaces(before[i]));
  }

  for (std::size_t i = 0; i < keyCount; ++i) {
    editor::Redraw();
    const std::string before = editor::TextBytes();
    const int line = LineOf(before, editor::Text().cursor);
    const Key k = KeyFor(keys[i]);
    editor::ActOnKey(k.key, k.scan);
    CheckState();
    const std::string after = editor::TextBytes();
    const std::vector<std::string> linesBefore = SplitLines(before), linesAfter = SplitLines(after);
    switch (k.kind) {
      case KeyKind::kHomeEnd:
        Check(after == before);
        break;
      case KeyKind::kMove:
        Check(linesAfter.size() == linesBefore.size());
        for (std::size_t j = 0; j < linesAfter.size(); ++j) {
          Check(linesAfter[j] == linesBefore[j] || linesAfter[j] == WithoutSpaces(linesBefore[j]));
        }
        break;
      case KeyKind::kEdit:
      case KeyKind::kBackspace: {
        const int untouched = k.kind == KeyKind::kBackspace ? line - 1 : line;
        for (int j = 0; j < untouched; ++j) {
          Check(static_cast<std::size_t>(j) < linesAfter.size());
          Check(linesAfter[static_cast<std::size_t>(j)] == linesBefore[static_cast<std::size_t>(j)]);
        }
        break;
      }
    }
  }
  editor::Redraw();
  CheckGrid();
  return 0;
}
