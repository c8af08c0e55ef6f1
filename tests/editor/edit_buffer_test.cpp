// The edit buffer through the key table: each case starts from a text with its cursor,
// plays keys as the key loop does (a redraw before and after each), and is checked on
// the text and on the screen grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "editor/edit_buffer.h"
#include "editor/editor_frame.h"
#include "editor/editor_screen.h"
#include "editor_test_support.h"
#include "env/keyboard.h"

namespace {

using editor_test::ExpectGridShowsText;
using editor_test::Load;
using editor_test::Play;
using editor_test::Repeat;
using editor_test::Row;
using editor_test::Shown;

struct KeyCase {
  std::string name;
  std::string before;  // "|" marks the cursor
  std::string keys;
  std::string after;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyCaseTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCaseTest, TextAndGrid) {
  const KeyCase& c = GetParam();
  bios::UseScriptedKeys({});
  Load(c.before);
  Play(c.keys);
  EXPECT_EQ(Shown(), c.after);
  ExpectGridShowsText();
}

std::string Name(const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; }

// ---- The line-length rule -----------------------------------------------------------------

const std::string kA70B8 = Repeat('a', 70) + " " + Repeat('b', 8);    // 79 characters
const std::string kC60D15 = Repeat('c', 60) + " " + Repeat('d', 15);  // 76 characters

INSTANTIATE_TEST_SUITE_P(LineLength, KeyCaseTest, ::testing::Values(
    KeyCase{"SeventyNinePlusOneRefused", "|", Repeat('a', 80), Repeat('a', 79) + "|"},
    KeyCase{"RefusedInTheMiddleToo", Repeat('a', 40) + "|" + Repeat('a', 39), "b",
            Repeat('a', 40) + "|" + Repeat('a', 39)},
    // The word after the rightmost space moves down and joins the next line; that line
    // reaches 80 as well and breaks; the empty line after it ends the paragraph.
    KeyCase{"WrapCarriesIntoNextLineAndStopsAtEmptyLine",
            kA70B8 + "|\r" + kC60D15 + "\r\re", "x",
            Repeat('a', 70) + "\r" + Repeat('b', 8) + "x| " + Repeat('c', 60) + "\r" +
                Repeat('d', 15) + "\r\re"},
    KeyCase{"WrapStopsAtTheEndOfTheText", kA70B8 + "|\r" + kC60D15, "x",
            Repeat('a', 70) + "\r" + Repeat('b', 8) + "x| " + Repeat('c', 60) + "\r" +
                Repeat('d', 15)},
    KeyCase{"WrapBeforeAnEmptyLineMakesANewLine", kA70B8 + "|\r\rz", "x",
            Repeat('a', 70) + "\r" + Repeat('b', 8) + "x|\r\rz"},
    KeyCase{"SpaceInColumnZeroIsNeverUsed", " " + Repeat('a', 78) + "|", "b",
            " " + Repeat('a', 78) + "|"},
    KeyCase{"DelJoinsTwoFiftiesToSeventyNine",
            Repeat('a', 50) + "|\r" + Repeat('b', 50), "{Del}",
            Repeat('a', 29) + "|" + Repeat('b', 50)},
    KeyCase{"BackspaceJoinsTwoFiftiesToSeventyNine",
            Repeat('a', 50) + "\r|" + Repeat('b', 50), "{BS}",
            Repeat('a', 29) + "|" + Repeat('b', 50)},
    KeyCase{"EnterSplitsAndTheRestIsItsOwnLine", "ab|cd", "{Enter}", "ab\r|cd"}),
    Name);

// ---- Which line loses its trailing spaces ------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Trimming, KeyCaseTest, ::testing::Values(
    KeyCase{"RightAtEndTrimsThatLine", "one  \rtwo  |\rthree  ", "{Right}", "one  \rtwo\r|three  "},
    KeyCase{"UpTrimsTheLineLeft", "one  \rt|wo  \rthree  ", "{Up}", "o|ne  \rtwo\rthree  "},
    KeyCase{"DownTrimsTheLineLeft", "one  \rt|wo  \rthree  ", "{Down}", "one  \rtwo\rt|hree  "},
    KeyCase{"DelAtEndTrimsBeforeTheJoin", "one  \rtwo  |\rthree  ", "{Del}", "one  \rtwo|three  "},
    KeyCase{"LeftAtStartTrimsTheLineAbove", "one  \rtwo  \r|three  ", "{Left}", "one  \rtwo|\rthree  "},
    KeyCase{"BackspaceAtStartTrimsAboveThenJoins", "ab  \r|cd", "{BS}", "ab|cd"},
    KeyCase{"EnterTrimsOnlyTheNewLine", "one\rab  |cd  \rthree", "{Enter}", "one\rab  \r|cd\rthree"},
    KeyCase{"CtrlYTrimsTheLineMovingUp", "one  \rt|wo  \rthree  ", "{CtrlY}", "one  \r|three"},
    KeyCase{"HomeTrimsNothing", "one  \rtw|o  \rthree  ", "{Home}", "one  \r|two  \rthree  "},
    KeyCase{"EndTrimsNothing", "one  \rtw|o  \rthree  ", "{End}", "one  \rtwo  |\rthree  "},
    KeyCase{"TypingTrimsNothing", "one  \rtw|o  \rthree  ", "x", "one  \rtwx|o  \rthree  "},
    KeyCase{"MovesWithinALineTrimNothing", "one  \rt|wo  \rthree  ", "{Right}{Right}{Left}",
            "one  \rtw|o  \rthree  "},
    // Trimming moves a cursor that stood among the spaces back with them, so Down
    // starts from the line's new end.
    KeyCase{"CursorAmongTheSpacesMovesBackWithThem", "ab   |  \rcd\ref", "{Down}", "ab\rcd|\ref"}),
    Name);

