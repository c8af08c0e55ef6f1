// Console writes into the screen grid, and the plain transcript made from it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "env/console.h"
#include "env/keyboard.h"
#include "env/posix/terminal.h"
#include "env/screen.h"
#include "env/video.h"

namespace {

// Gives the row's cells as raw code page 437 bytes and cuts only trailing spaces. A row never
// written and a row of written blanks therefore both read as "", while control bytes held in cells
// stay in the result.
std::string RowText(int row) {
  std::string s;
  for (int c = 0; c < bios::kColumns; ++c) s += static_cast<char>(bios::Screen()[row * bios::kColumns + c].ch);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Row and column count from 0 here, while GotoXY, WhereX and WhereY count from 1: the cell that
// GotoXY(80, 1) selects is CellAt(0, 79). The index is not checked against the grid.
bios::Cell CellAt(int row, int column) { return bios::Screen()[row * bios::kColumns + column]; }

// The grid, the colour, the key source and the transcript target are shared by the whole process,
// so each test sets them to a known state first and gives back the key source and the target
// afterwards.
class ConsoleGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    // Detached before the clear, because a clear with a transcript attached makes the rows in use
    // final and passes them on to it.
    con::CaptureTranscript(nullptr);
    bios::SetVideoMode3();
    con::ResetTextAttr();
  }
  void TearDown() override {
    // In the Transcript tests the target is a member of the fixture, which is destroyed after
    // this; the console must not keep a pointer to it.
    con::CaptureTranscript(nullptr);
    bios::UseTerminalKeys();
  }
};

TEST_F(ConsoleGrid, WritesAtTheCursorInTheCurrentColour) {
  con::Write("ab");
  con::TextColor(14);
  con::Write("c");
  EXPECT_EQ(RowText(0), "abc");
  EXPECT_EQ(CellAt(0, 1), (bios::Cell{'b', 0x07}));
  EXPECT_EQ(CellAt(0, 2), (bios::Cell{'c', 0x0E}));
  EXPECT_EQ(con::WhereX(), 4);
  EXPECT_EQ(con::WhereY(), 1);
}

TEST_F(ConsoleGrid, TextColorKeepsBackgroundAndBlink) {
  con::TextAttr(0xC1);
  con::TextColor(14);
  // 0xC1 is blink (0x80) with background 4 and foreground 1. Only the low half is replaced: 0xC0 |
  // 14 = 0xCE.
  EXPECT_EQ(con::TextAttr(), 0xCE);
  con::TextColor(0x1F);  // only the low four bits count
  EXPECT_EQ(con::TextAttr(), 0xCF);
  con::ResetTextAttr();
  EXPECT_EQ(con::TextAttr(), 0x07);
}

TEST_F(ConsoleGrid, ControlBytesMoveTheCursor) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string row0, row1;
    // The cursor after the write, counted from 1. For "ab\nc" the line feed goes from column 3 of
    // row 1 to column 3 of row 2, "c" lands there, and the cursor ends at 4, 2.
    int x, y;
  };
  const Case cases[] = {
      {"CR returns to column 1", "abc\rX", "Xbc", "", 2, 1},
      {"LF goes down, keeping the column", "ab\nc", "ab", "  c", 4, 2},
      {"CR LF starts the next line", "ab\r\ncd", "ab", "cd", 3, 2},
      {"BS steps back without erasing", "abc\b\bX", "aXc", "", 3, 1},
      {"BS stops at column 1", "\b\bX", "X", "", 2, 1},
      {"BEL is no cell", "a\ab", "ab", "", 3, 1},
  };
  for (const auto& c : cases) {
    bios::SetVideoMode3();
    con::Write(c.bytes);
    EXPECT_EQ(RowText(0), c.row0) << c.name;
    EXPECT_EQ(RowText(1), c.row1) << c.name;
    EXPECT_EQ(con::WhereX(), c.x) << c.name;
    EXPECT_EQ(con::WhereY(), c.y) << c.name;
  }
}

