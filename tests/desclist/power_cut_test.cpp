// The power cut at every sync of a list's change: what was not synced is lost (all of
// it, or a prefix torn inside a write; the directory's unsynced names, all or the
// first few), then the next run opens the list. The list is then the old one or the
// new one, byte for byte, and once the change has been reported done, the new one.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "desclist/append_journal.h"
#include "tests/desclist/list_fixture.h"
#include "tests/desclist/power_cut_host.h"

namespace desclist_test {
namespace {

namespace fs = std::filesystem;

std::string OtherEntries(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += "f" + std::to_string(100 + i) + ".zip Another file's entry @d" + std::to_string(i) + "\r\n";
  }
  return list;
}

const std::string kOlderBackup = "older.zip The list before the last replacement\r\n";

enum class Change { kAppend, kReplace };

struct Scenario {
  const char* name;  // of the test
  const char* what;
  std::string list;  // descript.ion before; empty for none
  Change change;
  RemovalMode mode;
  std::string file;
  std::string diz;
  bool noHardLinks;
};

const Scenario kScenarios[] = {
    {"AppendInPlace", "an append in place", OtherEntries(12), Change::kAppend, RemovalMode::kNoBackup,
     "new.zip", "A new file\r\nin two lines\r\n", false},
    {"AppendCuttingAMark", "an append in place that cuts a closing mark", OtherEntries(12) + "\x1A",
     Change::kAppend, RemovalMode::kNoBackup, "new.zip", "A new file\r\n", false},
    {"AppendByNewList", "an append too large for the journal, by a new list", OtherEntries(12),
     Change::kAppend, RemovalMode::kNoBackup, "big.zip", std::string(300 * 1000, 'b') + "\r\n", false},
    {"ReplacementWithBackup", "a replacement with the old list as descript.bak",
     OtherEntries(6) + "demo.zip Old description @d3\r\n" + OtherEntries(6), Change::kReplace,
     RemovalMode::kBackup, "demo.zip", "New description\r\n", false},
    {"ReplacementWithoutBackup", "a replacement without a backup",
     OtherEntries(6) + "demo.zip Old description @d3\r\n" + OtherEntries(6), Change::kReplace,
     RemovalMode::kNoBackup, "demo.zip", "New description\r\n", false},
    {"ReplacementWithBackupCopy", "a replacement with the backup copied, on a host without hard links",
     OtherEntries(6) + "demo.zip Old description @d3\r\n" + OtherEntries(6), Change::kReplace,
     RemovalMode::kBackup, "demo.zip", "New description\r\n", true},
    {"NewList", "a new list", "", Change::kAppend, RemovalMode::kNoBackup, "first.zip", "The first file\r\n",
     false},
    {"NewListWithoutLinks", "a new list on a host without hard links", "", Change::kAppend,
     RemovalMode::kNoBackup, "first.zip", "The first file\r\n", true},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.what; }

// The directory as a run before this one left it: the list, an older backup, the lock
// file, all on the disk.
void SetUp(const ListDir& dir, const Scenario& s) {
  for (const auto& e : fs::directory_iterator(dir.Host())) {
    if (e.path().filename() != "work") fs::remove(e.path());
  }
  if (!s.list.empty()) {
    dir.SetList(s.list);
    WriteFile(dir.Host() / "descript.bak", kOlderBackup);
    WriteFile(dir.Host() / ".descript.ion.lock", "");
  }
  runOptions = RunOptions{};
  fileJob = FileJob{};
  fileJob.lineWidth = 46;
  fileJob.lineBreak = "@n";
  fileJob.keptCodes = " ";
  dir.Describe(s.file, s.diz);
}

// The file's change as the per-file route makes it.
void MakeChange(const ListDir& dir, const Scenario& s) {
  ListUpdate update(dir.DosDir(), fileJob.fileName, RunListPolicy());
  const bool found = FindOldEntry(update);
  if (s.change == Change::kReplace && found) update.Remove(s.mode);
  InstallDescription(update);
}

// The next run's first access to the list.
void RunAgain(const ListDir& dir) {
  fileJob = FileJob{};
  ListUpdate next(dir.DosDir(), "x.zip", RunListPolicy());
  FindOldEntry(next);
}

struct Tally {
  int cutPoints = 0;          // syncs of the change cut at, and its end
  int cuts = 0;               // with each loss
  int recoveryCutPoints = 0;  // syncs of a next run that takes an append back, and its end
  int recoveryCuts = 0;
  int scratchLeft = 0;
};

// Does `work` in a child process with the power-cut host in place, the power going at
// sync `cutAt` or after the work, losing `loss`.
void InChildCut(const ListDir& dir, const fs::path& attic, const Scenario& s, int cutAt, power_cut::Loss loss,
                const std::function<void()>& work, power_cut::Ending& ending) {
  for (const auto& e : fs::directory_iterator(attic)) fs::remove(e.path());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    power_cut::Host host(dir.Host(), attic, {s.noHardLinks});
    host.Start(cutAt, loss);
    work();
    host.CutNow(false);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(power_cut::EndingOf(status, ending)) << s.what << ": status " << status;
}

// What a cut may leave, once a run has opened the list again.
struct Outcomes {
  std::string newList;
  bool newHasBackup = false;
  std::string newBackup;
};

void ExpectOldOrNew(const ListDir& dir, const Scenario& s, const Outcomes& after, bool changeDone,
                    const std::string& what, Tally& tally) {
  const fs::path list = dir.ListHost(), backup = dir.Host() / "descript.bak";
  const bool hasList = fs::exists(list);
  const std::string now = hasList ? ReadFile(list) : "";
  const bool isNew = hasList && now == after.newList;
  if (s.list.empty()) {
    EXPECT_TRUE(!hasList || isNew) << what << ": the list is neither missing nor new";
  } else {
    EXPECT_TRUE(now == s.list || isNew) << what << ": the list is neither the old one nor the new one";
  }
  // A change reported done is on the disk.
  if (changeDone) {
    EXPECT_TRUE(isNew) << what << ": the change is lost";
  }
  // The backup: the older one, none, or the one the change makes; with the new list,
  // what the change left (under "noback", none).
  const bool hasBackup = fs::exists(backup);
  const std::string nowBackup = hasBackup ? ReadFile(backup) : "";
  if (hasBackup) {
    EXPECT_TRUE(nowBackup == kOlderBackup || nowBackup == after.newBackup) << what << ": descript.bak torn";
  }
  if (isNew) {
    EXPECT_TRUE(hasBackup == after.newHasBackup && nowBackup == after.newBackup)
        << what << ": descript.bak is not what the change left";
  }
  EXPECT_FALSE(dir.Exists(std::string(desclist::kJournalName))) << what;
  if (dir.ScratchLeft()) ++tally.scratchLeft;
}

std::string Describe(const power_cut::Ending& ending, int cutAt, const power_cut::Loss& loss) {
  return "cut at " + (ending.cutAtSync ? "sync " + std::to_string(cutAt) : std::string("the end")) +
         ", keeping " + std::to_string(std::min(loss.namesKept, ending.nameChanges)) + " of " +
         std::to_string(ending.nameChanges) + " name changes and " + power_cut::NameOf(loss.data);
}

// Calls `each(cutAt, loss)` for every sync and the end, with every loss; `each` gives
// the ending of its cut (false to stop).
template <typename Each>
void EveryCut(const char* what, int& cutPoints, Each each) {
  for (int cutAt = 1;; ++cutAt) {
    ASSERT_LT(cutAt, 50) << what << ": never ends";
    power_cut::Ending ending;
    for (std::size_t namesKept = 0;; ++namesKept) {
      for (const power_cut::Loss::Data data : power_cut::kAllData) {
        if (!each(cutAt, power_cut::Loss{namesKept, data}, ending)) return;
      }
      if (namesKept >= ending.nameChanges) break;
    }
    ++cutPoints;
    if (!ending.cutAtSync) break;
  }
}

// Every cut of one change: at each sync and after the last, with each loss. Where a
// cut leaves an append to take back, the next run is cut in turn at each of its syncs
// and after them, and a third run opens the list.
void CutEverywhere(const ListDir& dir, const fs::path& attic, const Scenario& s, Tally& tally) {
  SetUp(dir, s);
  MakeChange(dir, s);
  ASSERT_FALSE(fileJob.installFailed) << s.what;
  Outcomes after;
  after.newList = ReadFile(dir.ListHost());
  after.newHasBackup = dir.Exists("descript.bak");
  after.newBackup = after.newHasBackup ? ReadFile(dir.Host() / "descript.bak") : "";
  ASSERT_NE(after.newList, s.list) << s.what;
  const auto change = [&] { MakeChange(dir, s); };
  const auto runAgain = [&] { RunAgain(dir); };

  EveryCut(s.what, tally.cutPoints, [&](int cutAt, power_cut::Loss loss, power_cut::Ending& ending) {
    SetUp(dir, s);
    InChildCut(dir, attic, s, cutAt, loss, change, ending);
    if (::testing::Test::HasFailure()) return false;
    const std::string what = std::string(s.what) + ", " + Describe(ending, cutAt, loss);
    ++tally.cuts;
    const bool journal = dir.Exists(std::string(desclist::kJournalName));
    const std::string left = ReadFile(dir.ListHost());
    RunAgain(dir);
    ExpectOldOrNew(dir, s, after, !ending.cutAtSync, what, tally);
    if (!journal || left == s.list || left == after.newList) return !::testing::Test::HasFailure();

    // The next run takes a torn append back: it is cut too.
    int recoveryCutPoints = 0;
    EveryCut(s.what, recoveryCutPoints,
             [&](int againAt, power_cut::Loss againLoss, power_cut::Ending& again) {
               SetUp(dir, s);
               power_cut::Ending first;
               InChildCut(dir, attic, s, cutAt, loss, change, first);
               InChildCut(dir, attic, s, againAt, againLoss, runAgain, again);
               if (::testing::Test::HasFailure()) return false;
               ++tally.recoveryCuts;
               RunAgain(dir);
               ExpectOldOrNew(dir, s, after, false,
                              what + ", then the next run " + Describe(again, againAt, againLoss), tally);
               return !::testing::Test::HasFailure();
             });
    tally.recoveryCutPoints += recoveryCutPoints;
    return !::testing::Test::HasFailure();
  });
}

class PowerCut : public testing::TestWithParam<Scenario> {};

TEST_P(PowerCut, ListIsTheOldOrTheNewOneWhole) {
  const Scenario& s = GetParam();
  ListDir dir;
  testing_support::TempDir attic;
  Tally tally;
  CutEverywhere(dir, attic.path(), s, tally);
  if (HasFailure()) return;
  std::printf(
      "%s: %d cut points, %d cuts; the next run cut at %d points, %d cuts; all whole; %d left a "
      "scratch file\n",
      s.what, tally.cutPoints, tally.cuts, tally.recoveryCutPoints, tally.recoveryCuts, tally.scratchLeft);
}

INSTANTIATE_TEST_SUITE_P(Changes, PowerCut, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& param) { return param.param.name; });

}  // namespace
}  // namespace desclist_test