// ---- Deleting lines; moving up, down and by pages ------------------------------------------------

std::string Lines(int count, int first = 0) {
  std::string s;
  for (int i = first; i < first + count; ++i) {
    if (i > first) s += '\r';
    s += "L" + std::to_string(i / 10) + std::to_string(i % 10);
  }
  return s;
}

// Thirty lines L00 to L29 with the cursor after the "L" of line n.
std::string ThirtyWithCursorOn(int n) {
  std::string s = Lines(30);
  s.insert(static_cast<std::size_t>(n * 4 + 1), "|");
  return s;
}

INSTANTIATE_TEST_SUITE_P(LinesAndMoves, KeyCaseTest, ::testing::Values(
    KeyCase{"CtrlYOnTheLastLineKeepsTheBreakBefore", "one\rtw|o", "{CtrlY}", "one\r|"},
    KeyCase{"CtrlYOnTheOnlyLineEmptiesTheText", "ab|c", "{CtrlY}", "|"},
    KeyCase{"CtrlYOnAMiddleLine", "one\rt|wo\rthree", "{CtrlY}", "one\r|three"},
    KeyCase{"UpOnTheFirstLineDoesNothing", "o|ne\rtwo", "{Up}", "o|ne\rtwo"},
    KeyCase{"DownOnTheLastLineGoesToTheEnd", "one\rt|wo", "{Down}", "one\rtwo|"},
    KeyCase{"DownOntoAShorterLineThenOnWithItsColumn", "abcde|f\rab\rabcdef", "{Down}{Down}",
            "abcdef\rab\rab|cdef"},
    KeyCase{"UpOntoAShorterLineThenOnWithItsColumn", "abcdef\rab\rabcde|f", "{Up}{Up}",
            "ab|cdef\rab\rabcdef"},
    KeyCase{"PgDnMovesTwentyFourLines", ThirtyWithCursorOn(0), "{PgDn}", ThirtyWithCursorOn(24)},
    KeyCase{"PgDnStopsAtTheEndOfTheText", ThirtyWithCursorOn(24), "{PgDn}", Lines(30) + "|"},
    KeyCase{"PgUpMovesTwentyFourLines", ThirtyWithCursorOn(26), "{PgUp}", ThirtyWithCursorOn(2)},
    KeyCase{"PgUpStopsAtTheFirstLine", ThirtyWithCursorOn(10), "{PgUp}", ThirtyWithCursorOn(0)},
    KeyCase{"TabMovesFiveAndInsertsNothing", "|abcdefg", "{Tab}", "abcde|fg"},
    KeyCase{"TabCrossesALineEnd", "a|b  \rcdef", "{Tab}", "ab\rc|def"}),
    Name);

// ---- Word moves ---------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(WordMoves, KeyCaseTest, ::testing::Values(
    KeyCase{"RightFromTheStartStopsOnTheSpace", "|one two", "{WordR}", "one| two"},
    KeyCase{"LeftFromTheEndStopsOnTheSpace", "one two|", "{WordL}", "one| two"},
    KeyCase{"LeftAgainGoesToZeroOnTheFirstLine", "one two|", "{WordL}{WordL}", "|one two"},
    KeyCase{"LeftAgainGoesOntoTheLineAboveEnd", "x\rone two|", "{WordL}{WordL}", "x|\rone two"},
    KeyCase{"RightStopsAtTheEndOfTheText", "one tw|o", "{WordR}{WordR}", "one two|"},
    KeyCase{"HighBytesAreWordCharacters", "a \x82\xE9|", "{WordL}", "a| \x82\xE9"}),
    Name);

