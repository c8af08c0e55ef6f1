// The editor's text model: one byte buffer with CR-separated lines, the cursor as an
// index into it, the line-length rule, and the mapping of the text onto text rows 1-23.
#include "editor/edit_buffer.h"

#include <algorithm>
#include <cstring>
#include <string.h>  // memrchr

#include "editor/editor_screen.h"

namespace editor {
namespace {

std::uint8_t* Bytes() { return Text().buffer.data(); }

// The byte at p, or 0 beyond the text (a stand-in that is neither a space, a CR nor
// a word character, so scans stop there).
std::uint8_t ByteAt(int p) {
  const TextState& t = Text();
  return (p >= 0 && p < t.textLength) ? t.buffer[static_cast<std::size_t>(p)] : 0;
}

// Removes count bytes at p with one block move.
void RemoveBytes(int p, int count) {
  TextState& t = Text();
  if (count <= 0) return;
  std::memmove(Bytes() + p, Bytes() + p + count, static_cast<std::size_t>(t.textLength - p - count));
  t.textLength -= count;
}

// How many bytes before the cursor go, one by one, from a line [s, e) of 80 or more with
// no space in columns 1 to 79, until the line fits, a space moves into column 79, or the
// cursor reaches the line's start. Counted without moving the text: each deletion
// shifts the bytes after the cursor left, so once the cursor is inside columns 1 to 79
// the only byte new to them is the one arriving in column 79.
int DeletionsBeforeCursor(int s, int e) {
  const std::uint8_t* b = Bytes();
  const int c = Text().cursor;
  int j = 0;
  for (;;) {
    ++j;
    if (e - s - j < kWrapColumn) return j;
    if (c - j <= s + kWrapColumn - 1 && b[s + kWrapColumn - 1 + j] == kSpace) return j;
    if (c - j <= s) return j;
  }
}

}  // namespace

TextState& Text() {
  static TextState state;
  return state;
}

// ---- Line finding ------------------------------------------------------------------

int StartOfLine(int p) {
  const int end = std::min(p, Text().textLength);
  if (end <= 0) return 0;
  const void* cr = memrchr(Bytes(), kCr, static_cast<std::size_t>(end));
  return cr ? static_cast<int>(static_cast<const std::uint8_t*>(cr) - Bytes()) + 1 : 0;
}

int EndOfLine(int p) {
  const TextState& t = Text();
  const int from = std::max(p, 0);
  if (from >= t.textLength) return t.textLength;
  const void* cr = std::memchr(Bytes() + from, kCr, static_cast<std::size_t>(t.textLength - from));
  return cr ? static_cast<int>(static_cast<const std::uint8_t*>(cr) - Bytes()) : t.textLength;
}

// ---- Display ------------------------------------------------------------------------

void LocateCursor() {
  TextState& t = Text();
  t.lineStart = StartOfLine(t.cursor);
  t.cursorColumn = t.cursor - t.lineStart;
  t.cursorRow = 1;
  t.topStart = t.lineStart;
  while (t.topStart > 0 && t.cursorRow < kTextRows) {
    t.topStart = StartOfLine(t.topStart - 1);
    ++t.cursorRow;
  }
}

void Redraw() {
  TextState& t = Text();
  LocateCursor();
  // A line may be longer than a row (a loaded line the rule could not break): its row
  // shows the first 80 bytes.
  if (!t.fullRedraw) {
    const int len = std::min(EndOfLine(t.lineStart) - t.lineStart, kScreenColumns);
    PutText(Bytes() + t.lineStart, t.cursorRow * kScreenColumns, len);
    FillChars(t.cursorRow * kScreenColumns + len, kScreenColumns - len, ' ');
    return;
  }
  t.fullRedraw = false;
  int p = t.topStart;
  int row = 1;
  while (p <= t.textLength && row <= kTextRows) {
    const int e = EndOfLine(p);
    const int len = std::min(e - p, kScreenColumns);
    PutText(Bytes() + p, row * kScreenColumns, len);
    FillChars(row * kScreenColumns + len, kScreenColumns - len, ' ');
    FillAttrs(row * kScreenColumns, kScreenColumns, kAttrText);
    p = e + 1;
    ++row;
  }
  if (row <= kTextRows) {
    const int cells = (kTextRows + 1 - row) * kScreenColumns;
    FillChars(row * kScreenColumns, cells, 'X');
    FillAttrs(row * kScreenColumns, cells, kAttrBeyond);
  }
}

// ---- Line rules -----------------------------------------------------------------------

void TrimLine() {
  // The trailing spaces go in one block; a cursor that stood among them moves back with
  // them. Only spaces are removed: trimming never wraps the line, so leaving a line
  // can lose nothing else.
  TextState& t = Text();
  const int e = EndOfLine(t.cursor);
  int k = e;
  while (k > 0 && Bytes()[k - 1] == kSpace) --k;
  const int count = e - k;
  if (count == 0) return;
  RemoveBytes(k, count);
  if (t.cursor > k) t.cursor = k;  // the cursor never stands beyond its line's end
}

void LeaveLine() {
  TrimLine();
  Text().fullRedraw = true;
}

void WrapLine(int p, LongLineRule rule) {
  TextState& t = Text();
  std::uint8_t* b = Bytes();
  // joinedAt: the CR that the continuation has just turned into a space, or -1.
  int joinedAt = -1;
  for (;;) {
    const int s = StartOfLine(p);
    const int e = EndOfLine(p);
    if (e - s < kWrapColumn) return;

    // The rightmost space in columns 1 to 79; column 0 is never used.
    int space = -1;
    for (int q = s + kWrapColumn - 1; q >= s + 1; --q) {
      if (b[q] == kSpace) {
        space = q;
        break;
      }
    }

    if (space < 0) {
      if (joinedAt >= 0) {
        // The joined line cannot be broken: the continuation stops and the two lines
        // stay apart as they were. The line before the join is then looked at alone.
        b[joinedAt] = kCr;
        joinedAt = -1;
        p = s;
        continue;
      }
      // Typing or deleting on a line that is too long and has no space: the byte
      // before the cursor goes, until the line fits. Any other such line stays whole.
      if (rule == LongLineRule::kDeleteBeforeCursor && t.cursor > s && t.cursor <= e) {
        const int deletions = DeletionsBeforeCursor(s, e);
        t.cursor -= deletions;
        RemoveBytes(t.cursor, deletions);
        p = t.cursor;
        continue;
      }
      return;
    }

    // Break at the space; the rest joins the next line unless that is empty or missing.
    b[space] = kCr;
    t.fullRedraw = true;
    joinedAt = -1;
    if (e + 1 < t.textLength && b[e + 1] != kCr) {
      b[e] = kSpace;
      joinedAt = e;
      p = e;
      continue;
    }
    return;
  }
}

// ---- Editing -------------------------------------------------------------------------------

void InsertChar(std::uint8_t ch) {
  TextState& t = Text();
  if (t.textLength >= kMaxTextLength) {
    ShowMessage("File too big");
    return;
  }
  std::memmove(Bytes() + t.cursor + 1, Bytes() + t.cursor,
               static_cast<std::size_t>(t.textLength - t.cursor));
  Bytes()[t.cursor] = ch;
  ++t.cursor;
  ++t.textLength;
  if (ch == kCr) LeaveLine();  // trims the new line after the break
  WrapLine(t.cursor);
}

namespace {

void DeleteCharWith(LongLineRule rule) {
  TextState& t = Text();
  if (t.cursor >= t.textLength) return;
  if (Bytes()[t.cursor] == kCr) LeaveLine();  // the cursor moves back with the spaces, still on the CR
  RemoveBytes(t.cursor, 1);
  WrapLine(t.cursor, rule);
}

}  // namespace

void DeleteChar() { DeleteCharWith(LongLineRule::kDeleteBeforeCursor); }

void Backspace() {
  if (Text().cursor > 0) {
    CursorLeft();
    DeleteChar();
  }
}

void DeleteLine() {
  TextState& t = Text();
  const int e = EndOfLine(t.cursor);
  t.cursor = StartOfLine(t.cursor);
  // The last line keeps the CR before it, so an empty last line remains.
  RemoveBytes(t.cursor, e < t.textLength ? e - t.cursor + 1 : e - t.cursor);
  LeaveLine();
}

// ---- Moves ---------------------------------------------------------------------------------

void CursorLeft() {
  TextState& t = Text();
  if (t.cursor > 0) --t.cursor;
  if (ByteAt(t.cursor) == kCr) LeaveLine();
}

void CursorRight() {
  TextState& t = Text();
  if (ByteAt(t.cursor) == kCr) LeaveLine();
  if (t.cursor < t.textLength) ++t.cursor;
}

void WordLeft() {
  TextState& t = Text();
  do {
    CursorLeft();
  } while (ByteAt(t.cursor) > kSpace && t.cursor != 0);
}

void WordRight() {
  TextState& t = Text();
  do {
    CursorRight();
  } while (t.cursor < t.textLength && ByteAt(t.cursor) > kSpace);
}

void LineUp() {
  TextState& t = Text();
  if (t.lineStart > t.textLength) t.lineStart = StartOfLine(t.cursor);  // stale after a reload
  if (t.lineStart <= 0) return;
  LeaveLine();
  t.lineStart = StartOfLine(t.lineStart - 1);
  t.cursor = t.lineStart;
  const int len = EndOfLine(t.cursor) - t.cursor;
  t.cursor += std::min(len, t.cursorColumn);
}

void LineDown() {
  TextState& t = Text();
  LeaveLine();
  t.cursor = EndOfLine(t.cursor);
  if (t.cursor == t.textLength) return;  // on the last line: to the end of the text
  ++t.cursor;
  t.lineStart = t.cursor;
  const int len = EndOfLine(t.cursor) - t.cursor;
  t.cursor += std::min(len, t.cursorColumn);
}

void PageUp() {
  for (int i = 0; i < kPageMoves; ++i) LineUp();
}

void PageDown() {
  for (int i = 0; i < kPageMoves; ++i) LineDown();
}

void CursorHome() { Text().cursor = StartOfLine(Text().cursor); }

void CursorEnd() { Text().cursor = EndOfLine(Text().cursor); }

// ---- Loading ---------------------------------------------------------------------------------

void SetText(std::string_view bytes) {
  TextState& t = Text();
  const std::size_t n = std::min<std::size_t>(bytes.size(), kMaxTextLength);
  std::memcpy(Bytes(), bytes.data(), n);
  t.textLength = static_cast<int>(n);
  t.cursor = 0;
  t.fullRedraw = true;
}

std::string TextBytes() {
  const TextState& t = Text();
  return std::string(reinterpret_cast<const char*>(Bytes()), static_cast<std::size_t>(t.textLength));
}

void RemoveLineFeeds() {
  TextState& t = Text();
  // From the end back, so that each step changes only bytes at and after p, and the
  // byte before p is still the file's own.
  for (int p = t.textLength - 1; p >= 0; --p) {
    if (p >= t.textLength || Bytes()[p] != kLf) continue;
    if (p > 0 && Bytes()[p - 1] == kCr) {
      t.cursor = p;
      DeleteCharWith(LongLineRule::kKeepLine);
    } else {
      // A lone LF (a text made on Unix) ends its line as CR LF does, and the line after
      // it passes the line-length rule the same way.
      Bytes()[p] = kCr;
      WrapLine(p + 1, LongLineRule::kKeepLine);
    }
  }
  t.cursor = 0;
}

void OpeningStep() {
  TextState& t = Text();
  std::uint8_t* b = Bytes();
  // Copy the text onto itself without the spaces that end a line.
  int out = 0;
  int pendingSpaces = 0;
  int lineBreaks = 0;
  for (int in = 0; in < t.textLength; ++in) {
    const std::uint8_t ch = b[in];
    if (ch == kSpace) {
      ++pendingSpaces;
      continue;
    }
    if (ch != kCr) {
      std::memset(b + out, kSpace, static_cast<std::size_t>(pendingSpaces));
      out += pendingSpaces;
    } else {
      ++lineBreaks;
    }
    pendingSpaces = 0;
    b[out++] = ch;
  }
  t.textLength = out;
  const bool finalBreak = t.textLength > 0 && b[t.textLength - 1] == kCr;
  if (finalBreak) --t.textLength;

  // A text of at most 24 lines opens as the keys PgDn, Backspace, PgUp, Home open it:
  // their Backspace takes the final break, and the joined last line meets the
  // line-length rule once (a line that cannot be broken stays whole, where those keys
  // would delete from it). PgUp trims every line it leaves, which the first line is
  // not, so a space left before the new break goes unless it stands in the first line.
  if (finalBreak && lineBreaks < kPageMoves) {
    const int lastLine = StartOfLine(t.textLength);
    WrapLine(t.textLength, LongLineRule::kKeepLine);
    if (lastLine > 0 && StartOfLine(t.textLength) != lastLine) {
      t.cursor = lastLine;
      TrimLine();
    }
  }
  t.cursor = 0;
  t.fullRedraw = true;
}

}  // namespace editor
