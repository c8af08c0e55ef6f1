// Random texts edited with random keys through the editor's key table, as its key loop
// does (a redraw before each key). Checks: nothing crashes, the text never grows past
// 16383 bytes, the cursor stays within the text, loading loses no byte but LFs, the
// opening step does what its keys do where they lose nothing, moves
// only ever take trailing spaces, edits leave the lines above the cursor alone, and the
// text rows show the text.
//
// Input: byte 0 holds flags (bit 0: repeat the text up to the buffer's limit), bytes 1
// and 2 the text's length (little endian), then the text, then one byte per key.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_frame.h"
#include "env/keyboard.h"
#include "env/screen.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

#define Check(ok)                                                              \
  do {                                                                         \
    if (!(ok)) {                                                               \
      std::fprintf(stderr, "editor_keys: check failed at line %d: %s\n", __LINE__, #ok); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const std::size_t cr = text.find('\r');
    lines.push_back(text.substr(0, cr));
    if (cr == std::string_view::npos) return lines;
    text.remove_prefix(cr + 1);
  }
}

std::string_view WithoutSpaces(std::string_view line) {
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// True when `after` is `before` with nothing but trailing spaces taken from some lines.
bool OnlyTrailingSpacesTaken(std::string_view before, std::string_view after) {
  const std::vector<std::string_view> b = SplitLines(before), a = SplitLines(after);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && a[i] != WithoutSpaces(b[i])) return false;
  }
  return true;
}

// The bytes that only LF removal and wrapping may touch, filtered out.
std::string Kept(std::string_view text, bool keepLf) {
  std::string s;
  for (char c : text) {
    if (c == '\r' || c == ' ' || (!keepLf && c == '\n')) continue;
    s += c;
  }
  return s;
}

// The position where line n starts (n counted from 0; 0 for n <= 0).
std::size_t StartOfLineNumber(std::string_view text, int n) {
  std::size_t p = 0;
  for (int i = 0; i < n; ++i) p = text.find('\r', p) + 1;
  return p;
}

int LineOf(std::string_view text, int position) {
  int line = 0;
  for (std::size_t p = text.find('\r'); p < static_cast<std::size_t>(position); p = text.find('\r', p + 1)) ++line;
  return line;
}

std::string_view Current() {
  const editor::TextState& t = editor::Text();
  return std::string_view(reinterpret_cast<const char*>(t.buffer.data()), static_cast<std::size_t>(t.textLength));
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
  const std::string_view text = Current();
  const std::vector<std::string_view> lines = SplitLines(text);
  const int cursorLine = LineOf(text, editor::Text().cursor);
  const int top = cursorLine > 22 ? cursorLine - 22 : 0;
  Check(editor::Text().cursorRow == cursorLine - top + 1);
  const bios::ScreenMemory& grid = bios::Screen();
  for (int row = 1; row <= 23; ++row) {
    const std::size_t index = static_cast<std::size_t>(top + row - 1);
    for (int col = 0; col < 80; ++col) {
      const bios::Cell& cell = grid[static_cast<std::size_t>(row * 80 + col)];
      if (index < lines.size()) {
        const std::string_view line = lines[index];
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

  // The opening step. A text of at most 24 lines that ends in a break gives what the
  // keys PgDn, Backspace, PgUp, Home give, wherever those delete no character; any
  // other text only loses trailing spaces and at most one final break.
  bool likeKeys = false;
  if (!loaded.empty() && loaded.back() == '\r' && std::count(loaded.begin(), loaded.end(), '\r') <= 23) {
    editor::SetText(loaded);
    editor::Redraw();
    editor::PageDown();
    editor::Backspace();
    editor::PageUp();
    editor::CursorHome();
    const std::string byKeys = editor::TextBytes();
    likeKeys = Kept(byKeys, false) == Kept(loaded, false);
    editor::SetText(loaded);
    if (likeKeys) {
      editor::OpeningStep();
      Check(editor::TextBytes() == byKeys);
    }
  }
  if (!likeKeys) {
    editor::Text().cursor = editor::Text().textLength;
    editor::OpeningStep();
  }
  CheckState();
  Check(editor::Text().cursor == 0);
  const std::string opened = editor::TextBytes();
  if (!likeKeys) {
    const std::vector<std::string_view> before = SplitLines(loaded), after = SplitLines(opened);
    Check(after.size() == before.size() || (after.size() + 1 == before.size() && WithoutSpaces(before.back()).empty()));
    for (std::size_t i = 0; i < after.size(); ++i) Check(after[i] == WithoutSpaces(before[i]));
  }

  std::string before;
  for (std::size_t i = 0; i < keyCount; ++i) {
    editor::Redraw();
    before.assign(Current());
    const int line = LineOf(before, editor::Text().cursor);
    const Key k = KeyFor(keys[i]);
    editor::ActOnKey(k.key, k.scan);
    CheckState();
    const std::string_view after = Current();
    switch (k.kind) {
      case KeyKind::kHomeEnd:
        Check(after == before);
        break;
      case KeyKind::kMove:
        Check(OnlyTrailingSpacesTaken(before, after));
        break;
      case KeyKind::kEdit:
      case KeyKind::kBackspace: {
        // Everything before the cursor's line (before the line above, for Backspace,
        // which may join the two) stays as it was.
        const std::size_t untouched =
            StartOfLineNumber(before, k.kind == KeyKind::kBackspace ? line - 1 : line);
        Check(after.substr(0, untouched) == std::string_view(before).substr(0, untouched));
        break;
      }
    }
  }
  editor::Redraw();
  CheckGrid();
  return 0;
}