// ---- Lines of 80 or more that have no space to break at ----------------------------------------------

const std::string kLong = Repeat('x', 100);

INSTANTIATE_TEST_SUITE_P(LongLines, KeyCaseTest, ::testing::Values(
    KeyCase{"MovingOverALongLineChangesNothing", "ab\r|" + kLong + "\rcd",
            "{End}{Home}{Down}{Up}{Right}{Left}{Up}{Down}", "ab\r|" + kLong + "\rcd"},
    // Typing at its start: the byte is refused, and the line above is neither joined
    // nor shortened.
    KeyCase{"TypingAtItsStartIsRefused", "ab\r|" + kLong, "y", "ab\r|" + kLong},
    KeyCase{"TypingInsideItShortensItBeforeTheCursor", "ab\r" + Repeat('x', 30) + "|" + Repeat('x', 70), "y",
            "ab\r" + Repeat('x', 9) + "|" + Repeat('x', 70)},
    // The continuation would join a long unbreakable line with the line after it; it
    // stops there instead and both stay as they were.
    KeyCase{"ContinuationLeavesALongLineAndItsNextLineApart",
            kA70B8 + "|\r" + Repeat('y', 90) + "\rz", "x",
            Repeat('a', 70) + "\r" + Repeat('b', 8) + "x|\r" + Repeat('y', 90) + "\rz"}),
    Name);

// ---- The screen ---------------------------------------------------------------------------------------

TEST(EditBufferScreen, EmptyTextShowsOneEmptyRowThenXRows) {
  Load("|");
  EXPECT_EQ(Row(1), std::string(80, ' '));
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(Row(row), std::string(80, 'X'));
    EXPECT_EQ(editor_test::RowAttrs(row), std::string(80, '\x01'));
  }
  ExpectGridShowsText();
}

TEST(EditBufferScreen, ThirtyLinesWithTheCursorOnTheTwentySixth) {
  Load(ThirtyWithCursorOn(25));
  EXPECT_EQ(Row(1).substr(0, 3), "L03");
  EXPECT_EQ(Row(23).substr(0, 3), "L25");
  EXPECT_EQ(editor::Text().cursorRow, 23);
  ExpectGridShowsText();
  Play("{Up}");
  EXPECT_EQ(Row(1).substr(0, 3), "L02");
  EXPECT_EQ(Row(23).substr(0, 3), "L24");
  EXPECT_EQ(editor::Text().cursorRow, 23);
  ExpectGridShowsText();
}

TEST(EditBufferScreen, ALongLineShowsItsFirstEightyCells) {
  Load("ab\r|" + Repeat('x', 79) + "yz\rcd");
  EXPECT_EQ(Row(2), Repeat('x', 79) + "y");
  EXPECT_EQ(Row(3), editor_test::Padded("cd"));
  EXPECT_EQ(bios::Screen()[80 * 4].ch, 'X');
  Play("{End}");
  EXPECT_EQ(editor::Text().cursorColumn, 81);
  EXPECT_EQ(Row(2), Repeat('x', 79) + "y");
  ExpectGridShowsText();
}

// A key that keeps the line structure redraws only the cursor's row.
TEST(EditBufferScreen, TypingRewritesOnlyTheCursorRow) {
  Load("one\rt|wo\rthree");
  bios::Screen()[80 * 1].ch = '#';
  bios::Screen()[80 * 3].ch = '#';
  Play("x");
  EXPECT_EQ(Row(2), editor_test::Padded("txwo"));
  EXPECT_EQ(bios::Screen()[80 * 1].ch, '#');
  EXPECT_EQ(bios::Screen()[80 * 3].ch, '#');
  Play("{Down}");  // leaving the line redraws every row
  ExpectGridShowsText();
}

// ---- The full buffer --------------------------------------------------------------------------------

TEST(EditBufferFull, InsertAtTheLimitShowsFileTooBigAndInsertsNothing) {
  const std::string full = Repeat('a', 40) + "\r" + Repeat('b', editor::kMaxTextLength - 41);
  Load("|" + full);
  ASSERT_EQ(editor::Text().textLength, editor::kMaxTextLength);
  const int shown = editor::Messages().shown;
  bios::UseScriptedKeys({'k', 'q'});
  Play("z");
  EXPECT_EQ(editor::Messages().shown, shown + 1);
  EXPECT_EQ(editor::Messages().last, "File too big");
  EXPECT_EQ(Shown(), "|" + full);
  EXPECT_EQ(Row(0).substr(1, 12), "Quarvo v1.02");  // the title is back
  EXPECT_EQ(bios::ReadKeyCode(), 'q');              // the message took one key
  ExpectGridShowsText();
}

