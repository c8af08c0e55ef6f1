// End to end: the old-description policy with answers on standard input, ZozEZIR mode,
// the preview after installation, and writing a new description in the editor.
#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const std::string kInstalled = "Description successfully installed!";
const std::string kNoMaterial = "No description-material found!";
const std::string kOldUsed = "Old description used";
const std::string kAsk = "Use old description? (Y/n) ";
const std::string kMakeNew = "Do you want to make a new FILE_ID.DIZ? (Y/n) ";
const std::string kSimHead = "ZozEZIR (tm) Mode";

class PolicyTest : public AreaTest {
 protected:
  void SetUp() override {
    PutArchive(Format::kZip, "DEMO.ZIP", {{"FILE_ID.DIZ", Crlf({"New text"})}, Payload(50)});
  }
  const std::string old_ = "demo.zip Old text @d12 @f\r\nother.zip Other\r\n";
  const std::string replaced_ = "other.zip Other\r\ndemo.zip New text   @d12 @f \r\n";
};

TEST_F(PolicyTest, KeepReplaceOrAskWithAnswersOnStandardInput) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    std::string askedRow;  // the row of the question with the answer, empty when none is asked
    std::string line;      // the rest of the file's line, or the row after the answer
    bool replaced;
  };
  // An answer from standard input is a line; its first character decides, and it shows
  // after the question.
  const std::string asked = "Use old description? (Y/n)";
  const Case cases[] = {
      {{}, "", "", kOldUsed, false},
      {{"/O:N"}, "", "", kOldUsed, false},
      {{"/O:Y"}, "", "", kInstalled, true},
      {{"/o:y", "/O:N"}, "", "", kOldUsed, false},
      {{"/O:A"}, "\r", asked, kOldUsed, false},
      {{"/O:A"}, "", asked, kOldUsed, false},
      {{"/O:A"}, "y", kAsk + "y", kOldUsed, false},
      {{"/O:A"}, "x", kAsk + "x", kOldUsed, false},
      {{"/O:A"}, "n", kAsk + "n", kInstalled, true},
      {{"/O:A"}, "N\n", kAsk + "N", kInstalled, true},
      {{"/O:A"}, "no thanks\r\n", kAsk + "no thanks", kInstalled, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " keys " + testing::PrintToString(c.keys));
    PutList(old_);
    std::vector<std::string> args = {"DEMO.ZIP"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args, c.keys);
    EXPECT_EQ(r.exitCode, 0);
    if (c.askedRow.empty()) {
      EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), c.line) << r.out;
      EXPECT_EQ(r.out.find(kAsk), std::string::npos);
    } else {
      // The old entry is shown as a board lists it, then the question.
      EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kSimHead) << r.out;
      const std::vector<std::string> rows = Lines(r.out);
      const auto at = std::find(rows.begin(), rows.end(), c.askedRow);
      ASSERT_NE(at, rows.end()) << r.out;
      ASSERT_NE(at + 1, rows.end()) << r.out;
      EXPECT_EQ(*(at + 1), c.line) << r.out;
    }
    EXPECT_EQ(List(), c.replaced ? replaced_ : old_);
    EXPECT_EQ(Extra({"DEMO.ZIP", "descript.ion"}), std::set<std::string>{});
  }
}

TEST_F(PolicyTest, BackupOnlyWithMbAndTheUploaderLineWithUl) {
  const std::string old = "demo.zip Old text @wxjohn.smith @d3\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string list;
    bool backup;
  };
  const Case cases[] = {
      {{"/O:Y"}, "demo.zip New text   @d3 @wxjohn.smith\r\n", false},
      {{"/O:Y", "/MB"}, "demo.zip New text   @d3 @wxjohn.smith\r\n", true},
      {{"/O:Y", "/UL"},
       "demo.zip New text@n-> Uploaded by John Smith <-   @d3 @wxjohn.smith\r\n", false},
      // The 4DOS form carries no codes.
      {{"/O:Y", "/4"}, "demo.zip New text\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove(At("descript.bak"));
    PutList(old);
    std::vector<std::string> args = {"DEMO.ZIP"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kInstalled) << r.out;
    EXPECT_EQ(List(), c.list);
    if (c.backup) {
      EXPECT_EQ(ReadFile(At("descript.bak")), old);
      EXPECT_EQ(Extra({"DEMO.ZIP", "descript.ion"}), std::set<std::string>{"descript.bak"});
    } else {
      EXPECT_EQ(Extra({"DEMO.ZIP", "descript.ion"}), std::set<std::string>{});
    }
  }
}

TEST_F(PolicyTest, AFileAfterAnotherCarriesNoneOfItsCodes) {
  PutArchive(Format::kArj, "FRESH.ARJ", {{"FILE_ID.DIZ", Crlf({"Fresh"})}, Payload(51)});
  PutList("demo.zip Old text @d12 @wxjane\r\n");
  const RunResult r = Run({"*.*", "/O:Y"});
  EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kInstalled);
  EXPECT_EQ(LineOf(r.out, "FRESH.ARJ"), kInstalled);
  const std::string list = List();
  EXPECT_NE(list.find("demo.zip New text   @d12 @wxjane\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("fresh.arj Fresh   \r\n"), std::string::npos) << list;
}

// A host name holding 0xFF, which ends the name field of a list line, could never be
// found in the list again: such a file is not listed, so no run adds an entry for it.
TEST_F(PolicyTest, AHostNameWithByteFfIsNotListed) {
  fs::copy_file(At("DEMO.ZIP"), At("a\xFF" "b.zip"));
  PutList(old_);
  for (int run = 0; run < 2; ++run) {
    const RunResult r = Run({"*.*", "/O:Y"});
    EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kInstalled) << r.out;
    EXPECT_EQ(r.out.find("Processing A"), std::string::npos) << r.out;
  }
  EXPECT_EQ(List(), replaced_);
}

