// One WorkDir per run: the siblings' names, runs started together from one directory
// (each in a WorkDir of its own, each installing its own archive's text), and the wait
// of a run that finds all ten held.
#include "run/work_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "env/dir_claim.h"
#include "job/run_options.h"
#include "run/startup.h"
#include "tests/pipeline/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pipeline_test::Format;
using pipeline_test::MakeArchive;
using pipeline_test::Listing;
using pipeline_test::ModImage;
using pipeline_test::Payload;
using testing_support::BinPath;
using testing_support::Finish;
using testing_support::ReadFile;
using testing_support::RunQuarvo;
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
      // Nothing but the claim's mark, which a claim puts into what it makes.
      EXPECT_EQ(Listing(tmp.path() / (n == 0 ? "$$$" : "$$" + std::to_string(n))),
                std::set<std::string>{".quarvo-workdir"}) << n;
    }
  }
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// A WorkDir that others can put names into, or that is not the directory its name
// says, is passed over like a held one: one line on standard error says which and why,
// a sibling is used, and nothing in the refused one is read or erased.
TEST(WorkDirRefused, PassedOverWithALineAndLeftAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir, const fs::path& elsewhere)> make;
    const char* reason;
  };
  const auto withMode = [](fs::perms mode) {
    return [mode](const fs::path& dir, const fs::path&) {
      WriteFile(dir / "FILE_ID.DIZ", "planted\r\n");
      fs::permissions(dir, mode);
    };
  };
  const Case cases[] = {
      {"a link to a directory",
       [](const fs::path& dir, const fs::path& elsewhere) {
         WriteFile(elsewhere / "FILE_ID.DIZ", "planted\r\n");
         fs::create_directory_symlink(elsewhere, dir);
       },
       "a link"},
      {"writable by all", withMode(fs::perms(0777)), "writable by others"},
      {"writable by all, sticky (as /tmp)", withMode(fs::perms(01777)), "writable by others"},
      {"writable by its group", withMode(fs::perms(0770)), "writable by others"},
      {"another user's",
       [](const fs::path& dir, const fs::path&) {
         WriteFile(dir / "FILE_ID.DIZ", "planted\r\n");
         if (::chown(dir.c_str(), 65534, 65534) != 0) fs::remove_all(dir);
       },
       "owned by another user"},
  };
  for (const Case& c : cases) {
    TempDir tmp, elsewhere;
    const fs::path named = tmp.path() / "$$$";
    c.make(named, elsewhere.path());
    if (!fs::exists(named)) {
      ASSERT_NE(::geteuid(), 0u) << c.what;
      continue;  // only root can give a directory away
    }
    MakeArchive(Format::kZip, tmp.path() / "area" / "A.ZIP",
                {{"FILE_ID.DIZ", "Text via the sibling\r\n"}, Payload()});
    const RunResult r = RunQuarvo({"area\\*.zip"}, tmp.path(), "", {"-COMSPEC"});
    EXPECT_EQ(r.exitCode, 0) << c.what << r.out;
    EXPECT_NE(r.out.find("Processing A.ZIP  Description successfully installed!"), std::string::npos)
        << c.what << r.out;
    EXPECT_EQ(r.err, "quarvo: work directory " + Upper(tmp.dos()) + "$$$\\ not used: " + c.reason +
                         "\nquarvo: 1 file: 1 described\n")
        << c.what;
    EXPECT_NE(ReadFile(tmp.path() / "area" / "descript.ion").find("Text via the sibling"),
              std::string::npos) << c.what;
    EXPECT_EQ(ReadFile(named / "FILE_ID.DIZ"), "planted\r\n") << c.what;
    EXPECT_FALSE(fs::exists(tmp.path() / "$$1")) << c.what;  // the sibling, made for the pass
  }
}

TEST(WorkDirRefused, NoneOfTheTenUsableEndsTheRunAsOneThatCannotBeMade) {
  TempDir tmp;
  MakeArchive(Format::kZip, tmp.path() / "area" / "A.ZIP", {{"FILE_ID.DIZ", "Never\r\n"}, Payload()});
  std::string expectedErr;
  for (int n = 0; n <= 9; ++n) {
    const std::string name = n == 0 ? "$$$" : "$$" + std::to_string(n);
    fs::create_directory(tmp.path() / name);
    fs::permissions(tmp.path() / name, fs::perms(0777));
    expectedErr += "quarvo: work directory " + Upper(tmp.dos()) + name + "\\ not used: writable by others\n";
  }
  const RunResult r = RunQuarvo({"area\\*.zip"}, tmp.path(), "", {"-COMSPEC"});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Unable to create temp-dir " + Upper(tmp.dos()) + "$$$\\ ! Halting.."),
            std::string::npos) << r.out;
  EXPECT_EQ(r.err, expectedErr + "quarvo: the work directory " + Upper(tmp.dos()) +
                       "$$$\\ could not be made or used; name one that this user may make with "
                       "/TMP:, such as /TMP:C:\\TMP\\QV (a directory of its own: /tmp itself is "
                       "open to others)\n");
  EXPECT_FALSE(fs::exists(tmp.path() / "area" / "descript.ion"));
}

// Links among the names of a WorkDir that is ours (one that was there before the run,
// where another hand, or an earlier mistake, left them): none is taken for a file of
// ours, none is read, written or erased through, and the files they point to stay.
TEST(WorkDirLinks, ALinkInTheWorkDirIsNoFileOfOurs) {
  struct Case {
    const char* link;     // its name in the WorkDir
    const char* target;   // the secret file it points to
    const char* transcript;
    int exitCode;
  };
  const Case cases[] = {
      // The module line would be appended to the file the link points to.
      {"FILE_ID.DIZ", "secret.diz", "Description not installed: could not write file_id.diz (error 5)", 75},
      // The module the link points to would give its title.
      {"X.MOD", "secret.mod", "Description successfully installed!", 0},
  };
  for (const Case& c : cases) {
    TempDir tmp, secret;
    WriteFile(secret.path() / "secret.diz", "SECRET TEXT\r\n");
    WriteFile(secret.path() / "secret.mod", ModImage("SECRET TITLE", "M.K."));
    for (const char* name : {"secret.diz", "secret.mod"}) fs::permissions(secret.path() / name, fs::perms(0600));
    const std::string before = ReadFile(secret.path() / c.target);
    fs::create_directory(tmp.path() / "work");
    fs::create_symlink(secret.path() / c.target, tmp.path() / "work" / c.link);
    MakeArchive(Format::kZip, tmp.path() / "area" / "A.ZIP",
                {{"TUNE.MOD", ModImage("Zipped tune", "M.K.")}, Payload()});
    const RunResult r = RunQuarvo({"/TMP:work", "area\\*.zip"}, tmp.path(), "", {"-COMSPEC"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.link << r.out;
    EXPECT_NE(r.out.find(c.transcript), std::string::npos) << c.link << r.out;
    const std::string list = ReadFile(tmp.path() / "area" / "descript.ion");
    EXPECT_EQ(list.find("SECRET"), std::string::npos) << c.link << list;
    EXPECT_EQ(ReadFile(secret.path() / c.target), before) << c.link;
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "work" / c.link)) << c.link;
  }
}

}  // namespace
