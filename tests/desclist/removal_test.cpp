// The removal: which bytes are kept, and descript.bak under both modes.
#include <filesystem>
#include <string>

#include "env/console.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

struct RemovalCase {
  const char* what;
  std::string list;
  std::string name;
  std::string expected;
};

const RemovalCase kRemovalCases[] = {
    {"the first line", "demo.zip a\r\nother.zip b\r\n", "demo.zip", "other.zip b\r\n"},
    {"every entry of the file, any case", "demo.zip a\r\nx.zip y\r\nDEMO.ZIP b\r\n", "demo.zip",
     "x.zip y\r\n"},
    {"readme only, not readme.txt", "readme.txt t\r\nreadme r\r\n", "readme", "readme.txt t\r\n"},
    {"kept lines keep their case", "OTHER.ZIP Text\r\ndemo.zip a\r\n", "demo.zip", "OTHER.ZIP Text\r\n"},
    {"only the file's entry", "demo.zip a\r\n", "demo.zip", ""},
    {"the last line is the entry", "x.zip y\r\ndemo.zip a\r\n", "demo.zip", "x.zip y\r\n"},
    {"the last line is the entry without a line end", "x.zip y\r\ndemo.zip a", "demo.zip",
     "x.zip y\r\n"},
    {"another file's last line without a line end", "demo.zip a\r\nx.zip y", "demo.zip", "x.zip y"},
    // A list ending in 0x1A loses the mark; lines after a mark are lines.
    {"a final 0x1A is not copied", "x.zip y\r\ndemo.zip a\r\n\x1A", "demo.zip", "x.zip y\r\n"},
    {"0x1A padding is not copied", "x.zip y\r\n\x1A\x1A\x1A", "demo.zip", "x.zip y\r\n"},
    {"a closing run of marks and line ends is not copied", "x.zip y\r\n\x1A\r\n\x1A\n",
     "demo.zip", "x.zip y\r\n"},
    {"the file's entry after a mark goes, the mark's line stays",
     "a.zip A\r\n\x1A\r\ndemo.mod Old @d5\r\nb.zip B\r\n", "demo.mod", "a.zip A\r\n\x1A\r\nb.zip B\r\n"},
    {"other entries after a mark are copied as they are", "a.zip A\r\n\x1A\r\nb.zip B\r\n\x1A",
     "demo.mod", "a.zip A\r\n\x1A\r\nb.zip B\r\n"},
    {"blank lines and a line of only the name", "\r\n\r\ndemo.zip\r\n\r\n", "demo.zip",
     "\r\n\r\n\r\n"},
    {"a hard-space separator", "demo.zip\xFFtext\r\nx.zip y\r\n", "demo.zip", "x.zip y\r\n"},
    {"a lone CR ends the dropped line", "demo.zip a\r\r\nx.zip\r", "demo.zip", "\r\nx.zip\r"},
    // Lists written by Linux tools: the file's line goes, not the whole list.
    {"LF-only list, file first", "demo.zip a\nx.zip y\nz.zip z\n", "demo.zip", "x.zip y\nz.zip z\n"},
    {"LF-only list, file in the middle", "x.zip y\ndemo.zip a\nz.zip z", "demo.zip",
     "x.zip y\nz.zip z"},
    {"mixed line ends stay as they are", "x.zip y\rdemo.zip a\nz.zip z\r\n", "demo.zip",
     "x.zip y\rz.zip z\r\n"},
    {"no entry of the file: every byte kept", "x.zip y\r\n\xFF\x01z", "demo.zip", "x.zip y\r\n\xFF\x01z"},
    {"an empty list", "", "demo.zip", ""},
};

TEST(CopyWithoutEntries, TableOfCases) {
  for (const RemovalCase& c : kRemovalCases) {
    EXPECT_EQ(RemoveIn(c.list, c.name), c.expected) << c.what;
  }
}

TEST(CopyWithoutEntries, SameResultAcrossBufferBoundaries) {
  for (const RemovalCase& c : kRemovalCases) {
    for (std::size_t filler = 0; filler < 600; filler += 11) {
      const std::string head = "f.zip " + std::string(filler, 'x') + "\r\n";
      EXPECT_EQ(RemoveIn(head + c.list, c.name, desclist::ListReader::kMinBufferSize), head + c.expected)
          << c.what << " behind " << filler << " filler bytes";
    }
  }
}

// A 0x1A with text after it is an ordinary byte of a line.
TEST(CopyWithoutEntries, EarlyEofMarkIsKept) {
  const std::string list = "x.zip \x1A\r\n" + std::string(200, 'y') + "\r\n";
  EXPECT_EQ(RemoveIn(list, "demo.zip"), list);
}

// ---- On real files ------------------------------------------------------------------