// Text from files: the same control bytes stand in cells, and only the column moves.
TEST_F(ConsoleGrid, LiteralTextPutsEveryControlByteInACell) {
  const std::string bytes = "a\r\n\b\a\t\x1b[2Jb";
  con::Write("xyz");
  con::WriteLiteral(std::string_view(bytes));
  con::WriteLiteralChar(7);
  EXPECT_EQ(RowText(0), "xyz" + bytes + "\a");
  EXPECT_EQ(RowText(1), "");
  // Three cells of "xyz" put the cursor at column 4; the 11 literal bytes and the single 7 move it
  // on to 16.
  EXPECT_EQ(con::WhereX(), static_cast<int>(4 + bytes.size() + 1));
  EXPECT_EQ(con::WhereY(), 1);
  // At the end of a row it wraps as any text does.
  con::GotoXY(80, 1);
  con::WriteLiteral(std::string_view("\r\r"));
  EXPECT_EQ(CellAt(0, 79).ch, '\r');
  EXPECT_EQ(CellAt(1, 0).ch, '\r');
  EXPECT_EQ(con::WhereX(), 2);
  EXPECT_EQ(con::WhereY(), 2);
}

TEST_F(ConsoleGrid, WrapsAtColumn80) {
  con::Write(std::string(80, 'a'));
  // The wrap comes as soon as the 80th cell is filled, not when the next character arrives. That
  // is also why a write into the last cell of the bottom row scrolls at once.
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 2);
  con::Write("b");
  EXPECT_EQ(RowText(1), "b");
}

TEST_F(ConsoleGrid, ScrollsAtTheBottomWithANewGreyRow) {
  for (int i = 0; i < 25; ++i) {
    con::TextAttr(static_cast<std::uint8_t>(0x10 + i % 8));
    con::Write("row " + std::to_string(i));
    // The last row gets no line end, so the first scroll is the one made by the WriteLn below.
    if (i < 24) con::WriteLn();
  }
  con::TextAttr(0x1E);
  con::WriteLn();  // at the bottom row: the screen moves up
  EXPECT_EQ(RowText(0), "row 1");
  EXPECT_EQ(RowText(23), "row 24");
  EXPECT_EQ(RowText(24), "");
  EXPECT_EQ(CellAt(24, 0).attr, 0x07);  // the new row is grey on black, whatever the colour
  EXPECT_EQ(con::WhereY(), 25);
  // Writing into the last cell of the bottom row scrolls too.
  bios::SetVideoMode3();
  con::GotoXY(80, 25);
  con::Write("z");
  // The "z" went into the bottom row, and the scroll it caused moved it up to index 23.
  EXPECT_EQ(CellAt(23, 79).ch, 'z');
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::WhereY(), 25);
}

TEST_F(ConsoleGrid, GotoXYCountsFromOneAndIgnoresPlacesOffTheScreen) {
  con::GotoXY(33, 5);
  EXPECT_EQ(con::WhereX(), 33);
  EXPECT_EQ(con::WhereY(), 5);
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 32);
  con::GotoXY(81, 1);
  con::GotoXY(1, 26);
  con::GotoXY(0, 3);
  // Column 81, row 26 and column 0 were each refused as a whole. Nothing is clamped, and the valid
  // half of a pair is not used either.
  EXPECT_EQ(con::WhereX(), 33);
  EXPECT_EQ(con::WhereY(), 5);
}

TEST_F(ConsoleGrid, BiosDataDescribeMode3) {
  EXPECT_EQ(bios::VideoMode(), 3);
  EXPECT_EQ(bios::BiosColumns(), 80);
  EXPECT_EQ(bios::BiosLastRow(), 24);
  EXPECT_EQ(bios::DisplayStart(), 0);
  EXPECT_EQ(bios::CrtPort(), 0x3D4);
  con::TextAttr(0x4F);
  con::Write("xyz");
  bios::SetVideoMode3();
  EXPECT_EQ(CellAt(0, 0), (bios::Cell{' ', 0x07}));
  EXPECT_EQ(con::WhereX(), 1);
  bios::SetCursorPosition(25, 0);  // parked below the screen
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  EXPECT_EQ(row, 25);
}

