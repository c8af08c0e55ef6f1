// Our own command processor through the unpacker worker: the same exit codes, capture
// bytes and WorkDir files as when each call is started as a child (the test-build
// setting QUARVO_TEST_NO_WORKER), a crashing call and a crashing worker, and the
// per-call confinement.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>

#include "env/exec.h"
#include "env/posix/unpack_worker.h"
#include "outside/standin/confine.h"
#include "outside/standin/host_tool.h"
#include "sources/output_capture.h"
#include "tests/outside/extraction_harness.h"
#include "tests/sources/run_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Member;
using testing_support::ScopedEnv;

const std::string kMasks = "*.mod *.ult *.far *.mtm *.xm *.s3m *.669 *.stm";

struct Outcome {
  DosError startError = DosError::kNone;
  bool normalEnd = false;
  int exitCode = 0;
  std::string captured;
  std::map<std::string, std::string> workFiles;  // name: mode and bytes

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "start=" << static_cast<int>(o.startError) << " normal=" << o.normalEnd << " exit=" << o.exitCode
     << " captured=[" << o.captured << "] files:";
  for (const auto& [name, data] : o.workFiles) os << " " << name << "=" << data;
  return os;
}

class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() : comspec_("COMSPEC", std::nullopt), noWorker_("QUARVO_TEST_NO_WORKER", std::nullopt) {
    fs::current_path(scene_.ArcDir());
  }
  void SetUp() override {
#ifndef QUARVO_TEST_HOOKS
    GTEST_SKIP() << "a build without test settings";
#endif
    dos::StopUnpackWorker();  // one another test of this program left
  }
  ~WorkerTest() override {
    dos::HandDownWorkDir(ShortText());
    dos::StopUnpackWorker();
  }

  static std::string OwnCommand() { return dos::OwnCommandProcessor().value_or(""); }

  // One call of our command processor, in the archive's directory, with the WorkDir
  // handed down; the WorkDir is emptied first and read afterwards.
  Outcome Call(const std::string& tail, bool throughWorker) {
    for (const auto& entry : fs::directory_iterator(scene_.WorkDir())) fs::remove(entry.path());
    ScopedEnv force("QUARVO_TEST_NO_WORKER", throughWorker ? std::nullopt : std::optional<std::string>("1"));
    dos::HandDownWorkDir(ShortText(scene_.WorkDos()));
    capture::Reset();
    capture::Allocate(0x4000);
    capture::InstallHook();
    const dos::ExecResult r = dos::Exec(OwnCommand(), tail);
    Outcome o{r.startError, r.normalEnd, r.exitCode, "", {}};
    const capture::OutputCapture* block = capture::Current();
    o.captured.assign(reinterpret_cast<const char*>(block->data), block->count);
    capture::RemoveHook();
    capture::Release();
    for (const auto& entry : fs::directory_iterator(scene_.WorkDir())) {
      struct stat st {};
      lstat(entry.path().c_str(), &st);
      o.workFiles[entry.path().filename().string()] =
          std::to_string(st.st_mode) + ":" + testing_support::ReadFile(entry.path());
    }
    return o;
  }

  std::string Tail(const std::string& words, const std::string& name, const std::string& members) const {
    return words.starts_with("pkunzip") || words.starts_with("/c pkunzip")
               ? words + " " + name + " " + members + " " + scene_.WorkDos()
               : words + " " + name + " " + scene_.WorkDos() + " " + members;
  }

  testing_support::SavedRunState saved_;
  testing_support::Scene scene_;
  ScopedEnv comspec_;
  ScopedEnv noWorker_;
};