TEST(Removal, BackupHoldsThePreviousListArchiveOnly) {
  ListDir dir;
  dir.SetList("a.zip a\r\ndemo.zip d\r\n");
  dos::SetAttributes(ShortText(dir.Dos() + "descript.ion"), dos::kAttrHidden);
  WriteFile(dir.Host() / "descript.bak", "older backup");
  // A removal that no entry followed stands once the update is committed.
  {
    ListUpdate update(dir.DosDir(), "demo.zip");
    update.Remove(RemovalMode::kBackup);
    EXPECT_TRUE(update.Commit());
  }
  EXPECT_EQ(dir.List(), "a.zip a\r\n");
  EXPECT_EQ(ReadFile(dir.Host() / "descript.bak"), "a.zip a\r\ndemo.zip d\r\n");
  EXPECT_EQ(dir.Attributes("descript.bak"), dos::kAttrArchive);
  // The rewritten list has a new file's attributes until an installation.
  EXPECT_EQ(dir.Attributes("descript.ion") & dos::kAttrHidden, 0);
  EXPECT_FALSE(dir.ScratchLeft());
}

// An update let go without a commit changes nothing: its destructor never installs.
TEST(Removal, AnUpdateLetGoWithoutACommitChangesNothing) {
  ListDir dir;
  const std::string list = "a.zip a\r\ndemo.zip d\r\n";
  dir.SetList(list);
  {
    ListUpdate update(dir.DosDir(), "demo.zip");
    update.Remove(RemovalMode::kBackup);
  }
  {
    ListUpdate update(dir.DosDir(), "demo.zip");
    update.Remove(RemovalMode::kBackup);
    update.Abandon();
  }
  EXPECT_EQ(dir.List(), list);
  EXPECT_FALSE(dir.Exists("descript.bak"));
  EXPECT_FALSE(dir.ScratchLeft());
}

TEST(Removal, NoBackupLeavesNoBackupNotEvenAnOlderOne) {
  ListDir dir;
  dir.SetList("a.zip a\r\ndemo.zip d\r\n");
  WriteFile(dir.Host() / "descript.bak", "older backup");
  {
    ListUpdate update(dir.DosDir(), "demo.zip");
    update.Remove(RemovalMode::kNoBackup);
    EXPECT_TRUE(update.Commit());
  }
  EXPECT_EQ(dir.List(), "a.zip a\r\n");
  EXPECT_FALSE(dir.Exists("descript.bak"));
  EXPECT_FALSE(dir.ScratchLeft());
}

TEST(Removal, EachRemovalReplacesTheBackup) {
  ListDir dir;
  dir.SetList("a.zip a\r\nb.zip b\r\nc.zip c\r\n");
  for (const char* name : {"a.zip", "b.zip"}) {
    fileJob.fileName = name;
    ListUpdate update(dir.DosDir(), name);
    ASSERT_TRUE(FindOldEntry(update));
    update.Remove(RemovalMode::kBackup);
    dir.Describe(name, "new\r\n");
    InstallDescription(update);
  }
  EXPECT_EQ(dir.List(), "c.zip c\r\na.zip new   \r\nb.zip new   \r\n");
  EXPECT_EQ(ReadFile(dir.Host() / "descript.bak"), "b.zip b\r\nc.zip c\r\na.zip new   \r\n");
}

// A run that ends between a removal and its installation (a break while the module's
// description is made, say) ends with the removal done: no scratch file is left behind.
TEST(RemovalDeathTest, RunEndingBeforeTheInstallationCompletesTheRemoval) {
  for (const RemovalMode mode : {RemovalMode::kBackup, RemovalMode::kNoBackup}) {
    ListDir dir;
    dir.SetList("a.zip a\r\nsong.mod old\r\n");
    EXPECT_EXIT(
        {
          ListUpdate::CompleteRemovalsAtExit();  // as the program's start-up does
          ListUpdate update(dir.DosDir(), "song.mod");
          update.Remove(mode);
          con::Exit(255);
        },
        testing::ExitedWithCode(255), "");
    EXPECT_EQ(dir.List(), "a.zip a\r\n");
    EXPECT_FALSE(dir.ScratchLeft());
    EXPECT_EQ(dir.Exists("descript.bak"), mode == RemovalMode::kBackup);
  }
}

TEST(Removal, NoListIsNothingToRemove) {
  ListDir dir;
  {
    ListUpdate update(dir.DosDir(), "demo.zip");
    update.Remove(RemovalMode::kBackup);
    EXPECT_TRUE(update.Commit());
  }
  EXPECT_FALSE(dir.Exists("descript.ion"));
  EXPECT_FALSE(dir.Exists("descript.bak"));
  EXPECT_FALSE(dir.ScratchLeft());
}

}  // namespace
}  // namespace desclist_test
