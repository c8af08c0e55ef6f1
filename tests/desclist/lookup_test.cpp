// The old-entry lookup: the matching rule, the codes it carries, and its run-time error.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "recognise/paths.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

struct LookupCase {
  const char* what;
  std::string list;
  std::string name;
  Lookup expected;
};

std::string CodesOver255() {
  std::string line = "demo.zip x";
  for (int i = 0; i < 40; ++i) line += " @a123456";
  return line + "\r\n";
}

std::string KeptOver255() {
  std::string kept = " ";
  for (int i = 0; i < 40; ++i) kept += " @a123456";
  return kept.substr(0, 255);
}

const LookupCase kLookupCases[] = {
    {"upper-case name field", "DEMO.ZIP Text @f\r\n", "demo.zip", {true, "  @f", ""}},
    {"a longer name does not match a shorter file name", "readme.txt x @f\r\n", "readme",
     {false, " ", ""}},
    {"a shorter name field does not match", "demo.zi x @f\r\n", "demo.zip", {false, " ", ""}},
    {"codes in their order", "demo.zip Old text @d12 @f\r\n", "demo.zip", {true, "  @d12 @f", ""}},
    {"no codes", "demo.zip Just text\r\n", "demo.zip", {true, " ", ""}},
    {"upper-case codes, the line join and unknown codes carry nothing",
     "demo.zip @D12 a@nb @x12 @@d7 @a5\r\n", "demo.zip", {true, "  @a5", ""}},
    {"every carried code", "demo.zip @a1 @d2 @f @p3 @r4 @s5\r\n", "demo.zip",
     {true, "  @a1 @d2 @f @p3 @r4 @s5", ""}},
    {"the uploader is the last @w", "demo.zip @wxann @f @wxjohn.smith\r\n", "demo.zip",
     {true, "  @f", "@wxjohn.smith"}},
    {"codes come from the first of two entries", "demo.zip @d1\r\ndemo.zip @d2 @f\r\n", "demo.zip",
     {true, "  @d1", ""}},
    {"last line without a line end keeps the argument's last byte", "x.zip a\r\ndemo.zip t @d12",
     "demo.zip", {true, "  @d12", ""}},
    {"blank and short lines do not hide the next line", "\r\nde\r\n\r\ndemo.zip t @f\r\n",
     "demo.zip", {true, "  @f", ""}},
    {"a line of only the name", "demo.zip\r\nx.zip @f\r\n", "demo.zip", {true, " ", ""}},
    {"a hard space separates like a space", "demo.zip\xFF@f\r\n", "demo.zip", {true, "  @f", ""}},
    {"only A to Z are folded", "\x8E.zip @f\r\n", "\x84.zip", {false, " ", ""}},
    {"an argument ends the scan at its CR", "demo.zip @d12\rx.zip @f\r\n", "demo.zip",
     {true, "  @d12", ""}},
    {"an argument ends at a space and the scan goes on", "demo.zip @s1 text @f\r\n", "demo.zip",
     {true, "  @s1 @f", ""}},
    {"an empty argument", "demo.zip @d @f\r\n", "demo.zip", {true, "  @d @f", ""}},
    {"codes cut at 255 bytes", CodesOver255(), "demo.zip", {true, KeptOver255(), ""}},
    // A 0x1A followed only by line ends and marks belongs to no entry; any other 0x1A
    // is text, and the entries after it are entries.
    {"a final end-of-file mark is not part of the argument", "demo.zip @d12\x1A", "demo.zip",
     {true, "  @d12", ""}},
    {"a closing run of marks and line ends is not part of the argument",
     "demo.zip @d12\x1A\r\n\x1A\x1A\n", "demo.zip", {true, "  @d12", ""}},
    {"an entry after a mark on a line of its own", "a.zip A\r\n\x1A\r\ndemo.mod Old @d5\r\n",
     "demo.mod", {true, "  @d5", ""}},
    {"an entry right after a mark", "x.zip a\r\n\x1A" "demo.zip @f\r\n", "demo.zip",
     {false, " ", ""}},
    {"an entry after a mark and a line end", "x.zip a\x1A\ndemo.zip @f", "demo.zip",
     {true, "  @f", ""}},
    {"a mark inside the text is a byte of the argument", "demo.zip @d1\x1A" "2 @f\r\n\x1A",
     "demo.zip", {true, "  @d1\x1A" "2 @f", ""}},
    // Lists written by Linux tools: a lone LF ends a line for every reader.
    {"LF-only list", "a.zip x\ndemo.zip y @d3\n", "demo.zip", {true, "  @d3", ""}},
    {"an argument ending at a lone LF ends the line", "demo.zip @d3\nx.zip @f\n", "demo.zip",
     {true, "  @d3", ""}},
    {"CR-only list", "a.zip x\rdemo.zip y @f\r", "demo.zip", {true, "  @f", ""}},
    // "@" at the line end has no letter: the next line's codes are not taken.
    {"an @ at the end of the line", "demo.zip text @\r\nx.zip @d5\r\n", "demo.zip",
     {true, " ", ""}},
    {"empty list", "", "demo.zip", {false, " ", ""}},
};

