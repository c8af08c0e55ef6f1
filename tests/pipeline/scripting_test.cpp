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
       {"*.zip"}, {}, kNotInstalledList, 75},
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
       {"*.zip", "/O:Y"}, {}, "Description not installed: could not write descript.ion (error 5)", 75},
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

}  // namespace
}  // namespace pipeline_test
