// The editor's text model: one byte buffer with CR-separated lines, the cursor as an
// index into it, the line-length rule, and the mapping of the text onto text rows 1-23.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace editor {

inline constexpr int kBufferSize = 16384;
inline constexpr int kMaxTextLength = 16383;  // one byte of the buffer always lies beyond the text
inline constexpr int kWrapColumn = 80;        // a line of this length is broken
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kTextRows = 23;          // screen rows 1 to 23
inline constexpr int kPageMoves = 24;         // line moves of PgUp and PgDn

inline constexpr std::uint8_t kCr = 13;
inline constexpr std::uint8_t kLf = 10;
inline constexpr std::uint8_t kSpace = 32;

inline constexpr std::uint8_t kAttrText = 0x0B;     // light cyan on black
inline constexpr std::uint8_t kAttrBeyond = 0x01;   // the "X" rows below the text
inline constexpr std::uint8_t kAttrTitle = 0x70;
inline constexpr std::uint8_t kAttrMessage = 0xCE;
inline constexpr std::uint8_t kAttrCursor = 0x7B;

// The one edit buffer of the run and its bookkeeping. Positions stand before the byte
// they index; textLength stands after the last byte.
struct TextState {
  std::array<std::uint8_t, kBufferSize> buffer{};
  int cursor = 0;        // 0 to textLength
  int textLength = 0;    // 0 to kMaxTextLength
  int topStart = 0;      // first byte of the line on text row 1
  int lineStart = 0;     // first byte of the cursor's line (last Redraw, LineUp, LineDown)
  int cursorColumn = 0;  // cursor - lineStart, as of the last Redraw
  int cursorRow = 1;     // 1 to 23, as of the last Redraw
  bool fullRedraw = true;
};

TextState& Text();

// What the line-length rule does with a line of 80 or more characters that has no space
// to break at: delete the bytes before the cursor (typing and deleting on that line), or
// keep the line as it is (loading, where no byte of the description may be lost).
enum class LongLineRule { kDeleteBeforeCursor, kKeepLine };

// ---- Line finding, display and line rules ------------------------------------
int StartOfLine(int p);  // just after the last CR before p; 0 if none
int EndOfLine(int p);    // the first CR at or after p; textLength if none
void LocateCursor();
void Redraw();
void TrimLine();
void LeaveLine();
void WrapLine(int p, LongLineRule rule = LongLineRule::kDeleteBeforeCursor);

// ---- Operations bound to keys --------------------------------------------------
void InsertChar(std::uint8_t b);
void DeleteChar();
void Backspace();
void DeleteLine();
void CursorLeft();
void CursorRight();
void WordLeft();
void WordRight();
void LineUp();
void LineDown();
void PageUp();
void PageDown();
void CursorHome();
void CursorEnd();

// ---- Loading ---------------------------------------------------------------------
// Puts bytes into the buffer as a fresh text (cut at kMaxTextLength): cursor 0, full redraw.
void SetText(std::string_view bytes);
std::string TextBytes();  // the text as it stands
// Takes the LFs out, from the end of the text back to its start: the LF of a CR LF goes
// through the Del operation, a lone LF becomes a CR, and either way the line after it
// passes the line-length rule; a line that cannot be broken is kept whole. The cursor
// ends at 0.
void RemoveLineFeeds();
// Prepares a loaded text for editing: every line loses its trailing spaces, then one
// final line break goes if the text ends with one. For a text of at most 24 lines the
// result is that of the keys PgDn, Backspace, PgUp, Home: the last line, of 80 or more
// characters, is broken at its rightmost space in columns 1 to 79. No other byte is
// deleted and no two lines are joined; the cursor stands at 0 and the first line on row 1.
void OpeningStep();

}  // namespace editor