TEST_F(WorkerTest, CallsGiveWhatAStartedCommandProcessorGives) {
  ASSERT_FALSE(OwnCommand().empty());
  const fs::path arc = scene_.ArcDir();
  ASSERT_TRUE(testing_support::MakeArchive("zip", arc / "DESC.ZIP",
                                           {{"FILE_ID.DIZ", "zip text\r\n"}, {"sub/DESC.SDI", "sdi"}}));
  ASSERT_TRUE(testing_support::MakeArchive("zip", arc / "SONGS.ZIP", {{"a.mod", "m1"}, {"B.XM", "x2"}}));
  ASSERT_TRUE(testing_support::MakeArchive("arj", arc / "TOOLS.ARJ", {{"FILE_ID.DIZ", "arj text"}}));
  ASSERT_TRUE(testing_support::MakeArchive("lzh", arc / "GAMES.LZH", {{"readme.txt", "no diz"}}));
  ASSERT_TRUE(testing_support::MakeArchive("zoo", arc / "DOOR.ZOO", {{"x.s3m", "s3m"}}));
  ASSERT_TRUE(testing_support::MakeArchive("zip", arc / "Long Name.zip", {{"FILE_ID.DIZ", "spaced"}}));
  testing_support::WriteFile(arc / "BROKEN.ZIP", "PK\x03\x04 not really a zip");
  const std::string description = "file_id.diz desc.sdi";
  struct Case {
    const char* label;
    std::string tail;
  };
  const Case cases[] = {
      {"zip description", Tail("/c pkunzip -d -o", "desc.zip", description)},
      {"quoted name", Tail("/c pkunzip -d -o", "\"Long Name.zip\"", description)},
      {"zip modules", Tail("/e:1024 /c pkunzip -d -o", "songs.zip", kMasks)},
      {"arj description", Tail("/c arj e -y", "tools.arj", description)},
      {"lzh without material", Tail("/c lha e -m -a", "games.lzh", description)},
      {"zoo modules", Tail("/c zoo -e:o", "door.zoo", kMasks)},
      {"damaged archive", Tail("/c pkunzip -d -o", "broken.zip", description)},
      {"missing archive", Tail("/c pkunzip -d -o", "gone.zip", description)},
      {"no reader", Tail("/c hpack x -oa -zs", "x.hpk", description)},
      {"unknown command", "/c nosuch x"},
      {"unknown switch", "/x dir"},
      {"nothing to run", ""},
      {"another work directory", "/c arj e -y tools.arj C:\\ file_id.diz"},
      {"a host command", "/c false"},
      // Cut at 126 characters as DOS cuts a tail: the masks that are left still work.
      {"cut module tail", Tail("/c zoo -e:o", "door.zoo", kMasks + " " + std::string(120, 'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome started = Call(c.tail, false);
    ASSERT_EQ(dos::UnpackWorkerPid(), -1) << "a started child took the worker's place";
    const Outcome inWorker = Call(c.tail, true);
    EXPECT_NE(dos::UnpackWorkerPid(), -1);
    EXPECT_EQ(inWorker, started);
    const Outcome again = Call(c.tail, true);
    EXPECT_EQ(again, started);
    dos::StopUnpackWorker();  // the next case starts from no worker
  }
  // What the cases are about, seen once.
  EXPECT_EQ(Call(cases[0].tail, true).workFiles.size(), 2u);
  EXPECT_EQ(Call(cases[1].tail, true).workFiles.size(), 1u);
  EXPECT_EQ(Call(cases[2].tail, true).workFiles.size(), 2u);
  EXPECT_EQ(Call(cases[14].tail, true).workFiles.size(), 1u);
}

// A call that crashes ends as a crashed child does, and the worker takes the next one.
TEST_F(WorkerTest, ACrashingCallFailsAndTheWorkerGoesOn) {
  ASSERT_TRUE(testing_support::MakeArchive("zip", scene_.ArcDir() / "DESC.ZIP", {{"FILE_ID.DIZ", "text"}}));
  const std::string tail = Tail("/c pkunzip -d -o", "desc.zip", "file_id.diz desc.sdi");
  Outcome started, inWorker;
  {
    ScopedEnv crash("QUARVO_TEST_CRASH", "1");
    started = Call(tail, false);
    inWorker = Call(tail, true);
  }
  EXPECT_FALSE(started.normalEnd);
  EXPECT_EQ(started.exitCode, 128 + SIGSEGV);
  EXPECT_EQ(inWorker, started);
  const pid_t worker = dos::UnpackWorkerPid();
  EXPECT_NE(worker, -1);
  const Outcome next = Call(tail, true);
  EXPECT_TRUE(next.normalEnd);
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_EQ(next.workFiles.size(), 1u);
  EXPECT_EQ(dos::UnpackWorkerPid(), worker);
}

// A worker that dies in the middle of a call loses that call (not a normal end, as a
// child killed by a signal), leaves no process behind, and is started again.
TEST_F(WorkerTest, AWorkerThatDiesLosesItsCallAndIsStartedAgain) {
  ASSERT_TRUE(testing_support::MakeArchive("zip", scene_.ArcDir() / "DESC.ZIP", {{"FILE_ID.DIZ", "text"}}));
  const std::string tail = Tail("/c pkunzip -d -o", "desc.zip", "file_id.diz desc.sdi");
  ASSERT_TRUE(Call(tail, true).normalEnd);
  const pid_t first = dos::UnpackWorkerPid();
  ASSERT_NE(first, -1);
  Outcome lost;
  {
    ScopedEnv crash("QUARVO_TEST_CRASH_WORKER", "1");
    lost = Call(tail, true);
  }
  EXPECT_TRUE(Ok(lost.startError));
  EXPECT_FALSE(lost.normalEnd);
  EXPECT_TRUE(lost.workFiles.empty());
  EXPECT_EQ(dos::UnpackWorkerPid(), -1);
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), -1) << "the dead worker was waited for";

  const Outcome next = Call(tail, true);
  EXPECT_TRUE(next.normalEnd);
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_EQ(next.workFiles.size(), 1u);
  EXPECT_NE(dos::UnpackWorkerPid(), -1);
  EXPECT_NE(dos::UnpackWorkerPid(), first);

  // Ended between calls (by anyone): the next call starts another one.
  const pid_t second = dos::UnpackWorkerPid();
  kill(second, SIGKILL);
  for (int i = 0; i < 500 && kill(second, 0) == 0; ++i) {
    siginfo_t info{};
    if (waitid(P_PID, second, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == second) break;
    usleep(10000);
  }
  EXPECT_TRUE(Call(tail, true).normalEnd);
  EXPECT_NE(dos::UnpackWorkerPid(), second);
}

// Each call in the worker is confined on its own: writing outside the WorkDir is
// refused for every reader, and the worker itself stays free to fork the next call.
TEST_F(WorkerTest, EveryCallIsConfinedToItsWorkDir) {
  if (standin::LandlockAbi() == 0) GTEST_SKIP() << "the kernel has no Landlock";
  const fs::path target = scene_.Top() / "ESCAPED";
  ScopedEnv outside("QUARVO_TEST_WRITE_OUTSIDE", target.string());
  for (const auto& [builder, words, name] :
       {std::tuple{"zip", "/c pkunzip -d -o", "TEST.ZIP"}, std::tuple{"arj", "/c arj e -y", "TEST.ARJ"},
        std::tuple{"zoo", "/c zoo -e:o", "TEST.ZOO"}}) {
    SCOPED_TRACE(builder);
    ASSERT_TRUE(testing_support::MakeArchive(builder, scene_.ArcDir() / name, {{"FILE_ID.DIZ", "confined"}}));
    const Outcome o = Call(Tail(words, name, "file_id.diz"), true);
    EXPECT_NE(dos::UnpackWorkerPid(), -1);
    EXPECT_EQ(o.exitCode, 0) << o;
    EXPECT_EQ(o.workFiles.size(), 1u);
    EXPECT_FALSE(fs::exists(target));
  }
}

// The worker holds the system places every call is allowed open from its start: a host
// tool a call runs has none of those descriptors.
TEST_F(WorkerTest, AHostToolInheritsNoneOfTheWorkersHeldPlaces) {
  const fs::path tools = scene_.Top() / "tools";
  for (const char* tool : {"lsar", "unar"}) {
    const std::optional<std::string> real = standin::FindHostTool(tool);
    if (!real) GTEST_SKIP() << "no " << tool;
    testing_support::WriteFile(tools / tool, "#!/bin/sh\nls -l /proc/$$/fd >&2\necho listed >&2\nexec " + *real +
                                                 " \"$@\"\n");
    fs::permissions(tools / tool, fs::perms::owner_all);
  }
  ScopedEnv hostTools("QUARVO_TEST_HOST_TOOLS", tools.string());
  ASSERT_TRUE(testing_support::MakeArchive("zoo", scene_.ArcDir() / "TEST.ZOO",
                                           {{"FILE_ID.DIZ", "d"}, {"README.TXT", "r"}}));
  const Outcome o = Call(Tail("/c zoo -e:o", "test.zoo", "file_id.diz"), true);
  EXPECT_EQ(o.exitCode, 0) << o;
  EXPECT_EQ(o.workFiles.size(), 1u) << o;
  ASSERT_NE(o.captured.find("listed"), std::string::npos) << o;
  for (const char* place : {"/usr", "/lib", "/lib64", "/bin", "/sbin", "/etc", "/proc", "/sys", "/opt",
                            "/dev/urandom", "/dev/zero"}) {
    EXPECT_EQ(o.captured.find(std::string("-> ") + place + "\n"), std::string::npos) << place << "\n" << o.captured;
  }
}

}  // namespace