TEST_F(ConsoleGrid, ScriptedKeysThenCtrlCWhenTheyRunOut) {
  bios::UseScriptedKeys({'y', 0, 72});
  EXPECT_TRUE(bios::KeyAvailable());
  EXPECT_EQ(con::ReadKey(), 'y');
  EXPECT_EQ(bios::ReadKeyCode(), 0);
  EXPECT_EQ(bios::ReadKeyCode(), 72);
  // Once the script is used up, each further read gives 3 instead of waiting for a key.
  EXPECT_EQ(bios::ReadKeyCode(), 3);
  EXPECT_EQ(con::ReadKey(), 3);
  bios::UseScriptedKeys({'a', 'b', 13, 'c'});
  // 13 ends the line and is not part of the result; "c" comes after it and is not taken in.
  EXPECT_EQ(con::ReadLine(), "ab");
  EXPECT_EQ(RowText(0), "ab");  // the line shows where it was typed
  EXPECT_EQ(con::WhereY(), 2);
}

TEST(TimerTicks, WaitsEndAtTickChangesWithoutSpinning) {
  bios::UseTerminalKeys();
  // The host's own input, without con::Init; keys from an empty pipe that stays
  // open: nothing ever arrives.
  term::HostTerminal& previous = term::Host();
  term::Use(term::PosixTerminal());
  const int savedStdin = dup(0);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // The write end p[1] must stay open during the waits: with it closed, standard input would be at
  // end of file and count as ready at once.
  dup2(p[0], 0);
  // Counting starts right at a tick change, so a partly elapsed tick does not add to the calls.
  std::uint16_t before = bios::TimerTicks();
  while (bios::TimerTicks() == before) bios::WaitTickOrKey();
  const std::uint16_t first = bios::TimerTicks();
  int calls = 0;
  // The cast keeps the difference right when the 16-bit counter wraps: from 65535 to 1 the
  // subtraction gives -65534 as an int, which becomes 2.
  while (static_cast<std::uint16_t>(bios::TimerTicks() - first) < 3) {
    bios::WaitTickOrKey();
    ++calls;
  }
  term::Use(previous);
  dup2(savedStdin, 0);
  close(savedStdin);
  close(p[0]);
  close(p[1]);
  // One wait a tick (a little more at a boundary), not a busy loop. A wait may span
  // two ticks when the machine is busy and the test is not scheduled, so only the
  // upper bound says anything about spinning.
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, 6);
}

// ---- The plain transcript ----

class Transcript : public ConsoleGrid {
 protected:
  void SetUp() override {
    // The base goes first because it detaches any transcript; in the other order out_ would
    // receive nothing.
    ConsoleGrid::SetUp();
    con::CaptureTranscript(&out_);
  }
  std::string out_;
};

TEST_F(Transcript, RowsAppearWhenFinalTrimmedOfTrailingBlanks) {
  con::WriteLn();
  con::WriteLn("Banner   ");
  con::Write("Processing X  ");
  EXPECT_EQ(out_, "");  // nothing is final yet
  con::Finish();
  EXPECT_EQ(out_, "\nBanner\nProcessing X");
}

TEST_F(Transcript, TwoLineEndsAtTheEndGiveTwoNewlines) {
  con::Write("usage");
  con::WriteLn();
  con::WriteLn();
  con::Finish();
  EXPECT_EQ(out_, "usage\n\n");
}

TEST_F(Transcript, PromptShowsBeforeAKeyReadAndIsNotRepeated) {
  con::WriteLn("first");
  con::Write("Use old description? (Y/n) ");
  bios::UseScriptedKeys({'n'});
  con::ReadKey();
  // Reading a key passes on the unfinished row, so the question is visible before the program
  // waits. Finish later adds only what came after it.
  EXPECT_EQ(out_, "first\nUse old description? (Y/n)");
  con::Write("Done");
  con::WriteLn();
  con::Finish();
  // The space after the prompt was held back, not lost.
  EXPECT_EQ(out_, "first\nUse old description? (Y/n) Done\n");
}

