// Module lines: titles by format, MOD channel tags, short files, and archive order.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "env/console.h"
#include "job/work_dir_files.h"
#include "env/posix/terminal.h"
#include "env/screen.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "sources/sources.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kFF = "\xFF";

std::string Line(const std::string& tag, const std::string& text) {
  return tag + ":" + kFF + text + kFF + "\r\n";
}

// A module image: header bytes, then the title field, then filler up to size.
std::string Image(const std::string& header, const std::string& title, std::size_t size,
                  char filler = 'Z') {
  std::string b = header + title;
  if (b.size() < size) b.append(size - b.size(), filler);
  return b;
}

std::string Padded(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(n, '\0');
  return r;
}

// A MOD of 1100 bytes with a title field, 8 bytes after it, and a tag at 1080.
std::string Mod(const std::string& title20, const std::string& next8, const std::string& tag) {
  std::string b = Padded(title20, 20) + Padded(next8, 8);
  b.resize(1080, 'q');
  b += tag;
  b.resize(1100, 'q');
  return b;
}

struct FormatCase {
  const char* label;
  std::string file;
  std::string ext;
  std::string bytes;
  std::string expected;
};

class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool consoleUp = false;
    if (!consoleUp) {
      con::Init(term::PosixTerminal());
      consoleUp = true;
    }
    runPaths.workDir = work_.dos();
    passWorkDir = PassWorkDir{};  // held anew at its first use
  }
  std::string Diz() { return ReadFile(work_.path() / "file_id.diz"); }

  // Each case describes its module into a fresh file_id.diz and is checked on its line.
  void ExpectEachLine(std::span<const FormatCase> cases) {
    for (const FormatCase& c : cases) {
      SCOPED_TRACE(c.label);
      std::filesystem::remove(work_.path() / "file_id.diz");
      WriteFile(area_.path() / c.file, c.bytes);
      DescribeModule(c.file, area_.dos(), c.ext);
      EXPECT_EQ(Diz(), c.expected);
    }
  }

  TempDir work_;
  TempDir area_;
};

TEST_F(ModulesTest, EachFormatReadsItsTitleBytes) {
  const std::string t32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  const std::string t40 = t32 + "6789abcd";
  const std::string t28 = t32.substr(0, 28);
  const std::string t20 = t32.substr(0, 20);
  const FormatCase cases[] = {
      {"mod four channels", "a.mod", "mod", Mod("Deep", "Bass", "M.K."), Line("mod", "Deep")},
      {"mod 6CHN", "b.mod", "mod", Mod("Deep", "Bass", "6CHN"),
       Line("mod", "DeepBass - 6 channels")},
      {"mod 8CHN", "c.mod", "mod", Mod("Deep", "Bass", "8CHN"),
       Line("mod", "DeepBass - 8 channels")},
      {"mod 8CHN full fields", "d.mod", "mod", Mod(t20, "12345678", "8CHN"),
       Line("mod", t20 + "12345678 - 8 channels")},
      {"xm", "e.xm", "xm", Image("Extended Module: ", t20, 100), Line(" xm", t20)},
      {"mtm", "f.mtm", "mtm", Image("MTM\x10", t20, 100), Line("mtm", t20)},
      {"ult", "g.ult", "ult", Image("MAS_UTrack_V004", t32, 100), Line("ult", t32)},
      {"far", "h.far", "far", Image("FAR\xFE", t40, 100), Line("far", t40)},
      {"s3m", "i.s3m", "s3m", Image("", t28, 100), Line("s3m", t28)},
      {"stm", "j.stm", "stm", Image("", t20, 100), Line("stm", t20)},
      {"669", "k.669", "669", Image("if", t20, 100), Line("669", t20)},
  };
  ExpectEachLine(cases);
}

TEST_F(ModulesTest, ZeroBytesAreDroppedWhereverTheyStand) {
  const FormatCase cases[] = {
      {"inner zeros", "a.s3m", "s3m", Image(Padded(std::string("AB\0CD", 5), 28), "", 100),
       Line("s3m", "ABCD")},
      {"leading zeros", "b.stm", "stm", Image(std::string("\0\0Hi", 4) + Padded("", 16), "", 100),
       Line("stm", "Hi")},
      {"zeros in the MOD extra bytes", "c.mod", "mod",
       Mod("Deep", std::string("B\0a\0ss", 6), "6CHN"), Line("mod", "DeepBass - 6 channels")},
      {"all zeros", "d.669", "669", Image("if", Padded("", 20), 100), Line("669", "")},
  };
  ExpectEachLine(cases);
}

