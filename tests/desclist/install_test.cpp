// The installation: the copy rules' worked results, the entry's pieces, and appending
// to real lists.
#include <filesystem>
#include <string>

#include "desclist/entry_format.h"
#include "env/video.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

using desclist::ApplyCopyRules;

struct CopyCase {
  const char* what;
  std::string source;
  int lineWidth;
  const char* lineBreak;
  std::string expected;
};

const std::string A46(46, 'A');

const CopyCase kCopyCases[] = {
    {"two lines joined", "Cool Utility 2\r\nDoes things\r\n", 46, "@n", "Cool Utility 2@nDoes things"},
    {"a blank line and an indented one", "Line one\r\n\r\n  Indented\r\n", 46, "@n",
     "Line one@n@n\xFF Indented"},
    {"a line of 50 broken after 46", std::string(50, 'A') + "\r\n", 46, "@n", A46 + "@nAAAA"},
    {"exactly 46, then B: two breaks", A46 + "\r\nB", 46, "@n", A46 + "@n@nB"},
    {"the space is the 46th byte", std::string(45, 'A') + " B\r\n", 46, "@n",
     std::string(45, 'A') + " @nB"},
    {"trailing line ends leave no break", "x\r\n\r\n\r\n", 46, "@n", "x@n@n"},
    {"an empty file", "", 46, "@n", ""},
    {"a space first in the text, after a CR and after a forced break",
     " a\r\n b\r\n" + std::string(46, 'c') + " d", 46, "@n",
     "\xFF" "a@n\xFF" "b@n" + std::string(46, 'c') + "@n\xFF" "d"},
    {"LF-only lines keep their breaks", "one\ntwo\n", 46, "@n", "one@ntwo"},
    {"LF-only blank lines and an indented line", "one\n\n\n two\n\n", 46, "@n",
     "one@n@n@n\xFF" "two@n"},
    {"a lone LF after a forced break", A46 + "\nB", 46, "@n", A46 + "@n@nB"},
    // Each line end on its own: CR LF, then a lone LF, a lone CR, a CR and CR LF.
    {"mixed line ends", "a\r\nb\nc\rd\r\r\ne", 46, "@n", "a@nb@nc@nd@n@ne"},
    {"an LF before a CR is two line ends", "a\n\rb", 46, "@n", "a@n@nb"},
    {"an LF after CR LF is a blank line", "a\r\n\nb", 46, "@n", "a@n@nb"},
    {"the text ends before its first 0x1A", "one\r\n\x1Atwo", 46, "@n", "one"},
    {"4DOS values", "Cool Utility 2\r\nDoes things\r\n", 40, "", "Cool Utility 2Does things"},
    {"a line width of 0 breaks only at line ends", std::string(300, 'z') + "\r\ny", 0, "",
     std::string(300, 'z') + "y"},
};

TEST(CopyRules, WorkedResults) {
  for (const CopyCase& c : kCopyCases) {
    EXPECT_EQ(ApplyCopyRules(c.source, c.lineWidth, c.lineBreak), c.expected) << c.what;
  }
}

// A text gives the same entry whether its lines end in CR LF, LF or CR.
TEST(CopyRules, LineEndStylesGiveTheSameBytes) {
  const auto replaced = [](std::string text, const std::string& by) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
      text.replace(at, 2, by);
      at += by.size();
    }
    return text;
  };
  for (const CopyCase& c : kCopyCases) {
    const std::string bare = replaced(c.source, "");
    if (bare == c.source || bare.find_first_of("\r\n") != std::string::npos) continue;  // CR LF texts
    const std::string crLf = ApplyCopyRules(c.source, c.lineWidth, c.lineBreak);
    EXPECT_EQ(ApplyCopyRules(replaced(c.source, "\n"), c.lineWidth, c.lineBreak), crLf) << c.what;
    EXPECT_EQ(ApplyCopyRules(replaced(c.source, "\r"), c.lineWidth, c.lineBreak), crLf) << c.what;
  }
}

TEST(EntryPieces, UploaderLine) {
  EXPECT_EQ(desclist::UploaderLine("@n", "@wxjohn.smith"), "@n-> Uploaded by John Smith <-");
  EXPECT_EQ(desclist::UploaderLine("@n", "@wxjohn"), "@n-> Uploaded by John <-");
  EXPECT_EQ(desclist::UploaderLine("@n", "@w"), "@n-> Uploaded by  <-");
  EXPECT_EQ(desclist::UploaderLine("", "@wxann"), "-> Uploaded by Ann <-");
}

TEST(EntryPieces, CarriedCodesAreCutAt255) {
  EXPECT_EQ(desclist::CarriedCodes(" ", ""), "   ");
  EXPECT_EQ(desclist::CarriedCodes("  @d12 @f", ""), "   @d12 @f ");
  EXPECT_EQ(desclist::CarriedCodes(std::string(255, 'k'), "@wx").size(), 255u);
}

// ---- On real files ------------------------------------------------------------------