TEST(LookupEntry, TableOfCases) {
  for (const LookupCase& c : kLookupCases) {
    EXPECT_EQ(LookupIn(c.list, c.name), c.expected) << c.what;
  }
}

// The same answers wherever the buffer boundaries fall: each case behind filler lines
// of every length, read through the smallest buffer.
TEST(LookupEntry, SameAnswerAcrossBufferBoundaries) {
  for (const LookupCase& c : kLookupCases) {
    for (std::size_t filler = 0; filler < 300; filler += 7) {
      const std::string list = "f.zip " + std::string(filler, 'x') + "\r\n" + c.list;
      EXPECT_EQ(LookupIn(list, c.name, desclist::ListReader::kMinBufferSize), c.expected)
          << c.what << " behind " << filler << " filler bytes";
    }
  }
}

TEST(FindOldEntry, ReadsTheDirectorysList) {
  ListDir dir;
  dir.SetList("OTHER.ZIP x\r\nDEMO.ZIP Old text @d12 @f @wxann\r\n");
  ListUpdate update(dir.DosDir(), "demo.zip");
  EXPECT_TRUE(FindOldEntry(update));
  EXPECT_EQ(fileJob.keptCodes, "  @d12 @f");
  EXPECT_EQ(fileJob.uploader, "@wxann");
}

// The file's closing run of marks and line ends is found however long it is, and a
// mark with text after it stays text, as in memory.
TEST(FindOldEntry, FindsTheTextEndOfTheFile) {
  const std::string crlf200 = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\r\n";
    return s;
  }();
  const struct {
    std::string list;
    std::string kept;
  } cases[] = {
      {"demo.zip @d1\x1A" + crlf200, "  @d1"},
      {"demo.zip @d1\x1A" + crlf200 + "\x1A" + crlf200 + crlf200, "  @d1"},
      {"demo.zip @d1\x1A" + crlf200 + "x", "  @d1\x1A"},
      {"x.zip\r\n\x1A" + crlf200 + "demo.zip @d2\r\n\x1A", "  @d2"},
  };
  for (const auto& c : cases) {
    ListDir dir;
    dir.SetList(c.list);
    ListUpdate update(dir.DosDir(), "demo.zip");
    EXPECT_TRUE(FindOldEntry(update)) << c.kept;
    EXPECT_EQ(fileJob.keptCodes.str(), c.kept);
    EXPECT_EQ(LookupIn(c.list, "demo.zip").keptCodes, c.kept);
  }
}

TEST(FindOldEntry, NoListResetsTheCodesOfTheDirectoryBefore) {
  ListDir withList;
  withList.SetList("demo.zip x @d12 @wxann\r\n");
  ListUpdate first(withList.DosDir(), "demo.zip");
  ASSERT_TRUE(FindOldEntry(first));
  ListDir withoutList;
  ListUpdate second(withoutList.DosDir(), "demo.zip");
  EXPECT_FALSE(FindOldEntry(second));
  EXPECT_EQ(fileJob.keptCodes, " ");
  EXPECT_EQ(fileJob.uploader, "");
}

// A list that can be opened but not read: /proc/self/mem refuses a read at offset 0.
TEST(FindOldEntryDeathTest, UnreadableListEndsTheRunWithItsErrorCode) {
  ListDir dir;
  std::filesystem::create_symlink("/proc/self/mem", dir.ListHost());
  ASSERT_TRUE(FileExists(ShortText(dir.Dos() + "descript.ion")));
  ListUpdate update(dir.DosDir(), "demo.zip");
  EXPECT_EXIT(FindOldEntry(update), testing::ExitedWithCode(100), "");
}

}  // namespace
}  // namespace desclist_test
