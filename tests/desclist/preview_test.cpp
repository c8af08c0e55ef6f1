// The preview, read back from the screen grid: heading, the file's row, the
// description rows, marks, the download column, and scrolling at the bottom row.
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "desclist/entry_format.h"
#include "env/console.h"
#include "env/video.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

TEST(PreviewFigures, KiloBytesRoundHalfToEven) {
  const struct {
    std::uint32_t bytes, kb;
  } cases[] = {{0, 0}, {511, 0}, {512, 0}, {513, 1}, {1536, 2}, {2560, 2}, {3584, 4}, {10 * 1024, 10}};
  for (const auto& c : cases) EXPECT_EQ(desclist::KiloBytes(c.bytes), c.kb) << c.bytes;
}

TEST(PreviewFigures, SizeColumnEndsInColumn25) {
  const struct {
    std::uint32_t kb;
    int column;
  } cases[] = {{0, 25}, {9, 25}, {10, 24}, {100, 23}, {1000, 22}, {99999, 21}, {123456, 21}};
  for (const auto& c : cases) EXPECT_EQ(desclist::SizeColumn(c.kb), c.column) << c.kb;
}

TEST(PreviewFigures, DateDigitsRunTogether) {
  EXPECT_EQ(desclist::DateDigits(1995, 12, 25), "951225");
  EXPECT_EQ(desclist::DateDigits(1995, 1, 5), "9515");
  EXPECT_EQ(desclist::DateDigits(2004, 7, 9), "10479");
}

TEST(PreviewFigures, DownloadColumnNeverReachesTheDescription) {
  const struct {
    std::size_t count;
    int column;
    std::size_t shown;
  } cases[] = {{0, 31, 0}, {1, 31, 1}, {2, 31, 2}, {3, 30, 3}, {4, 29, 4}, {5, 28, 5}, {9, 28, 5}};
  for (const auto& c : cases) {
    const desclist::DownloadPlace place = desclist::DownloadColumn(c.count);
    EXPECT_EQ(place.column, c.column) << c.count;
    EXPECT_EQ(place.shown, c.shown) << c.count;
    EXPECT_LE(place.column + static_cast<int>(place.shown), 33) << c.count;
  }
}

// A directory with the file and its list; the preview starts at `startRow`.
class Preview : public testing::Test {
 protected:
  void Show(const std::string& list, int startRow = 1, std::uint32_t size = 10 * 1024) {
    WriteFile(dir_.Host() / "demo.zip", "");
    std::filesystem::resize_file(dir_.Host() / "demo.zip", size);
    SetDate(1995, 12, 25);
    if (!list.empty()) dir_.SetList(list);
    bios::SetVideoMode3();
    con::TextColor(7);
    con::GotoXY(1, startRow);
    ListUpdate update(dir_.DosDir(), "demo.zip");
    ShowSimListing(update);
  }
  void SetDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    struct timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ::utimes((dir_.Host() / "demo.zip").c_str(), times);
  }
  static std::string At(int column, int row, std::size_t n) {
    return ScreenRow(row).substr(static_cast<std::size_t>(column - 1), n);
  }
  static int Colour(int column, int row) { return ScreenCell(column, row).attr & 0x0F; }

  ListDir dir_;
};

TEST_F(Preview, HeadingAndTheFilesRow) {
  Show("demo.zip First line\r\n");
  EXPECT_EQ(At(1, 1, 17), "ZozEZIR (tm) Mode");
  EXPECT_EQ(Colour(1, 1), 7);
  EXPECT_EQ(ScreenRow(2), std::string(80, ' '));
  EXPECT_EQ(At(1, 3, 48), " File name     Date    kB  Dlds File description");
  EXPECT_EQ(Colour(2, 3), 14);
  EXPECT_EQ(At(1, 4, 78), std::string(77, '\xC4') + " ");
  EXPECT_EQ(Colour(1, 4), 3);
  EXPECT_EQ(At(2, 5, 8), "demo.zip");
  EXPECT_EQ(Colour(2, 5), 3);
  EXPECT_EQ(At(15, 5, 6), "951225");
  EXPECT_EQ(Colour(15, 5), 7);
  EXPECT_EQ(At(24, 5, 3), "10k");
  EXPECT_EQ(At(33, 5, 10), "First line");
  EXPECT_EQ(Colour(33, 5), 10);
  EXPECT_EQ(con::WhereX(), 43);
  EXPECT_EQ(con::WhereY(), 5);
}

// A list a Linux tool wrote may begin with a UTF-8 byte-order mark: the first entry is
// the one behind it.
TEST_F(Preview, TheFirstEntryBehindAByteOrderMark) {
  Show("\xEF\xBB\xBF" "demo.zip First line\r\n");
  EXPECT_EQ(At(33, 5, 11), "First line ");
}

TEST_F(Preview, FurtherLinesGoOneRowLowerInGreen) {
  Show("x.zip x\r\ndemo.zip Line one@nLine two@nLine three\r\n");
  EXPECT_EQ(At(33, 5, 8), "Line one");
  EXPECT_EQ(At(33, 6, 8), "Line two");
  EXPECT_EQ(Colour(33, 6), 2);
  EXPECT_EQ(At(33, 7, 10), "Line three");
}

struct MarkCase {
  const char* what;
  std::string entry;
  std::string column1;   // on the entry's first row
  std::string dlds;      // columns 28 to 32 of the first row
  std::string text;      // from column 33 of the first row
};

