// Shared helpers of the editor tests: texts written with "|" for the cursor, keys written
// as text with {Name} for the others, and the screen grid as the text should show it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/edit_buffer.h"
#include "editor/editor_frame.h"
#include "env/keyboard.h"
#include "env/screen.h"

namespace editor_test {

using KeyCodes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;  // key, scan

inline std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Keys as text: plain characters type themselves; {Left}, {Right}, {Up}, {Down},
// {PgUp}, {PgDn}, {Home}, {End}, {Del}, {BS}, {Enter}, {Tab}, {CtrlY}, {WordL}, {WordR}.
inline KeyCodes ParseKeys(std::string_view s) {
  static const std::vector<std::pair<std::string_view, std::pair<std::uint8_t, std::uint8_t>>> names = {
      {"Left", {0, bios::kScanLeft}},   {"Right", {0, bios::kScanRight}}, {"Up", {0, bios::kScanUp}},
      {"Down", {0, bios::kScanDown}},   {"PgUp", {0, bios::kScanPgUp}},   {"PgDn", {0, bios::kScanPgDn}},
      {"Home", {0, bios::kScanHome}},   {"End", {0, bios::kScanEnd}},     {"Del", {0, bios::kScanDel}},
      {"WordL", {0, bios::kScanCtrlLeft}}, {"WordR", {0, bios::kScanCtrlRight}},
      {"BS", {8, 0}},                   {"Enter", {13, 0}},               {"Tab", {9, 0}},
      {"CtrlY", {25, 0}},
  };
  KeyCodes keys;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {
      const std::size_t close = s.find('}', i);
      const std::string_view name = s.substr(i + 1, close - i - 1);
      bool found = false;
      for (const auto& [n, codes] : names) {
        if (n == name) {
          keys.push_back(codes);
          found = true;
        }
      }
      EXPECT_TRUE(found) << "unknown key " << name;
      i = close;
    } else {
      keys.push_back({static_cast<std::uint8_t>(s[i]), 0});
    }
  }
  return keys;
}

// Scribbles over the grid so that a row the editor fails to draw shows.
inline void ScribbleGrid() {
  for (auto& cell : bios::Screen()) cell = {'?', 0x47};
}

// Loads a text written with "|" at the cursor, and draws it as the key loop would.
inline void Load(std::string_view withCursor) {
  std::string bytes(withCursor);
  const std::size_t bar = bytes.find('|');
  const int cursor = bar == std::string::npos ? 0 : static_cast<int>(bar);
  if (bar != std::string::npos) bytes.erase(bar, 1);
  editor::SetText(bytes);
  editor::Text().cursor = cursor;
  editor::Text().fullRedraw = true;
  ScribbleGrid();
  editor::Redraw();
}

// Acts on each key as the key loop does: the key, then a redraw.
inline void Play(std::string_view keys) {
  for (const auto& [key, scan] : ParseKeys(keys)) {
    editor::ActOnKey(key, scan);
    editor::Redraw();
  }
}

inline std::string Shown() {
  std::string s = editor::TextBytes();
  s.insert(static_cast<std::size_t>(editor::Text().cursor), "|");
  return s;
}

inline std::string Row(int row) {
  std::string s;
  for (int c = 0; c < bios::kColumns; ++c) s += static_cast<char>(bios::Screen()[row * 80 + c].ch);
  return s;
}

inline std::string RowAttrs(int row) {
  std::string s;
  for (int c = 0; c < bios::kColumns; ++c) s += static_cast<char>(bios::Screen()[row * 80 + c].attr);
  return s;
}

inline std::string Padded(std::string_view line) {
  std::string s(line.substr(0, 80));
  s.resize(80, ' ');
  return s;
}

// Rows 1 to 23 as the text should show them: the cursor's line on row 1 + the lines
// above it (at most 22 of them), every line cut at 80 cells, "X" rows below the text.
inline void ExpectGridShowsText() {
  const std::string text = editor::TextBytes();
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') lines.emplace_back();
    else lines.back() += c;
  }
  int cursorLine = 0;
  for (int i = 0; i < editor::Text().cursor; ++i) cursorLine += text[static_cast<std::size_t>(i)] == '\r';
  const int top = std::max(0, cursorLine - 22);
  EXPECT_EQ(editor::Text().cursorRow, cursorLine - top + 1);
  for (int row = 1; row <= 23; ++row) {
    const std::size_t index = static_cast<std::size_t>(top + row - 1);
    if (index < lines.size()) {
      EXPECT_EQ(Row(row), Padded(lines[index])) << "row " << row;
      EXPECT_EQ(RowAttrs(row), std::string(80, '\x0B')) << "row " << row;
    } else {
      EXPECT_EQ(Row(row), std::string(80, 'X')) << "row " << row;
      EXPECT_EQ(RowAttrs(row), std::string(80, '\x01')) << "row " << row;
    }
  }
}

}  // namespace editor_test
