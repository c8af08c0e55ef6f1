// The editor's drawing: cell writes into the screen grid, the title row and messages.
#pragma once

#include <cstdint>
#include <string_view>

#include "env/short_text.h"
#include "env/version.h"

namespace editor {

inline constexpr std::string_view kTitleText = "Quarvo v" QUARVO_VERSION;
inline constexpr int kTitleColumn = 1;
inline constexpr std::string_view kRulerText = "Max length -> |";
inline constexpr int kRulerColumn = 30;
inline constexpr std::string_view kSaveQuestion = "Do you want to save? (Y/n) ";

// Cell writes from a cell index (row * 80 + column); a count of 0 writes nothing and
// nothing is written past the last cell of the grid.
void PutText(const std::uint8_t* bytes, int cell, int count);  // characters only
void PutText(std::string_view bytes, int cell);
void FillChars(int cell, int count, std::uint8_t ch);
void FillAttrs(int cell, int count, std::uint8_t attr);

void DrawTitleLine();
// Row 0 in the message colours with text from column 1 (the exit question uses it too).
void DrawMessageRow(std::string_view text);
// Shows a message on row 0 with the bell, waits for one key (consumed whole, an
// extended key with its scan code) and draws the title row again.
void ShowMessage(const ShortText& text);

// The last message ShowMessage showed, and how many it has shown since the count was
// last cleared: what a caller can ask after the row has gone back to the title.
struct MessageLog {
  ShortText last;
  int shown = 0;
};
MessageLog& Messages();

}  // namespace editor