TEST_F(Preview, MarksDownloadsAndCodes) {
  const MarkCase cases[] = {
      {"@f", "demo.zip Text @f", "+", "     ", "Text "},
      {"@p then @f", "demo.zip @p1 Text @f", "*", "     ", "Text "},
      {"@f then @p", "demo.zip @f Text @p1", "*", "     ", " Text "},
      {"@d5 ending at its CR", "demo.zip Text @d5\r\n", " ", "   5 ", "Text "},
      {"@d12", "demo.zip @d12 Text", " ", "   12", "Text"},
      // The CR that ends a count is counted: two digits and their CR start in column 30.
      {"@d12 ending at its CR", "demo.zip T @d12\r\n", " ", "  12 ", "T "},
      {"@d123", "demo.zip @d123 Text", " ", "  123", "Text"},
      {"@d1 before a space", "demo.zip @d1 Text", " ", "   1 ", "Text"},
      {"@d1234", "demo.zip @d1234 Text", " ", " 1234", "Text"},
      {"@d1234567 is cut", "demo.zip @d1234567 Text", " ", "12345", "Text"},
      {"@a12 shows its argument", "demo.zip Count @a12", " ", "     ", "Count 12"},
      {"@w and its argument are skipped", "demo.zip @wxann Text", " ", "     ", "Text"},
      {"other codes drop the letter only", "demo.zip @xyz @@", " ", "     ", "yz "},
      {"a line of only the name", "demo.zip\r\nx.zip Other", " ", "     ", "     "},
      {"no entry", "x.zip Other\r\n", " ", "     ", "     "},
      {"LF-only list", "demo.zip Mine\nx.zip Other\n", " ", "     ", "Mine "},
      {"an entry after a mark", "x.zip a\r\n\x1A\r\ndemo.zip Mine @d7", " ", "   7 ", "Mine "},
      {"a closing mark is no byte of the entry", "demo.zip Mine @d7\x1A\r\n", " ", "   7 ",
       "Mine "},
  };
  for (const MarkCase& c : cases) {
    Show(c.entry);
    EXPECT_EQ(At(1, 5, 1), c.column1) << c.what;
    EXPECT_EQ(At(28, 5, 5), c.dlds) << c.what;
    EXPECT_EQ(At(33, 5, c.text.size()), c.text) << c.what;
  }
}

// Control bytes of an entry, in its text and in a download count, stand in cells as
// they are; only CR and LF end the line.
TEST_F(Preview, ControlBytesOfTheEntryAreCellsNotMoves) {
  Show(std::string("demo.zip A\bB\aC\tD\x1b[2J @d\a\b\r\nx.zip Other\r\n"));
  EXPECT_EQ(At(33, 5, 12), "A\bB\aC\tD\x1b[2J ");
  EXPECT_EQ(At(30, 5, 2), "\a\b");
  EXPECT_EQ(At(1, 6, 5), "     ");
  EXPECT_EQ(con::WhereX(), 45);
  EXPECT_EQ(con::WhereY(), 5);
}

TEST_F(Preview, NoEntryLeavesTheCursorAtTheDescription) {
  Show("x.zip Other\r\n");
  EXPECT_EQ(con::WhereX(), 33);
  EXPECT_EQ(con::WhereY(), 5);
}

TEST_F(Preview, NoListEndsAfterTheSize) {
  Show("", 1, 100 * 1024);
  EXPECT_EQ(At(23, 5, 4), "100k");
  EXPECT_EQ(con::WhereX(), 27);
}

TEST_F(Preview, SizeOfFiveAndSixDigits) {
  Show("", 1, 12345u * 1024);
  EXPECT_EQ(At(21, 5, 6), "12345k");
  Show("", 1, 123456u * 1024);
  EXPECT_EQ(At(21, 5, 7), "123456k");
}

// Marks stay on the entry's row when the screen has room below it.
TEST_F(Preview, MarksAfterALineJoinStayOnTheEntrysRow) {
  Show("demo.zip Line one@nLine two @d12 @f\r\n");
  EXPECT_EQ(At(1, 5, 1), "+");
  EXPECT_EQ(At(31, 5, 2), "12");
  EXPECT_EQ(At(1, 6, 1), " ");
  EXPECT_EQ(At(33, 6, 8), "Line two");
}

// On the bottom row the line join scrolls the screen: the marks follow the entry's row.
TEST_F(Preview, BottomRowScrollsAndTheMarksFollow) {
  Show("demo.zip Line one@nLine two @d12 @f\r\n", 21);
  EXPECT_EQ(At(33, 24, 8), "Line one");
  EXPECT_EQ(At(33, 25, 8), "Line two");
  EXPECT_EQ(At(1, 24, 1), "+");
  EXPECT_EQ(At(31, 24, 2), "12");
  EXPECT_EQ(At(1, 25, 1), " ");
}

// A long first line that wraps at the bottom row scrolls the screen as well.
TEST_F(Preview, WrappingAtTheBottomRowMovesTheFirstRowUp) {
  Show("demo.zip " + std::string(60, 'w') + " @f\r\n", 21);
  EXPECT_EQ(At(33, 24, 48), std::string(48, 'w'));
  EXPECT_EQ(At(1, 25, 12), std::string(12, 'w'));
  EXPECT_EQ(At(1, 24, 1), "+");
}

}  // namespace
}  // namespace desclist_test
