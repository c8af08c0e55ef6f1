// One WorkDir per run: the siblings' names, runs started together from one directory
// (each in a WorkDir of its own, each installing its own archive's text), and the wait
// of a run that finds all ten held.
#include "run/work_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "job/run_options.h"
#include "run/startup.h"
#include "tests/pipeline/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pipeline_test::Format;
using pipeline_test::MakeArchive;
using pipeline_test::Payload;
using testing_support::BinPath;
using testing_support::Finish;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::Started;
using testing_support::StartProgram;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(WorkDirSibling, LastCharacterReplacedByTheDigit) {
  struct Case {
    const char* workDir;
    int n;
    const char* sibling;
  };
  const Case cases[] = {
      {"C:\\BBS\\FILES\\$$$\\", 1, "C:\\BBS\\FILES\\$$1\\"},
      {"C:\\BBS\\FILES\\$$$\\", 9, "C:\\BBS\\FILES\\$$9\\"},
      {"C:\\TEMP\\QV\\", 1, "C:\\TEMP\\Q1\\"},
      {"C:\\A\\", 3, "C:\\3\\"},
      {"C:\\TEMP\\QV1\\", 1, ""},  // the WorkDir itself
      {"C:\\TEMP\\QV1\\", 2, "C:\\TEMP\\QV2\\"},
      {"C:\\", 1, ""},  // a root has no name to change
      {"C:\\TEMP\\QV\\", 0, ""},
      {"C:\\TEMP\\QV\\", 10, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkDirSibling(c.workDir, c.n).str(), c.sibling) << c.workDir << " " << c.n;
  }
}

TEST(WorkDirSibling, OfTheSettledTmpSwitch) {
  TempDir tmp;
  const std::string up = [&] {
    std::string s = tmp.dos();
    for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return s;
  }();
  struct Case {
    std::string tmpSwitch;
    std::string first, ninth;
  };
  const Case cases[] = {
      {"/TMP:C:\\TEMP\\QVW", "C:\\TEMP\\QV1\\", "C:\\TEMP\\QV9\\"},
      {"/tmp:c:\\temp\\qvw\\", "C:\\TEMP\\QV1\\", "C:\\TEMP\\QV9\\"},
      {"/tmp:" + tmp.dos() + "work", up + "WOR1\\", up + "WOR9\\"},
  };
  for (const Case& c : cases) {
    ReadArguments({ShortText(c.tmpSwitch), "*.zip"});
    SettleWorkDir();
    EXPECT_EQ(WorkDirSibling(runPaths.workDir, 1).str(), c.first) << c.tmpSwitch;
    EXPECT_EQ(WorkDirSibling(runPaths.workDir, 9).str(), c.ninth) << c.tmpSwitch;
    EXPECT_EQ(WorkDirSibling(runPaths.workDir, 9).size(), runPaths.workDir.size());
  }
  // A sibling that exists at start-up is one the run did not make.
  fs::create_directory(tmp.path() / "WOR3");
  ReadArguments({ShortText("/tmp:" + tmp.dos() + "work"), "*.zip"});
  SettleWorkDir();
  EXPECT_FALSE(runOptions.workDirExisted);
  EXPECT_EQ(runOptions.workDirSiblingsExisted, 1u << 3);
}

// Three areas below one start directory, each with an archive whose FILE_ID.DIZ names it.
class RunsTogether : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 3; ++i) {
      MakeArchive(Format::kZip, Area(i) / "A.ZIP",
                  {{"FILE_ID.DIZ", Text(i) + "\r\n"}, Payload(static_cast<unsigned>(i))});
    }
    // Each run's first unpacker call waits at this gate until `count` runs have
    // reached it: they then hold their WorkDirs all at the same time.
    gateScript_ = gate_.path() / "gate.sh";
    WriteFile(gateScript_,
              "#!/bin/sh\n"
              "echo \"$1\" >> \"$GATE_DIR/tails.$PPID\"\n"
              ": > \"$GATE_DIR/arrived.$PPID\"\n"
              "i=0\n"
              "while [ \"$(ls \"$GATE_DIR\" | grep -c '^arrived')\" -lt \"$GATE_COUNT\" ] && [ $i -lt 400 ]; do\n"
              "  sleep 0.05; i=$((i+1))\n"
              "done\n"
              "exec \"$REAL_COMSPEC\" \"$1\"\n");
    fs::permissions(gateScript_, fs::perms::owner_all);
  }

  fs::path Area(int i) const { return start_.path() / ("area" + std::to_string(i)); }
  static std::string Text(int i) { return "Text of archive number " + std::to_string(i); }

  // Starts runs on areas 1..n together; through the gate when gated.
  std::vector<RunResult> RunAll(int n, bool gated) {
    std::vector<std::string> env = {"-COMSPEC"};
    if (gated) {
      env = {"COMSPEC=" + gateScript_.string(), "GATE_DIR=" + gate_.path().string(),
             "GATE_COUNT=" + std::to_string(n), "REAL_COMSPEC=" + BinPath("command")};
    }
    std::vector<Started> started;
    for (int i = 1; i <= n; ++i) {
      started.push_back(StartProgram(BinPath("quarvo"), {"area" + std::to_string(i) + "\\*.zip"},
                                     start_.path(), env));
    }
    std::vector<RunResult> results;
    for (Started& s : started) results.push_back(Finish(s));
    return results;
  }

  // Each area's list holds its own archive's text and no other; nothing is left in the
  // start directory but the areas.
  void ExpectOwnTexts(int n, const std::vector<RunResult>& results) {
    std::set<std::string> areas;
    for (int i = 1; i <= n; ++i) {
      const RunResult& r = results[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Processing A.ZIP  Description successfully installed!"), std::string::npos)
          << r.out;
      const std::string list = ReadFile(Area(i) / "descript.ion");
      for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(list.find(Text(j)) != std::string::npos, i == j) << "area " << i << ": " << list;
      }
      areas.insert("area" + std::to_string(i));
    }
    for (int i = n + 1; i <= 3; ++i) areas.insert("area" + std::to_string(i));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(start_.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, areas);
  }

  // The WorkDirs named in the recorded command tails, one set per run.
  std::vector<std::set<std::string>> TailWorkDirs() const {
    std::vector<std::set<std::string>> runs;
    for (const auto& e : fs::directory_iterator(gate_.path())) {
      if (e.path().filename().string().rfind("tails.", 0) != 0) continue;
      std::set<std::string> dirs;
      for (const char* name : {"$$$", "$$1", "$$2", "$$3"}) {
        if (ReadFile(e.path()).find(std::string("\\") + name + "\\") != std::string::npos) dirs.insert(name);
      }
      runs.push_back(dirs);
    }
    return runs;
  }

  TempDir start_, gate_;
  fs::path gateScript_;
};

