// Text that comes from files on the screen: module titles and description lines holding
// control bytes show them as glyphs, in the plain transcript and in a terminal, while the
// list keeps the bytes as the copy made them.
#include "tests/pipeline/fixtures.h"
#include "tests/support/pty_screen.h"

namespace pipeline_test {
namespace {

// A title that, read as console output, would write over its own progress line.
const std::string kEvilTitle = "\rProcessing EVIL.FAR  File too small...";
const std::string kBackTitle = "Back\b\b\b\bX\a\tY";

// The transcript's view of file bytes: code page 437 glyphs for the control bytes used
// here and the no-break space for the hard space.
std::string Glyphs(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    switch (c) {
      case '\r': out += "\u266A"; break;
      case '\b': out += "\u25D8"; break;
      case '\a': out += "\u2022"; break;
      case '\t': out += "\u25CB"; break;
      case '\x1b': out += "\u2190"; break;
      case '\xFF': out += kNbsp; break;
      default: out += c;
    }
  }
  return out;
}

// The echo after "Processing NAME  ": padding to column 33, then the module line.
std::string Echo(const std::string& upperName, const std::string& moduleLine) {
  const std::size_t head = std::string("Processing ").size() + upperName.size() + 2;
  return std::string(32 - head, ' ') + Glyphs(moduleLine);
}

class FileTextTest : public AreaTest {
 protected:
  void PutModules() {
    Put("EVIL.FAR", FarImage(kEvilTitle));
    Put("BACK.MOD", ModImage(kBackTitle, "M.K."));
  }
};

// Lines of the transcript that begin with `prefix`, from column 33 on.
std::vector<std::string> DescriptionColumns(const std::string& out, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& line : Lines(out)) {
    if (line.rfind(prefix, 0) == 0 && line.size() > 32) found.push_back(line.substr(32));
  }
  return found;
}

TEST_F(FileTextTest, TitlesAndDescriptionLinesShowControlBytesAsGlyphs) {
  PutModules();
  const RunResult r = Run({"*.*", "/T"});
  ASSERT_EQ(r.exitCode, 0) << r.out;

  // The echo stays right of its own progress line.
  EXPECT_EQ(LineOf(r.out, "BACK.MOD"), Echo("BACK.MOD", ModuleText("mod", kBackTitle))) << r.out;
  EXPECT_EQ(LineOf(r.out, "EVIL.FAR"), Echo("EVIL.FAR", ModuleText("far", kEvilTitle))) << r.out;

  // The list as the copy makes it: the CR became a line join, the rest stayed bytes.
  const std::string evilEntry = "far:" + kFF + "@n" + kEvilTitle.substr(1) + kFF;
  EXPECT_EQ(List(), "back.mod " + ModuleText("mod", kBackTitle) + "   \r\n" + "evil.far " +
                        evilEntry + "   \r\n");

  // The /T preview shows the installed lines with the same glyphs.
  EXPECT_EQ(DescriptionColumns(r.out, " back.mod "),
            std::vector<std::string>{Glyphs(ModuleText("mod", kBackTitle))});
  EXPECT_EQ(DescriptionColumns(r.out, " evil.far "), std::vector<std::string>{"far:" + kNbsp});
  EXPECT_TRUE(HasRow(r.out, std::string(32, ' ') + kEvilTitle.substr(1) + kNbsp)) << r.out;
}

// The same run in a terminal: the glyphs on its screen, and no control byte of a file
// reaches it raw (no bell rings, nothing steps back).
TEST_F(FileTextTest, ATerminalGetsNoRawControlBytesFromFiles) {
  PutModules();
  testing_support::PtyScreen::Options o;
  o.cwd = area_.path();
  o.env = {"-COMSPEC"};
  testing_support::PtyScreen pty(testing_support::BinPath("quarvo"), {"*.*", "/T"}, o);
  ASSERT_EQ(pty.WaitExit(), 0);
  const auto& s = pty.screen();
  const auto echoRow = [&](const std::string& upperName, const std::string& title) {
    for (int row = 0; row < s.rows(); ++row) {
      const std::string text = s.Row(row);
      if (text.rfind("Processing " + upperName + "  ", 0) == 0) return text.find(Glyphs(title)) != std::string::npos;
    }
    return false;
  };
  EXPECT_TRUE(echoRow("BACK.MOD", kBackTitle)) << s.Text();
  EXPECT_TRUE(echoRow("EVIL.FAR", kEvilTitle)) << s.Text();
  EXPECT_EQ(s.Bells(), 0);
  EXPECT_EQ(pty.Output().find('\a'), std::string::npos);
  EXPECT_EQ(pty.Output().find('\b'), std::string::npos);
  EXPECT_EQ(pty.Output().find('\t'), std::string::npos);
}

}  // namespace
}  // namespace pipeline_test