TEST_F(ModulesTest, ShortOrMissingFileGivesWhatCouldBeRead) {
  const FormatCase cases[] = {
      {"mod shorter than its title", "a.mod", "mod", "Shor", Line("mod", "Shor")},
      {"mod without a tag: no channel text", "b.mod", "mod", Padded("Deep", 20) + "Bass",
       Line("mod", "Deep")},
      {"xm ending inside its title", "c.xm", "xm", "Extended Module: Tit", Line(" xm", "Tit")},
      {"far ending inside its signature", "d.far", "far", "FA", Line("far", "")},
  };
  ExpectEachLine(cases);
  std::filesystem::remove(work_.path() / "file_id.diz");
  DescribeModule("missing.mod", area_.dos(), "mod");
  EXPECT_EQ(Diz(), Line("mod", ""));
}

TEST_F(ModulesTest, LinesAreAppendedAndAnEndOfFileMarkIsCut) {
  WriteFile(work_.path() / "file_id.diz", "First line\r\n\x1A");
  WriteFile(area_.path() / "a.stm", Image("Song", Padded("", 16), 100));
  DescribeModule("a.stm", area_.dos(), "stm");
  DescribeModule("a.stm", area_.dos(), "stm");
  EXPECT_EQ(Diz(), "First line\r\n" + Line("stm", "Song") + Line("stm", "Song"));
}

TEST_F(ModulesTest, EchoStandsAtColumn33InGreenThenLightGrey) {
  WriteFile(area_.path() / "a.stm", Image("Song", Padded("", 16), 100));
  con::WriteLn();
  con::Write(std::string_view("Processing A.STM  "));
  const int row = con::WhereY();
  DescribeModule("a.stm", area_.dos(), "stm");
  EXPECT_EQ(con::WhereY(), row + 1 > 25 ? 25 : row + 1);
  EXPECT_EQ(con::WhereX(), 1);
  EXPECT_EQ(con::TextAttr() & 0x0F, 7);
  // The echoed row is the one above the cursor now.
  const int echoRow = con::WhereY() - 2;
  const auto& screen = bios::Screen();
  const std::string expected = "stm:" + kFF + "Song" + kFF;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bios::Cell& cell = screen[echoRow * bios::kColumns + 32 + static_cast<int>(i)];
    EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(expected[i])) << i;
    EXPECT_EQ(cell.attr & 0x0F, 2) << i;
  }
  EXPECT_EQ(screen[echoRow * bios::kColumns + 31].ch, ' ');
}

TEST_F(ModulesTest, ArchiveModulesComeInMaskOrderAndAreDeleted) {
  WriteFile(work_.path() / "B.MOD", Mod("Second", "", "M.K."));
  WriteFile(work_.path() / "A.MOD", Mod("First", "", "M.K."));
  WriteFile(work_.path() / "TUNE.S3M", Image(Padded("Scream", 28), "", 100));
  WriteFile(work_.path() / "SONG.XM", Image("Extended Module: ", Padded("Ext", 20), 100));
  WriteFile(work_.path() / "NOTE.TXT", "not a module");
  fileJob.unpackerRan = true;
  fileJob.modulesExtracted = true;
  DescribeArchiveModules();

  const std::string diz = Diz();
  const std::string mods1 = Line("mod", "First") + Line("mod", "Second");
  const std::string mods2 = Line("mod", "Second") + Line("mod", "First");
  const std::string rest = Line("s3m", "Scream") + Line(" xm", "Ext");
  EXPECT_TRUE(diz == mods1 + rest || diz == mods2 + rest) << diz;
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(work_.path()))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"NOTE.TXT", "file_id.diz"}));
}

TEST_F(ModulesTest, ArchiveModulesNeedASuccessfulModuleCall) {
  WriteFile(work_.path() / "A.MOD", Mod("First", "", "M.K."));
  for (auto [ran, extracted] : {std::pair{true, false}, std::pair{false, true}}) {
    fileJob.unpackerRan = ran;
    fileJob.modulesExtracted = extracted;
    DescribeArchiveModules();
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "file_id.diz"));
    EXPECT_TRUE(std::filesystem::exists(work_.path() / "A.MOD"));
  }
}

}  // namespace