TEST_F(RunsTogether, TwoAndThreeAtOnceEachInAWorkDirOfItsOwn) {
  for (const int n : {2, 3}) {
    for (int i = 1; i <= 3; ++i) fs::remove(Area(i) / "descript.ion");
    for (const auto& e : fs::directory_iterator(gate_.path())) {
      if (e.path() != gateScript_) fs::remove(e.path());
    }
    const std::vector<RunResult> results = RunAll(n, true);
    ExpectOwnTexts(n, results);
    // All n held their WorkDirs at once: $$$ and the first siblings, one each.
    std::set<std::string> used;
    const auto runs = TailWorkDirs();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(n));
    for (const auto& dirs : runs) {
      EXPECT_EQ(dirs.size(), 1u);
      used.insert(dirs.begin(), dirs.end());
    }
    const std::set<std::string> expected = n == 2 ? std::set<std::string>{"$$$", "$$1"}
                                                  : std::set<std::string>{"$$$", "$$1", "$$2"};
    EXPECT_EQ(used, expected) << n;
  }
}

TEST_F(RunsTogether, StartedTogetherRoundAfterRound) {
  // Without the gate the runs meet wherever they happen to: making, claiming, emptying
  // and removing the WorkDirs at the same moments.
  for (int round = 0; round < 15; ++round) {
    for (int i = 1; i <= 3; ++i) fs::remove(Area(i) / "descript.ion");
    ExpectOwnTexts(3, RunAll(3, false));
    if (HasFailure()) break;
  }
}

TEST(WorkDirWait, AllTenHeldTheRunWaitsUntilOneIsFreeOrCtrlC) {
  for (const bool interrupt : {false, true}) {
    TempDir tmp;
    MakeArchive(Format::kZip, tmp.path() / "area" / "A.ZIP",
                {{"FILE_ID.DIZ", "Waited for\r\n"}, Payload()});
    std::vector<dos::DirectoryClaim> held;
    for (int n = 0; n <= 9; ++n) {
      const std::string name = n == 0 ? "$$$" : "$$" + std::to_string(n);
      held.push_back(dos::DirectoryClaim::Take(tmp.dos() + name));
      ASSERT_TRUE(held.back().Holds()) << name;
    }
    Started s = StartProgram(BinPath("quarvo"), {"area\\*.zip"}, tmp.path(), {"-COMSPEC"});
    ASSERT_TRUE(testing_support::WaitForErr(s, "quarvo: waiting for a work directory")) << s.err;
    if (interrupt) {
      ::kill(s.pid, SIGINT);
    } else {
      ASSERT_TRUE(Ok(held[5].RemoveAndRelease()));
    }
    const RunResult r = Finish(s);
    if (interrupt) {
      EXPECT_EQ(r.exitCode, 255) << r.out;
      EXPECT_NE(r.out.find("^C"), std::string::npos) << r.out;
      EXPECT_FALSE(fs::exists(tmp.path() / "area" / "descript.ion"));
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_NE(r.out.find("Processing A.ZIP  Description successfully installed!"), std::string::npos)
          << r.out;
      EXPECT_FALSE(fs::exists(tmp.path() / "$$5"));  // made for the pass, removed after it
    }
    for (int n = 0; n <= 9; ++n) {
      if (n == 5 && !interrupt) continue;
      EXPECT_TRUE(fs::is_empty(tmp.path() / (n == 0 ? "$$$" : "$$" + std::to_string(n)))) << n;
    }
  }
}

}  // namespace
