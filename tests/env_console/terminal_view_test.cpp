// Terminal frames made from the grid, read back through libvterm.
#include <gtest/gtest.h>

#include <string>

#include "env/terminal_view.h"
#include "tests/support/pty_screen.h"

namespace {

using testing_support::VtScreen;

// A screen for the view to draw: rows of cells one after another, each a code page 437 byte and a
// colour attribute, blank grey on black at the start.
struct Grid {
  bios::ScreenMemory cells;
  Grid() { cells.fill(bios::Cell{' ', 0x07}); }
  void Put(int row, int column, std::string_view text, std::uint8_t attr = 0x07) {
    // Nothing stops at the right edge: text that is too long runs on into the next row, and past
    // the last row it would leave the array.
    for (char ch : text) cells[row * bios::kColumns + column++] = bios::Cell{static_cast<std::uint8_t>(ch), attr};
  }
  void Scroll() {
    // The ranges overlap, which a forward copy allows because the target starts before the source.
    // Row 0 is lost and the last row is blanked after the move.
    std::copy(cells.begin() + bios::kColumns, cells.end(), cells.begin());
    std::fill(cells.end() - bios::kColumns, cells.end(), bios::Cell{' ', 0x07});
  }
};

TEST(SgrFor, PcColoursAsAnsi) {
  struct Case {
    std::uint8_t attr;
    bool greyIsDefault;
    const char* sgr;
  };
  // The low four bits are the foreground, the next three the background, the top one blink. PC and
  // ANSI swap the red and blue bits. So 0xCE is foreground 14, bright 6, which becomes 93;
  // background 4, which becomes 41; and blink, 5. The leading 0 resets whatever colours came
  // before.
  const Case cases[] = {
      {0x07, true, "\x1b[0m"},          // the terminal's own colours
      {0x07, false, "\x1b[0;37;40m"},
      {0x01, false, "\x1b[0;34;40m"},   // PC blue 1 is ANSI 4
      {0x04, false, "\x1b[0;31;40m"},   // PC red 4 is ANSI 1
      {0x0E, true, "\x1b[0;93m"},       // yellow: bright ANSI 3
      {0x0B, true, "\x1b[0;96m"},       // light cyan
      {0x70, true, "\x1b[0;30;47m"},
      {0x1F, true, "\x1b[0;97;44m"},
      {0xCE, true, "\x1b[0;93;41;5m"},  // blink bit
      {0x17, true, "\x1b[0;37;44m"},    // grey on a colour is grey
  };
  for (const auto& c : cases) EXPECT_EQ(bios::SgrFor(c.attr, c.greyIsDefault), c.sgr) << int(c.attr);
}

TEST(TerminalView, FlowOutputStartsOnTheCurrentLineWithColours) {
  VtScreen vt(25, 80);
  // Two lines are already there, so grid row 0 belongs on terminal row 2 and the cursor at grid
  // row 3 ends on row 5.
  vt.Feed("$ history line\r\n$ quarvo\r\n");
  bios::TerminalView view;
  Grid g;
  g.Put(0, 0, "Plain");
  g.Put(1, 0, "Yellow", 0x0E);
  g.Put(1, 7, "on blue", 0x1F);
  g.Put(2, 0, std::string_view("\xC4\x01\x7F\x82"));
  std::string out;
  view.Render(g.cells, 3, 0, true, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(0), "$ history line");
  EXPECT_EQ(vt.Row(1), "$ quarvo");
  EXPECT_EQ(vt.Row(2), "Plain");
  EXPECT_EQ(vt.Row(3), "Yellow on blue");
  EXPECT_EQ(vt.Row(4), "\xe2\x94\x80\xe2\x98\xba\xe2\x8c\x82\xc3\xa9");
  EXPECT_EQ(vt.At(3, 0).fg, 14);
  EXPECT_EQ(vt.At(3, 0).bg, 0);
  EXPECT_EQ(vt.At(3, 7).fg, 15);
  EXPECT_EQ(vt.At(3, 7).bg, 1);
  EXPECT_EQ(vt.At(2, 0).fg, 7);
  EXPECT_EQ(vt.CursorRow(), 5);
  EXPECT_EQ(vt.CursorColumn(), 0);
  // A second frame writes only what changed.
  g.Put(0, 0, "P");
  // The P is already in that cell and the cursor has not moved, so the frame must be empty.
  out.clear();
  view.Render(g.cells, 3, 0, true, out);
  EXPECT_EQ(out, "");
  g.Put(0, 2, "X", 0x0C);
  view.Render(g.cells, 0, 5, true, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(2), "PlXin");
  EXPECT_EQ(vt.At(2, 2).fg, 12);
  EXPECT_EQ(vt.CursorRow(), 2);
  EXPECT_EQ(vt.CursorColumn(), 5);
  EXPECT_EQ(out.find("\x1b[H"), std::string::npos);  // no absolute moves in flow mode
}

TEST(TerminalView, FlowScrollLeavesHistoryAboveInAShortTerminal) {
  VtScreen vt(10, 80);
  bios::TerminalView view;
  view.SetSize(10, 80);
  Grid g;
  int row = 0;
  for (int i = 1; i <= 40; ++i) {
    // The grid is full. What it holds is drawn first, then grid and view move up together; if only
    // one moved, the view would compare rows that no longer match.
    if (row == bios::kRows) {
      std::string out;
      view.Render(g.cells, row - 1, 0, false, out);
      vt.Feed(out);
      g.Scroll();
      view.Scrolled();
      row = bios::kRows - 1;
    }
    g.Put(row, 0, "line " + std::to_string(i));
    ++row;
    std::string out;
    view.Render(g.cells, row < bios::kRows ? row : bios::kRows - 1, 0, true, out);
    vt.Feed(out);
  }
  // Every line went by exactly once, in order: history, then the screen.
  std::vector<std::string> all = vt.Scrollback();
  for (int r = 0; r < vt.rows(); ++r) all.push_back(vt.Row(r));
  while (!all.empty() && all.back().empty()) all.pop_back();
  ASSERT_EQ(all.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(all[i], "line " + std::to_string(i + 1));
  // A change to a row still within reach lands on its line.
  g.Put(20, 0, "LINE");
  std::string out;
  view.Render(g.cells, 24, 0, true, out);
  vt.Feed(out);
  EXPECT_TRUE(vt.Contains("LINE 36")) << vt.Text();
  // A row further up than the terminal is high is left alone.
  g.Put(0, 0, "GONE");
  out.clear();
  view.Render(g.cells, 24, 0, true, out);
  vt.Feed(out);
  EXPECT_FALSE(vt.Contains("GONE"));
}

TEST(TerminalView, FullScreenDrawsAbsolutelyAndGivesTheScreenBack) {
  VtScreen vt(30, 100);
  vt.Feed("shell line\r\n");
  bios::TerminalView view;
  view.SetSize(30, 100);
  Grid g;
  g.Put(0, 0, "console text");
  std::string out;
  // This frame goes into the same output ahead of the switch, so the console text reaches the
  // normal screen and is there on return.
  view.Render(g.cells, 0, 12, true, out);
  view.BeginFullScreen(out);
  Grid editor;
  for (int c = 0; c < 80; ++c) editor.cells[c] = bios::Cell{' ', 0x70};
  editor.Put(0, 1, "Quarvo v1.02", 0x70);
  editor.Put(24, 79, "#", 0x0B);
  // Cursor row 25 is one below the last grid row, and the cursor is expected to be hidden.
  view.Render(editor.cells, 25, 0, true, out);
  vt.Feed(out);
  EXPECT_TRUE(vt.AltScreen());
  EXPECT_FALSE(vt.CursorVisible());
  EXPECT_EQ(vt.Row(0), " Quarvo v1.02");
  EXPECT_EQ(vt.At(0, 40).fg, 0);
  EXPECT_EQ(vt.At(0, 40).bg, 7);
  EXPECT_EQ(vt.At(24, 79).text, "#");
  EXPECT_EQ(vt.At(24, 79).fg, 11);
  EXPECT_EQ(vt.At(5, 5).bg, 0);
  EXPECT_EQ(vt.Row(25), "");  // 80 x 25 at the top left of a bigger terminal
  out.clear();
  view.EndFullScreen(out);
  // Same grid and cursor as before the switch: the text must be found on row 1, under the shell
  // line, and not be drawn a second time further down.
  view.Render(g.cells, 0, 12, true, out);
  vt.Feed(out);
  EXPECT_FALSE(vt.AltScreen());
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.Row(0), "shell line");
  EXPECT_EQ(vt.Row(1), "console text");
  EXPECT_EQ(vt.CursorRow(), 1);
  EXPECT_EQ(vt.CursorColumn(), 12);
}

TEST(TerminalView, FullScreenClipsToASmallTerminalAndRedrawsAfterAResize) {
  VtScreen vt(10, 40);
  bios::TerminalView view;
  view.SetSize(10, 40);
  Grid g;
  // Sixteen characters from column 30: a 40-column terminal has room for ten, and the rest must be
  // cut, not wrapped onto the next row.
  g.Put(0, 30, "0123456789ABCDEF");
  g.Put(15, 0, "row fifteen");
  std::string out;
  view.BeginFullScreen(out);
  view.Render(g.cells, 2, 2, true, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(0), std::string(30, ' ') + "0123456789");
  EXPECT_FALSE(vt.Contains("row fifteen"));
  vt.Resize(25, 80);
  view.SetSize(25, 80);
  // The grid has not changed, so without this the view would take its cells as drawn and leave the
  // newly uncovered part empty.
  view.Invalidate();
  out.clear();
  view.Render(g.cells, 2, 2, true, out);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(0), std::string(30, ' ') + "0123456789ABCDEF");
  EXPECT_EQ(vt.Row(15), "row fifteen");
}

TEST(TerminalView, AsciiWhenTheLocaleIsNotUtf8) {
  VtScreen vt(25, 80);
  bios::TerminalView view(false);
  Grid g;
  // Each byte becomes exactly one ASCII character, which keeps the columns in place.
  g.Put(0, 0, std::string_view("\xC4\xB3\x82\xDB"));
  std::string out;
  view.Render(g.cells, 1, 0, true, out);
  // Read as unsigned char, since a signed char would be below 0x80 whatever its bits.
  for (unsigned char ch : out) EXPECT_LT(ch, 0x80);
  vt.Feed(out);
  EXPECT_EQ(vt.Row(0), "-|e#");
}

}  // namespace