TEST(InstallDescription, BbbsEntryWithCarriedCodes) {
  ListDir dir;
  dir.Describe("demo.zip", "New demo\r\nSecond line\r\n");
  fileJob.keptCodes = "  @d12 @f";
  Install(dir.DosDir());
  EXPECT_FALSE(fileJob.installFailed);
  EXPECT_EQ(dir.List(), "demo.zip New demo@nSecond line   @d12 @f \r\n");
  EXPECT_EQ(dir.Attributes("descript.ion"), dos::kAttrHidden);
  EXPECT_FALSE(std::filesystem::exists(dir.WorkHost() / "file_id.diz"));
}

TEST(InstallDescription, UploaderLineWithUl) {
  ListDir dir;
  runOptions.addUploader = true;
  dir.Describe("demo.zip", "Text\r\n");
  fileJob.uploader = "@wxjohn.smith";
  Install(dir.DosDir());
  EXPECT_EQ(dir.List(), "demo.zip Text@n-> Uploaded by John Smith <-   @wxjohn.smith\r\n");
}

TEST(InstallDescription, FourDosModeWritesNoCodes) {
  ListDir dir;
  runOptions.bbbsMode = false;
  fileJob.lineWidth = 40;
  fileJob.lineBreak = "";
  fileJob.keptCodes = "  @d12";
  dir.Describe("demo.zip", "Cool Utility 2\r\nDoes things\r\n");
  Install(dir.DosDir());
  EXPECT_EQ(dir.List(), "demo.zip Cool Utility 2Does things\r\n");
}

TEST(InstallDescription, ProgramsOwnEntryNeedsNoMaterial) {
  ListDir dir;
  fileJob.fileName = "quarvo.exe";
  Install(dir.DosDir());
  EXPECT_EQ(dir.List(), "quarvo.exe Quarvo  v1.02  - File description util!\r\n");
}