TEST(EditBufferFull, OneBelowTheLimitTakesOneMore) {
  Load(Repeat('a', 40) + "|\r" + Repeat('b', editor::kMaxTextLength - 42));
  const int shown = editor::Messages().shown;
  Play("z");
  EXPECT_EQ(editor::Text().textLength, editor::kMaxTextLength);
  EXPECT_EQ(editor::Messages().shown, shown);
}

// ---- Loading: the LF removal and the opening step -------------------------------------------------------

struct LoadCase {
  std::string name;
  std::string file;
  std::string after;  // after the LF removal; the cursor ends at 0
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LineFeedRemoval : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LineFeedRemoval, Text) {
  editor::SetText(GetParam().file);
  editor::RemoveLineFeeds();
  EXPECT_EQ(editor::TextBytes(), GetParam().after);
  EXPECT_EQ(editor::Text().cursor, 0);
}

INSTANTIATE_TEST_SUITE_P(Load, LineFeedRemoval, ::testing::Values(
    LoadCase{"CrLfBecomesCr", "AB\r\nCD\r\n", "AB\rCD\r"},
    LoadCase{"LoneLfBecomesCr", "AB\nCD\n", "AB\rCD\r"},
    LoadCase{"CrOnlyStaysAsItIs", "AB\rCD\r", "AB\rCD\r"},
    // CR LF, a lone LF, a lone CR, then an LF before a CR and one after CR LF: each a line end.
    LoadCase{"MixedLineEndsEachCount", "a\r\nb\nc\rd\n\re\r\n\nf", "a\rb\rc\rd\r\re\r\rf"},
    // A line after a CR LF passes the line-length rule; the first line does not.
    LoadCase{"LineAfterCrLfIsWrapped", "t\r\n" + Repeat('a', 70) + " " + Repeat('b', 20) + "\r\nnext",
             "t\r" + Repeat('a', 70) + "\r" + Repeat('b', 20) + " next"},
    LoadCase{"FirstLineIsTakenAsItIs", Repeat('a', 70) + " " + Repeat('b', 20) + "\r\nnext",
             Repeat('a', 70) + " " + Repeat('b', 20) + "\rnext"},
    LoadCase{"LongLineAfterCrLfKeepsEveryByte", "t\r\n" + kLong + "\r\n", "t\r" + kLong + "\r"},
    // The line after a bare CR is taken as it is, also when a lone LF ends it.
    LoadCase{"LineAfterCrIsTakenAsItIs", "t\r" + Repeat('a', 70) + " " + Repeat('b', 20) + "\nnext",
             "t\r" + Repeat('a', 70) + " " + Repeat('b', 20) + "\rnext"}),
    [](const ::testing::TestParamInfo<LoadCase>& test) { return test.param.name; });

// A file made on Unix loads as its CR LF twin does, wrapping included.
TEST(LineFeedRemoval, LfOnlyLoadsAsCrLf) {
  const std::string wrapped = Repeat('a', 70) + " " + Repeat('b', 20);
  for (const std::string& crLf :
       {"t\r\n" + wrapped + "\r\nnext\r\n", wrapped + "\r\n" + wrapped + "\r\n\r\n" + wrapped,
        "t\r\n" + kLong + "\r\n" + wrapped + "\r\n", std::string("\r\n\r\n x \r\n")}) {
    std::string lfOnly;
    for (const char c : crLf) if (c != '\r') lfOnly += c;
    editor::SetText(crLf);
    editor::RemoveLineFeeds();
    const std::string fromCrLf = editor::TextBytes();
    editor::SetText(lfOnly);
    editor::RemoveLineFeeds();
    EXPECT_EQ(editor::TextBytes(), fromCrLf) << lfOnly;
  }
}

// The opening step as the key operations would do it, for texts where they lose nothing.
std::string OpeningByKeys(const std::string& text) {
  editor::SetText(text);
  editor::Redraw();
  editor::PageDown();
  editor::Backspace();
  editor::PageUp();
  editor::CursorHome();
  return Shown();
}

std::string Opening(const std::string& text) {
  editor::SetText(text);
  editor::Text().cursor = static_cast<int>(text.size());  // wherever it stood before
  editor::OpeningStep();
  return Shown();
}

const std::string kWrapped = Repeat('a', 70) + "  " + Repeat('b', 20);  // 92, two spaces at 70

