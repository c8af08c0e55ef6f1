// What a script that runs the program sees: the exit code, the summary line on standard
// error, and the /REPORT: file of JSON lines.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/pipeline/fixtures.h"
#include "tests/support/pty_screen.h"

namespace pipeline_test {
namespace {

using Json = nlohmann::json;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class ScriptingTest : public AreaTest {
 public:
  // For the table's set-up steps.
  using AreaTest::At;
  using AreaTest::Put;
  using AreaTest::PutArchive;
  using AreaTest::PutList;
  void PutDescribed(const std::string& name, const std::string& text, unsigned seed) {
    PutArchive(Format::kZip, name, {{"FILE_ID.DIZ", Crlf({text})}, Payload(seed)});
  }
  void ClearArea() {
    for (const auto& e : fs::directory_iterator(area_.path())) fs::remove_all(e.path());
  }
  // The report's lines, each parsed by a JSON reader.
  std::vector<Json> Report(const std::string& name = "report.jso") const {
    std::vector<Json> lines;
    for (const std::string& line : Lines(ReadFile(At(name)))) {
      lines.push_back(Json::parse(line));  // throws, failing the test, on a line that is no JSON
    }
    return lines;
  }
};

const std::string kNotInstalledList = "Description not installed: could not write descript.ion (error 5)";

// 0 for every outcome that is no error, "no material" and "not supported" among them;
// 75 once a description could not be installed because of an error.
TEST_F(ScriptingTest, ExitCodeSaysWhetherEveryDescriptionThatWasThereGotIn) {
  struct Case {
    const char* what;
    std::function<void(ScriptingTest&)> make;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string line;  // the line of DEMO.ZIP
    int exitCode;
    std::string late = "";  // the line the batch's commit gives DEMO.ZIP, if any
  };
  const auto demo = [](ScriptingTest& t) { t.PutDescribed("DEMO.ZIP", "Demo", 1); };
  const Case cases[] = {
      {"described", demo, {"*.zip"}, {}, "Description successfully installed!", 0},
      {"no material",
       [](ScriptingTest& t) { t.PutArchive(Format::kZip, "DEMO.ZIP", {Payload(2)}); },
       {"*.zip"}, {}, "No description-material found!", 0},
      {"not supported", [](ScriptingTest& t) { t.Put("DEMO.ZIP", Filler(2000)); }, {"*.zip"}, {},
       "Quarvo v1.02 does not currently support this filetype", 0},
      {"too small", [](ScriptingTest& t) { t.Put("DEMO.ZIP", "tiny"); }, {"*.zip"}, {},
       "File too small...", 0},
      {"nothing matched", demo, {"none*.zip"}, {}, "<absent>", 0},
      {"old entry kept",
       [](ScriptingTest& t) {
         t.PutDescribed("DEMO.ZIP", "Demo", 1);
         t.PutList("demo.zip Old\r\n");
       },
       {"*.zip"}, {}, "Old description used", 0},
      {"read-only list",
       [](ScriptingTest& t) {
         t.PutDescribed("DEMO.ZIP", "Demo", 1);
         t.PutList("other.zip Other\r\n");
         ::chmod(t.At("descript.ion").c_str(), 0444);
       },
       {"*.zip"}, {}, "Description successfully installed!", 75, "DEMO.ZIP  " + kNotInstalledList},
      {"a directory in the list's place",
       [](ScriptingTest& t) {
         t.PutDescribed("DEMO.ZIP", "Demo", 1);
         fs::create_directory(t.At("descript.ion"));
       },
       {"*.zip"}, {}, kNotInstalledList, 75},
      {"no unpacker", demo, {"*.zip"}, {"COMSPEC=/nonexistent/command.com"},
       "Could not execute unpacker...No description-material found!", 75},
      // One failure among good files is enough.
      {"one of two",
       [](ScriptingTest& t) {
         t.PutDescribed("DEMO.ZIP", "Demo", 1);
         t.PutDescribed("GOOD.ZIP", "Good", 2);
         t.PutList("good.zip Good\r\n");
         ::chmod(t.At("descript.ion").c_str(), 0444);
       },
       {"*.zip", "/O:Y"}, {}, "Description successfully installed!", 75, "DEMO.ZIP  " + kNotInstalledList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearArea();
    c.make(*this);
    std::vector<std::string> env = c.env;
    const RunResult r = env.empty() ? Run(c.args)
                                    : testing_support::RunQuarvo(c.args, area_.path(), "", env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), c.line) << r.out;
    if (!c.late.empty()) {
      EXPECT_TRUE(HasRow(r.out, c.late)) << r.out;
    }
  }
}

// The usage and a Linux user's --help are no failure either.
TEST_F(ScriptingTest, UsageAndHelpEndWithZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/O:Y"}, {"--help"}, {"/srv/files/*.zip"}}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.err.find("quarvo: 1 file"), std::string::npos) << r.err;
  }
}

// One line at the end of standard error counts what became of each file.
TEST_F(ScriptingTest, SummaryCountsEachOutcome) {
  PutDescribed("A.ZIP", "New", 1);
  PutDescribed("B.ZIP", "Kept", 2);
  PutArchive(Format::kZip, "C.ZIP", {Payload(3)});
  PutDescribed("D.ZIP", "Also new", 4);
  Put("E.ZIP", Filler(3000, 5));
  Put("F.ZIP", "small");
  PutList("b.zip Old entry\r\n");
  RunResult r = Run({"*.zip"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(EndsWith(r.err, "quarvo: 6 files: 2 described, 1 old entry kept, 1 without description "
                              "material, 1 not supported, 1 too small\n"))
      << r.err;

  // The same area with a list that cannot be written: the new ones are not installed,
  // and each DOS error number that reached a line is put into words once.
  ::chmod(At("descript.ion").c_str(), 0444);
  PutDescribed("G.ZIP", "Newer", 6);
  PutDescribed("H.ZIP", "Newest", 7);
  r = Run({"?.zip"});
  EXPECT_EQ(r.exitCode, 75);
  EXPECT_EQ(r.err, "quarvo: error 5: permission denied on " + Upper(area_.dos()) + "descript.ion\n"
                   "quarvo: 8 files: 3 old entries kept, 1 without description material, "
                   "1 not supported, 1 too small, 2 not installed\n");
}

// One JSON object a line, one line a file, with the outcome and what was installed.
TEST_F(ScriptingTest, ReportHoldsOneObjectPerFile) {
  PutDescribed("A.ZIP", "New text", 1);
  PutDescribed("B.ZIP", "Kept", 2);
  PutArchive(Format::kZip, "C.ZIP", {{"TUNE.MOD", ModImage("Tune title", "M.K.")}, Payload(3)});
  Put("D.ZIP", Filler(3000, 5));
  Put("E.ZIP", "small");
  Put("caf\xE9.zip", ReadFile(At("A.ZIP")));  // a name that is no UTF-8: a Latin-1 e acute
  PutList("b.zip Old entry @d3\r\n");
  const RunResult r = Run({"*.zip", "/REPORT:report.jso"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<Json> report = Report();
  ASSERT_EQ(report.size(), 6u) << ReadFile(At("report.jso"));
  std::map<std::string, Json> byName;
  for (const Json& line : report) {
    EXPECT_EQ(line.at("dir"), fs::canonical(area_.path()).string());
    byName[line.at("name")] = line;
  }
  const Json& a = byName.at("A.ZIP");
  EXPECT_EQ(a.at("outcome"), "described");
  EXPECT_EQ(a.at("source"), "FILE_ID.DIZ");
  EXPECT_EQ(a.at("entry"), "a.zip New text   ");
  EXPECT_FALSE(a.contains("error"));
  EXPECT_EQ(byName.at("B.ZIP").at("outcome"), "kept");
  EXPECT_EQ(byName.at("C.ZIP").at("outcome"), "described");
  EXPECT_EQ(byName.at("C.ZIP").at("source"), "modules");
  EXPECT_EQ(byName.at("D.ZIP").at("outcome"), "not supported");
  EXPECT_EQ(byName.at("E.ZIP").at("outcome"), "too small");
  // The reader shows the byte it cannot take as U+FFFD; name_hex holds the name's bytes.
  const Json& cafe = byName.at("caf\xEF\xBF\xBD.zip");
  EXPECT_EQ(cafe.at("name_hex"), "636166e92e7a6970");
  EXPECT_EQ(cafe.at("outcome"), "described");
  EXPECT_FALSE(a.contains("name_hex"));
}

// ZozEZIR mode that only shows the file: "previewed only".
TEST_F(ScriptingTest, ReportAndSummaryOfAPreview) {
  PutDescribed("A.ZIP", "New text", 1);
  PutList("a.zip Old entry\r\n");
  const RunResult r = Run({"*.zip", "/SIM", "/O:Y", "/REPORT:report.jso"}, "\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(EndsWith(r.err, "quarvo: 1 file: 1 previewed only\n")) << r.err;
  const std::vector<Json> report = Report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].at("outcome"), "previewed only");
  EXPECT_EQ(List(), "a.zip Old entry\r\n");
}

TEST_F(ScriptingTest, ReportNamesTheErrorOfAFileNotInstalled) {
  PutDescribed("A.ZIP", "New text", 1);
  PutList("");
  ::chmod(At("descript.ion").c_str(), 0444);
  const RunResult r = Run({"*.zip", "/report:report.jso"});
  EXPECT_EQ(r.exitCode, 75);
  const std::vector<Json> report = Report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].at("outcome"), "not installed");
  EXPECT_EQ(report[0].at("error"), kNotInstalledList);
  EXPECT_FALSE(report[0].contains("entry"));
}

// Each run makes the report afresh; a link in its place is never written through.
TEST_F(ScriptingTest, ReportIsMadeAfreshAndNeverThroughALink) {
  PutDescribed("A.ZIP", "New text", 1);
  PutDescribed("B.ZIP", "Other", 2);
  Put("report.jso", std::string(5000, 'x') + "\n");
  Run({"*.zip", "/REPORT:report.jso"});
  EXPECT_EQ(Report().size(), 2u);
  Run({"a.zip", "/REPORT:report.jso"});
  EXPECT_EQ(Report().size(), 1u);

  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "target";
  WriteFile(target, "keep me\n");
  fs::remove(At("report.jso"));
  fs::create_symlink(target, At("report.jso"));
  const std::string listBefore = List();
  const RunResult r = Run({"*.zip", "/REPORT:report.jso"});
  EXPECT_EQ(r.exitCode, 5) << r.out;
  EXPECT_TRUE(HasRow(r.out, "Runtime error 5 writing report.jso")) << r.out;
  EXPECT_EQ(ReadFile(target), "keep me\n");
  EXPECT_EQ(List(), listBefore);  // the run stopped before any file
  EXPECT_EQ(LineOf(r.out, "A.ZIP"), "<absent>");
}

// ---- Terminal and pipe conventions ------------------------------------------------

const std::string kBoxLine = [] {
  std::string line;
  for (int i = 0; i < 77; ++i) line += "\u2500";
  return line;
}();

// Piped output follows the locale's character set, as the terminal does: UTF-8, or
// ASCII stand-ins for the box and block characters and the accented letters.
TEST_F(ScriptingTest, PipedOutputFollowsTheLocale) {
  PutDescribed("DEMO.ZIP", "Caf\x82 m\x81sic \xDB\xDB", 1);  // code page 437 text
  struct Case {
    const char* locale;
    std::string box;
    std::string text;
  };
  const Case cases[] = {
      {"LC_ALL=C.UTF-8", kBoxLine, "Caf\u00E9 m\u00FCsic \u2588\u2588"},
      {"LC_ALL=C", std::string(77, '-'), "Cafe music ##"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    fs::remove(At("descript.ion"));
    const RunResult r = Run({"*.zip", "/T"}, "", {c.locale});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(HasRow(r.out, c.box)) << r.out;
    EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
  }
}

// Answers from a pipe are lines: the first character decides, and the transcript shows
// each answer after its question.
TEST_F(ScriptingTest, AnswersFromAPipeAreLinesShownInTheTranscript) {
  PutDescribed("A.ZIP", "New A", 1);
  PutDescribed("B.ZIP", "New B", 2);
  PutDescribed("C.ZIP", "New C", 3);
  PutList("a.zip Old A\r\nb.zip Old B\r\nc.zip Old C\r\n");
  const RunResult r = Run({"*.zip", "/O:A"}, "y\nno\n\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::vector<std::string> rows = Lines(r.out);
  for (const char* row : {"Use old description? (Y/n) y", "Use old description? (Y/n) no",
                          "Use old description? (Y/n)"}) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row << "\n" << r.out;
  }
  EXPECT_EQ(List(), "a.zip Old A\r\nc.zip Old C\r\nb.zip New B   \r\n");
}

struct PtyRun {
  std::string output;  // every byte written to the terminal
  std::string text;    // the screen's text
  testing_support::VtCell heading;  // the first cell of the preview's heading
  int exitCode = -1;
};

PtyRun RunInPty(const fs::path& area, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
  testing_support::PtyScreen::Options o;
  o.cwd = area;
  o.env = env;
  o.env.push_back("-COMSPEC");
  testing_support::PtyScreen pty(testing_support::BinPath("quarvo"), args, o);
  PtyRun run;
  run.exitCode = pty.WaitExit();
  run.output = pty.Output();
  run.text = pty.screen().Text();
  for (int row = 0; row < pty.screen().rows(); ++row) {
    if (pty.screen().Row(row).rfind(" File name", 0) == 0) run.heading = pty.screen().At(row, 1);
  }
  return run;
}

bool HasColourSgr(const std::string& output) {
  for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
    const std::size_t end = output.find_first_of("ABCDGHJKlmh", at + 2);
    if (end == std::string::npos || output[end] != 'm') continue;
    const std::string params = output.substr(at + 2, end - at - 2);
    for (const char* colour : {";3", ";4", ";9"}) {
      if (params.find(colour) != std::string::npos) return true;
    }
  }
  return false;
}

// NO_COLOR keeps the screen's layout without its colours; TERM=dumb gives the plain
// transcript, as in a pipe; a terminal of neither shows both.
TEST_F(ScriptingTest, NoColourAndDumbTerminalOnATerminal) {
  PutDescribed("DEMO.ZIP", "Demo text", 1);
  PutList("");  // every run below finds a list
  const PtyRun coloured = RunInPty(area_.path(), {"*.zip", "/T", "/O:Y"}, {});
  ASSERT_EQ(coloured.exitCode, 0) << coloured.text;
  EXPECT_EQ(coloured.heading.fg, 14);
  EXPECT_TRUE(HasColourSgr(coloured.output));

  const PtyRun plain = RunInPty(area_.path(), {"*.zip", "/T", "/O:Y"}, {"NO_COLOR=1"});
  ASSERT_EQ(plain.exitCode, 0) << plain.text;
  EXPECT_EQ(plain.heading.fg, 7);
  EXPECT_FALSE(HasColourSgr(plain.output)) << testing::PrintToString(plain.output);
  EXPECT_EQ(plain.text, coloured.text);

  const PtyRun dumb = RunInPty(area_.path(), {"*.zip", "/T", "/O:Y"}, {"TERM=dumb"});
  ASSERT_EQ(dumb.exitCode, 0) << dumb.text;
  EXPECT_EQ(dumb.output.find('\x1b'), std::string::npos) << testing::PrintToString(dumb.output);
  std::string lines = dumb.output;
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  const RunResult piped = Run({"*.zip", "/T", "/O:Y"});
  EXPECT_EQ(lines, piped.out + piped.err);
}

// A line read on a dumb terminal: the terminal shows what is typed and its line end,
// and the transcript does not write them a second time.
TEST_F(ScriptingTest, ALineReadOnADumbTerminalShowsOnce) {
  PutDescribed("DEMO.ZIP", "Demo text", 1);
  PutList("demo.zip Old entry\r\n");
  testing_support::PtyScreen::Options o;
  o.cwd = area_.path();
  o.env = {"TERM=dumb", "-COMSPEC"};
  testing_support::PtyScreen pty(testing_support::BinPath("quarvo"), {"*.zip", "/SIM"}, o);
  ASSERT_TRUE(pty.WaitForText("Press <enter>"));
  pty.Settle(200);
  pty.Send("\r");
  EXPECT_EQ(pty.WaitExit(), 0);
  std::string lines = pty.Output();
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  const RunResult piped = Run({"*.zip", "/SIM"}, "\n");
  EXPECT_EQ(lines, piped.out + piped.err);
}

// The editor needs a screen: on a dumb terminal /E says so on standard error, and the
// description goes in as the archive gave it.
TEST_F(ScriptingTest, EditorOnADumbTerminalInstallsUnedited) {
  PutDescribed("DEMO.ZIP", "Demo text", 1);
  const PtyRun dumb = RunInPty(area_.path(), {"*.zip", "/E"}, {"TERM=dumb"});
  EXPECT_EQ(dumb.exitCode, 0) << dumb.output;
  EXPECT_NE(dumb.output.find("Processing DEMO.ZIP  Description successfully installed!"),
            std::string::npos) << dumb.output;
  EXPECT_NE(dumb.output.find("quarvo: /E needs a screen"), std::string::npos) << dumb.output;
  EXPECT_EQ(dumb.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(List(), "demo.zip Demo text   \r\n");
}

}  // namespace
}  // namespace pipeline_test