TEST(InstallDescription, DizWinsOverSdiAndBothGo) {
  ListDir dir;
  dir.Describe("demo.zip", "from diz\r\n");
  WriteFile(dir.WorkHost() / "desc.sdi", "from sdi\r\n");
  Install(dir.DosDir());
  EXPECT_TRUE(fileJob.dizPresent);
  EXPECT_TRUE(fileJob.sdiPresent);
  EXPECT_EQ(dir.List(), "demo.zip from diz   \r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.WorkHost() / "file_id.diz"));
  EXPECT_FALSE(std::filesystem::exists(dir.WorkHost() / "desc.sdi"));

  fileJob.fileName = "next.zip";
  WriteFile(dir.WorkHost() / "desc.sdi", "only sdi\r\n");
  Install(dir.DosDir());
  EXPECT_FALSE(fileJob.dizPresent);
  EXPECT_EQ(dir.List(), "demo.zip from diz   \r\nnext.zip only sdi   \r\n");
}

TEST(InstallDescription, EveryLineEndStyleKeepsTheBreaks) {
  const std::string entry = "demo.zip Cool Utility 2@nDoes things@n\xFF Indented   \r\n";
  const std::pair<const char*, std::string> sources[] = {
      {"CR LF", "Cool Utility 2\r\nDoes things\r\n  Indented\r\n"},
      {"LF only", "Cool Utility 2\nDoes things\n  Indented\n"},
      {"CR only", "Cool Utility 2\rDoes things\r  Indented\r"},
      {"mixed", "Cool Utility 2\nDoes things\r\n  Indented\r"},
  };
  for (const auto& [style, source] : sources) {
    for (const char* material : {"file_id.diz", "desc.sdi"}) {
      ListDir dir;
      WriteFile(dir.WorkHost() / material, source);
      fileJob.fileName = "demo.zip";
      Install(dir.DosDir());
      EXPECT_EQ(dir.List(), entry) << style << " in " << material;
    }
  }
}

TEST(InstallDescription, NoMaterialWritesNothing) {
  ListDir dir;
  fileJob.fileName = "demo.zip";
  Install(dir.DosDir());
  EXPECT_FALSE(dir.Exists("descript.ion"));
  EXPECT_FALSE(fileJob.installFailed);
}

struct AppendCase {
  const char* what;
  std::string list;
  std::string expected;  // the list after appending "new.zip x   \r\n"
};

TEST(InstallDescription, AppendsAfterTheListsText) {
  const AppendCase cases[] = {
      {"after CR LF", "a.zip a\r\n", "a.zip a\r\nnew.zip x   \r\n"},
      {"in place of a final 0x1A", "a.zip a\r\n\x1A", "a.zip a\r\nnew.zip x   \r\n"},
      {"in place of 0x1A padding", "a.zip a\r\n\x1A\x1A\x1A\x1A", "a.zip a\r\nnew.zip x   \r\n"},
      // The append never glues two entries together.
      {"a last line without a line end gets CR LF", "a.zip a", "a.zip a\r\nnew.zip x   \r\n"},
      {"the same before a cut 0x1A", "a.zip a\x1A", "a.zip a\r\nnew.zip x   \r\n"},
      // The first mark of the text's last 128 bytes goes with the line ends and marks
      // right after it, in place or in the middle of the list; every other byte stays.
      {"in place of a mark and its line ends", "a.zip a\r\n\x1A\r\n\x1A\n", "a.zip a\r\nnew.zip x   \r\n"},
      {"a mark before an entry", "a.zip A\r\n\x1A\r\ndemo.mod Old @d5\r\n",
       "a.zip A\r\ndemo.mod Old @d5\r\nnew.zip x   \r\n"},
      {"a mark inside the last line", "a.zip a\x1A" "b", "a.zip ab\r\nnew.zip x   \r\n"},
      {"a mark before entries and a final one", "a.zip a\r\n\x1A\r\nb.zip b\r\n\x1A",
       "a.zip a\r\nb.zip b\r\nnew.zip x   \r\n"},
      {"only the first mark of the window", "a.zip a\x1A" "b\x1A" "c\r\n",
       "a.zip ab\x1A" "c\r\nnew.zip x   \r\n"},
      {"a mark further back than 128 bytes stays", "a.zip \x1A\r\n" + std::string(130, 'y') + "\r\n",
       "a.zip \x1A\r\n" + std::string(130, 'y') + "\r\nnew.zip x   \r\n"},
      {"a lone LF is a line end", "a.zip a\n", "a.zip a\nnew.zip x   \r\n"},
      {"a lone CR is a line end", "a.zip a\r", "a.zip a\rnew.zip x   \r\n"},
      {"an empty list", "", "new.zip x   \r\n"},
  };
  // As an append, and as the replacement of an old entry at the list's start: the
  // same bytes either way.
  for (const bool replace : {false, true}) {
    for (const AppendCase& c : cases) {
      ListDir dir;
      dir.SetList(replace ? "NEW.ZIP old @d2\r\n" + c.list : c.list);
      WriteFile(dir.Host() / "descript.bak", "older backup");
      dir.Describe("new.zip", "x\r\n");
      {
        ListUpdate update(dir.DosDir(), fileJob.fileName);
        if (replace) update.Remove(RemovalMode::kNoBackup);
        InstallDescription(update);
      }
      const std::string what = std::string(c.what) + (replace ? " (replacement)" : " (append)");
      EXPECT_EQ(dir.List(), c.expected) << what;
      EXPECT_EQ(dir.Attributes("descript.ion"), dos::kAttrHidden) << what;
      EXPECT_FALSE(dir.Exists("newdes.ion")) << what;
      // Only a removal replaces the backup.
      EXPECT_EQ(dir.Exists("descript.bak"), !replace) << what;
    }
  }
}

TEST(InstallDescription, ReplacedEntryMovesToTheEndInOneStep) {
  ListDir dir;
  dir.SetList("a.zip a\r\ndemo.zip old @d7\r\nb.zip b");
  ListUpdate update(dir.DosDir(), "demo.zip");
  ASSERT_TRUE(FindOldEntry(update));
  update.Remove(RemovalMode::kBackup);
  // Until the new entry is in, the list still holds the old one.
  EXPECT_EQ(dir.List(), "a.zip a\r\ndemo.zip old @d7\r\nb.zip b");
  dir.Describe("demo.zip", "new\r\n");
  InstallDescription(update);
  EXPECT_FALSE(fileJob.installFailed);
  EXPECT_EQ(dir.List(), "a.zip a\r\nb.zip b\r\ndemo.zip new   @d7 \r\n");
  EXPECT_EQ(ReadFile(dir.Host() / "descript.bak"), "a.zip a\r\ndemo.zip old @d7\r\nb.zip b");
  EXPECT_EQ(dir.Attributes("descript.ion"), dos::kAttrHidden);
  EXPECT_EQ(dir.Attributes("descript.bak"), dos::kAttrArchive);
  EXPECT_FALSE(dir.ScratchLeft());
}

TEST(InstallDescription, RemovalWithoutMaterialStillRemoves) {
  ListDir dir;
  dir.SetList("a.zip a\r\nsong.mod old\r\n");
  ListUpdate update(dir.DosDir(), "song.mod");
  update.Remove(RemovalMode::kNoBackup);
  fileJob.fileName = "song.mod";
  InstallDescription(update);
  EXPECT_EQ(dir.List(), "a.zip a\r\n");
  EXPECT_FALSE(dir.ScratchLeft());
}

TEST(InstallDescription, ToScreenShowsTheNewEntry) {
  ListDir dir;
  runOptions.toScreen = true;
  WriteFile(dir.Host() / "demo.zip", std::string(2048, 'z'));
  dir.Describe("demo.zip", "Shown\r\n");
  bios::SetVideoMode3();
  Install(dir.DosDir());
  EXPECT_EQ(ScreenRow(1).substr(0, 17), "ZozEZIR (tm) Mode");
  EXPECT_EQ(ScreenRow(5).substr(32, 5), "Shown");
}

}  // namespace
}  // namespace desclist_test