TEST(OpeningStep, EqualsTheKeySequenceForShortTextsEndingInABreak) {
  const std::string twentyFour = Lines(23) + "  \r";  // 24 lines, the last one empty
  for (const std::string& text : {
           std::string("AB\rCD\r"), std::string("\r"), std::string("  \r"), std::string("a  \r b \r\r"),
           std::string("x \r\r\r"), twentyFour,
           // The last line meets the line-length rule; the first line keeps the space
           // before the break, any later line loses it.
           kWrapped + "\r", kWrapped + "   \r", "t  \r" + kWrapped + "\r", Lines(22) + "\r" + kWrapped + "\r",
           // The rest of the line is not broken again, with or without a space in it.
           "x " + Repeat('y', 100) + "\r", "x " + Repeat('y', 90) + " z\r",
           // A space at column 79 breaks; one at 80 would not.
           Repeat('c', 79) + " d\r", Repeat('c', 78) + " " + Repeat('d', 10) + "\r",
           Repeat('c', 79) + "\r"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Opening(text), OpeningByKeys(text));
  }
}

// Random texts of 1 to 24 lines ending in a break, words and spaces that reach column 80
// now and then: wherever the key sequence deletes no character, the opening step gives
// its result, and it never deletes one itself.
TEST(OpeningStep, EqualsTheKeySequenceOnRandomTexts) {
  std::mt19937 random(20261221);
  const auto characters = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return c != ' ' && c != '\r' && c != '|'; });
  };
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int breaks = 1 + static_cast<int>(random() % 23);  // the last line is empty
    for (int line = 0; line < breaks; ++line) {
      const int length = static_cast<int>(random() % 120);
      for (int i = 0; i < length; ++i) text += random() % 6 == 0 ? ' ' : static_cast<char>('a' + random() % 3);
      text += '\r';
    }
    SCOPED_TRACE(text);
    const std::string opened = Opening(text);
    EXPECT_EQ(characters(opened), characters(text));
    const std::string byKeys = OpeningByKeys(text);
    if (characters(byKeys) != characters(text)) continue;
    EXPECT_EQ(opened, byKeys);
    ++compared;
  }
  EXPECT_GT(compared, 300);
}

struct OpeningCase {
  std::string name;
  std::string text;
  std::string after;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class OpeningStepCase : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(OpeningStepCase, NeverDeletesOrJoins) {
  EXPECT_EQ(Opening(GetParam().text), GetParam().after);
  editor::Redraw();
  EXPECT_EQ(editor::Text().cursorRow, 1);
  ExpectGridShowsText();
}

INSTANTIATE_TEST_SUITE_P(Decisions, OpeningStepCase, ::testing::Values(
    OpeningCase{"EmptyStaysEmpty", "", "|"},
    OpeningCase{"NoFinalBreakKeepsTheLastCharacter", "AB\rCD", "|AB\rCD"},
    OpeningCase{"OnlyOneFinalBreakGoes", "AB\r\r", "|AB\r"},
    OpeningCase{"TrailingSpacesGoFromEveryLine", "a  \rb \rc   ", "|a\rb\rc"},
    OpeningCase{"ThirtyLinesAreNotJoined", Lines(30) + "\r", "|" + Lines(30)},
    OpeningCase{"TrimmingNeverTouchesInnerSpaces", " a  b \r", "| a  b"},
    OpeningCase{"ALongLineEndingInABreakKeepsEveryByte", kLong + "\r", "|" + kLong},
    // Where Backspace would delete characters to shorten the last line, it stays whole.
    OpeningCase{"NoSpaceInTheFirst80KeepsTheLastLineWhole", Repeat('c', 85) + " d\r",
                "|" + Repeat('c', 85) + " d"},
    // Page up leaves every line above the first, so only the first keeps the space
    // before the new break.
    OpeningCase{"TheFirstLineBrokenKeepsItsSpace", kWrapped + "\r",
                "|" + Repeat('a', 70) + " \r" + Repeat('b', 20)},
    OpeningCase{"TheLastOfTwentyFourLinesIsBroken", Lines(22) + "\r" + kWrapped + "\r",
                "|" + Lines(22) + "\r" + Repeat('a', 70) + "\r" + Repeat('b', 20)},
    // Past the first page the keys would join lines; only the final break goes.
    OpeningCase{"TwentyFiveLinesKeepTheirLastLine", Lines(23) + "\r" + kWrapped + "\r",
                "|" + Lines(23) + "\r" + kWrapped}),
    [](const ::testing::TestParamInfo<OpeningCase>& test) { return test.param.name; });

}  // namespace