TEST_F(Transcript, RowsScrolledOffAreWrittenOnceInOrder) {
  for (int i = 1; i <= 30; ++i) con::WriteLn("line " + std::to_string(i));
  std::string expected;
  for (int i = 1; i <= 6; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(out_, expected);
  con::Finish();
  for (int i = 7; i <= 30; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(out_, expected);
}

TEST_F(Transcript, CodePage437AsUtf8AndCarriageReturnOverwrites) {
  con::Write(std::string_view("\xC4\x01\x7F\x82 50%\r1"));
  con::Finish();
  // The carriage return goes back to column 1, and "1" replaces the box line there before the row
  // is final, so only the other three glyphs appear.
  EXPECT_EQ(out_, "1\xe2\x98\xba\xe2\x8c\x82\xc3\xa9 50%");
}

TEST_F(Transcript, LiteralControlBytesShowAsTheirGlyphs) {
  con::Write("Processing A.FAR  ");
  con::WriteLiteral(std::string_view("\rB\bC\aD\tE\x1b"));
  con::Finish();
  EXPECT_EQ(out_, "Processing A.FAR  \u266aB\u25d8C\u2022D\u25cbE\u2190");
}

TEST_F(Transcript, TextWrittenBelowTheCursorIsKept) {
  con::GotoXY(1, 3);
  con::Write("row three");
  con::GotoXY(1, 1);
  con::Write("top");
  con::Finish();
  // Finish goes down to the last row written, even though the cursor is back on row 1.
  EXPECT_EQ(out_, "top\n\nrow three\n");
}

TEST_F(Transcript, ReadLineShowsTheLineAndItsLineEnd) {
  con::Write("Press <enter> ");
  bios::UseScriptedKeys({'o', 'k', 13});
  EXPECT_EQ(con::ReadLine(), "ok");
  con::Write("next");
  con::Finish();
  EXPECT_EQ(out_, "Press <enter> ok\nnext");
}

TEST_F(Transcript, AClearEndsTheRowsInUse) {
  con::Write("before");
  bios::SetVideoMode3();
  con::Write("after");
  con::Finish();
  EXPECT_EQ(out_, "before\nafter");
}

// Text that reaches column 80 goes on in the next row of the screen; the transcript keeps
// it one line, so a log can be searched for whole messages.
TEST_F(Transcript, RowsWrappedAtColumn80AreJoined) {
  // Static, so that the lambdas can use them without a capture; one with a capture would not
  // convert to the plain function pointer in Case.
  static const std::string a79(79, 'a'), b80(80, 'b');
  std::string lines24;
  for (int i = 0; i < 24; ++i) lines24 += "x\n";
  struct Case {
    const char* what;
    void (*write)();
    std::string expected;
  };
  // Wrapped rows are joined without trimming: 79 letters and a space fill a row, and that space
  // must survive before "word". The 200 blanks take rows of 80, 80 and 40 cells, and "end" follows
  // in the third. In the scroll case "y" fills column 80 of the bottom row, so "z" lands on the
  // new row.
  const Case cases[] = {
      {"a wrap right after a space keeps the space",
       [] { con::WriteLn(ShortText(a79 + " word")); con::WriteLn("next"); },
       a79 + " word\nnext\n"},
      {"an 80-character row then a line end gives no empty line",
       [] { con::WriteLn(ShortText(b80)); con::WriteLn("next"); }, b80 + "\nnext\n"},
      {"an empty line the program wrote after an 80-character row stays",
       [] { con::WriteLn(ShortText(b80)); con::WriteLn(); con::WriteLn("next"); },
       b80 + "\n\nnext\n"},
      {"blanks up to column 80 are kept, and two wraps make one line",
       [] { con::Write(std::string(200, ' ')); con::WriteLn("end"); },
       std::string(200, ' ') + "end\n"},
      {"a wrap on the last row joins across the scroll",
       [] {
         for (int i = 0; i < 24; ++i) con::WriteLn("x");
         con::WriteLn(ShortText(a79 + "yz"));
       },
       lines24 + a79 + "yz\n"},
      {"a clear ends the line a wrap left open",
       [] { con::Write(b80); bios::SetVideoMode3(); con::Write("after"); },
       b80 + "\nafter"},
      {"a prompt on the row after a wrap shows joined before the key read",
       [] {
         con::Write(a79 + "pq");
         bios::UseScriptedKeys({'y'});
         con::ReadKey();
         con::WriteLn("!");
       },
       a79 + "pq!\n"},
  };
  for (const Case& c : cases) {
    // The clear runs while the previous case's capture is still attached, so out_ is emptied after
    // it and the capture then starts afresh.
    bios::SetVideoMode3();
    out_.clear();
    con::CaptureTranscript(&out_);
    c.write();
    con::Finish();
    EXPECT_EQ(out_, c.expected) << c.what;
  }
}

}  // namespace