// ZozEZIR mode: each combination of policy, /T and the line settings it installs with.
TEST_F(PolicyTest, ZozEzirModeShowsKeepsOrInstalls) {
  PutArchive(Format::kLzh, "NEW.LZH", {{"FILE_ID.DIZ", Crlf({"Line one", "Line two"})}, Payload(52)});
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string keys;
    bool shownWithEntry;
    bool notFoundMessage;
    std::string list;
  };
  const std::string oldOnly = "demo.zip Old text @d12 @f\r\n";
  const Case cases[] = {
      // Shown only, nothing installed.
      {{"/SIM", "/O:Y"}, "DEMO.ZIP", "\n", true, false, oldOnly},
      {{"/SIM", "/O:A"}, "DEMO.ZIP", "\n", true, false, oldOnly},
      {{"/SIM", "/O:Y"}, "NEW.LZH", "\n", false, true, oldOnly},
      // Shown and kept; a file without an entry is installed with the mode's settings.
      {{"/SIM"}, "DEMO.ZIP", "\n", true, false, oldOnly},
      {{"/SIM"}, "NEW.LZH", "", false, false, oldOnly + "new.lzh Line one@nLine two   \r\n"},
      {{"/SIM", "/4"}, "NEW.LZH", "", false, false, oldOnly + "new.lzh Line oneLine two\r\n"},
      // Shown, then installed with the board's line settings.
      {{"/SIM", "/T", "/O:Y"}, "NEW.LZH", "\n", false, true,
       oldOnly + "new.lzh Line one@nLine two   \r\n"},
      {{"/SIM", "/T", "/O:Y"}, "DEMO.ZIP", "\n", true, false,
       "demo.zip New text   @d12 @f \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.file);
    PutList(oldOnly);
    std::vector<std::string> args = {c.file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args, c.keys);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find(kOldUsed), std::string::npos) << r.out;
    EXPECT_EQ(LineOf(r.out, c.file) == kSimHead, c.shownWithEntry) << r.out;
    EXPECT_EQ(LineOf(r.out, c.file) == "No old description found...", c.notFoundMessage) << r.out;
    EXPECT_EQ(HasRow(r.out, "Press <enter>"), c.shownWithEntry || c.notFoundMessage) << r.out;
    EXPECT_EQ(List(), c.list);
  }
}

TEST_F(PolicyTest, PreviewFollowsTheInstallationWithT) {
  const RunResult r = Run({"DEMO.ZIP", "/T"});
  const auto rows = Rows(r.out);
  EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kSimHead) << r.out;
  auto heading = std::find(rows.begin(), rows.end(), " File name     Date    kB  Dlds File description");
  ASSERT_NE(heading, rows.end()) << r.out;
  // The entry's row, with the outcome right after its description.
  auto entry = std::find_if(heading, rows.end(), [](const std::string& row) {
    return row.rfind(" demo.zip", 0) == 0;
  });
  ASSERT_NE(entry, rows.end()) << r.out;
  // The preview shows the entry's bytes as they stand, the spaces before its codes too.
  EXPECT_EQ(entry->substr(32), "New text   " + kInstalled) << *entry;
  EXPECT_EQ(List(), "demo.zip New text   \r\n");
}

// With /E an archive that gives nothing may get a description written in the editor.
TEST_F(PolicyTest, ANewDescriptionWrittenInTheEditorIsInstalled) {
  PutArchive(Format::kZip, "EMPTY.ZIP", {Payload(53)});
  struct Case {
    std::string keys;
    bool oldEntry;
    std::string answer;  // as the question's row shows it
    std::string line;    // the row after the answer
    std::string list;
  };
  const std::string old = "empty.zip Old text @d5\r\n";
  // The answer is a line; the editor's keys that follow it are bytes.
  const Case cases[] = {
      {"n", false, " n", kNoMaterial, ""},
      {"N", true, " N", kNoMaterial, old},
      {"y\n\x11", true, " y", kNoMaterial, old},  // left without saving (Ctrl-Q)
      {"y\nFresh text\x1a", false, " y", kInstalled, "empty.zip Fresh text   \r\n"},
      {"\rFresh text\x1a", true, "", kInstalled, "empty.zip Fresh text   @d5 \r\n"},
  };
  const std::string question = kMakeNew.substr(0, kMakeNew.size() - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    fs::remove(At("descript.ion"));
    if (c.oldEntry) PutList(old);
    const RunResult r = Run({"EMPTY.ZIP", "/E", "/O:Y"}, c.keys);
    EXPECT_EQ(r.exitCode, 0);
    const std::string asked = LineOf(r.out, "EMPTY.ZIP");
    EXPECT_EQ(asked, question + c.answer) << r.out;
    const std::vector<std::string> rows = Lines(r.out);
    const auto at = std::find(rows.begin(), rows.end(), "Processing EMPTY.ZIP  " + asked);
    ASSERT_TRUE(at != rows.end() && at + 1 != rows.end()) << r.out;
    EXPECT_EQ(*(at + 1), c.line) << r.out;
    EXPECT_EQ(List(), c.list);
    EXPECT_EQ(Extra({"DEMO.ZIP", "EMPTY.ZIP", "descript.ion"}), std::set<std::string>{});
  }
}

TEST_F(PolicyTest, TheEditorOpensOnExtractedMaterial) {
  const RunResult r = Run({"DEMO.ZIP", "/E"}, "Brand \x1a");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(List(), "demo.zip Brand New text   \r\n");
  EXPECT_EQ(r.out.find(kMakeNew), std::string::npos);
}

}  // namespace
}  // namespace pipeline_test
