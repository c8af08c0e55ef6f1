// Faults on real files: a full disk, a scratch file that cannot be made, a rename that
// fails, and the process killed at random moments during many replacements and
// appends. After each, descript.ion is whole (old or new) and no other file's entry is
// lost.
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desclist/append_journal.h"
#include "job/work_dir_files.h"
#include "env/video.h"
#include "tests/desclist/appended_entry.h"
#include "tests/desclist/list_fixture.h"
#include "tests/support/run_binary.h"

namespace desclist_test {
namespace {

namespace fs = std::filesystem;

// Writes `path` until the file system refuses more.
void FillUp(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// Equal bytes, or where they first differ (the lists here are too long to print).
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                     << ", first difference at byte " << at;
}

// A directory on a tmpfs of 64 KiB, set as the run's target directory; the WorkDir
// lies outside it, on a disk with room.
class SmallDisk {
 public:
  SmallDisk() {
    std::error_code ec;
    if (::mount("tmpfs", root_.path().c_str(), "tmpfs", 0, "size=64k") != 0) return;
    mounted_ = true;
    runOptions = RunOptions{};
    runPaths.targetDir = Dos();
    runPaths.workDir = ShortText(work_.dos());
    passWorkDir = PassWorkDir{};  // held anew at its first use
    runPaths.descListPath = ShortText(Dos() + "descript.ion");
    fileJob = FileJob{};
    fileJob.lineWidth = 46;
    fileJob.lineBreak = "@n";
    fileJob.keptCodes = " ";
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(root_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  fs::path Host() const { return root_.path(); }
  fs::path Work() const { return work_.path(); }
  std::string Dos() const { return root_.dos(); }
  std::string List() const { return ReadFile(Host() / "descript.ion"); }

 private:
  TempDir root_;
  TempDir work_;
  bool mounted_ = false;
};

// `size` bytes of other files' entries and the entry of demo.zip (8192: two whole
// pages).
std::string PageSizedList(std::size_t size = 8192) {
  std::string list = "demo.zip Old description @d12\r\n";
  int i = 0;
  while (list.size() < size - 40) {
    char line[64];
    std::snprintf(line, sizeof line, "f%04d.zip Another file's entry\r\n", i++);
    list += line;
  }
  list += std::string(size - list.size() - 2, 'x') + "\r\n";
  return list;
}

// The list's last page has room for the start of the entry, not for all of it. An
// end-of-file mark that the append cut comes back with the rest.
TEST(FullDisk, AppendThatDoesNotFitIsTakenBack) {
  for (const std::string closing : {"", "\x1A\r\n\x1A"}) {
    SmallDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string list = PageSizedList(7000) + closing;
    WriteFile(disk.Host() / "descript.ion", list);
    WriteFile(disk.Work() / "file_id.diz", std::string(256 * 1024, 'n') + "\r\n");
    FillUp(disk.Host() / "filler");
    fileJob.fileName = "new.zip";
    bios::SetVideoMode3();
    Install(ShortText(disk.Dos()));
    EXPECT_TRUE(fileJob.installFailed);
    EXPECT_TRUE(SameBytes(disk.List(), list));
    EXPECT_NE(ScreenText().find("Description not installed: could not write descript.ion"),
              std::string::npos);
  }
}

TEST(FullDisk, RemovalThatDoesNotFitChangesNothing) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string list = PageSizedList();
  WriteFile(disk.Host() / "descript.ion", list);
  WriteFile(disk.Host() / "descript.bak", "older backup");
  WriteFile(disk.Work() / "file_id.diz", "New description\r\n");
  FillUp(disk.Host() / "filler");
  fileJob.fileName = "demo.zip";
  bios::SetVideoMode3();
  ListUpdate update(ShortText(disk.Dos()), "demo.zip");
  ASSERT_TRUE(FindOldEntry(update));
  update.Remove(RemovalMode::kBackup);
  InstallDescription(update);
  EXPECT_NE(ScreenText().find("Old description not removed: could not write descript.ion"),
            std::string::npos);
  EXPECT_TRUE(fileJob.installFailed);
  EXPECT_TRUE(SameBytes(disk.List(), list));
  EXPECT_FALSE(ScratchLeft(disk.Host()));
  // A removal that fails before its new list is complete leaves the older backup.
  EXPECT_EQ(ReadFile(disk.Host() / "descript.bak"), "older backup");
}

// The list without the old entry fits, the list with the new entry does not: the old
// entry must still be there afterwards.
TEST(FullDisk, NewEntryThatDoesNotFitKeepsTheOldOne) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string list = PageSizedList();
  WriteFile(disk.Host() / "descript.ion", list);
  WriteFile(disk.Work() / "file_id.diz", std::string(256 * 1024, 'n') + "\r\n");
  fileJob.fileName = "demo.zip";
  ListUpdate update(ShortText(disk.Dos()), "demo.zip");
  ASSERT_TRUE(FindOldEntry(update));
  // Room for the new list and the page of the lock file's note, not for the new entry.
  WriteFile(disk.Host() / "spare", std::string(8192 + 4096, 's'));
  FillUp(disk.Host() / "filler");
  fs::remove(disk.Host() / "spare");
  bios::SetVideoMode3();
  update.Remove(RemovalMode::kNoBackup);
  ASSERT_EQ(ScreenText().find("Old description not removed"), std::string::npos);
  InstallDescription(update);
  EXPECT_TRUE(fileJob.installFailed);
  EXPECT_TRUE(SameBytes(disk.List(), list));
  EXPECT_NE(ScreenText().find("Description not installed"), std::string::npos);
  EXPECT_FALSE(ScratchLeft(disk.Host()));
}

// No file can be made in the list's directory (a tmpfs out of inodes), so the new list
// cannot be: the list is as it was.
TEST(ScratchFile, CannotBeCreated) {
  TempDir root;
  if (::mount("tmpfs", root.path().c_str(), "tmpfs", 0, "size=1m,nr_inodes=8") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  {
    ListDir work;
    const std::string dosDir = root.dos();
    const std::string list = "a.zip a\r\ndemo.zip old\r\nb.zip b\r\n";
    WriteFile(root.path() / "descript.ion", list);
    WriteFile(root.path() / "descript.bak", "older backup");
    runPaths.targetDir = ShortText(dosDir);
    runPaths.workDir = ShortText(work.Dos());
    passWorkDir = PassWorkDir{};  // held anew at its first use
    WriteFile(work.Host() / "file_id.diz", "new\r\n");
    fileJob.fileName = "demo.zip";
    bios::SetVideoMode3();
    ListUpdate update(ShortText(dosDir), "demo.zip");
    ASSERT_TRUE(FindOldEntry(update));  // makes the lock file
    for (int i = 0; fs::exists(root.path()) && i < 16; ++i) {
      const int fd = ::open((root.path() / ("f" + std::to_string(i))).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) break;
      ::close(fd);
    }
    update.Remove(RemovalMode::kBackup);
    InstallDescription(update);
    EXPECT_TRUE(fileJob.installFailed);
    EXPECT_EQ(ReadFile(root.path() / "descript.ion"), list);  // neither lost nor doubled
    EXPECT_EQ(ReadFile(root.path() / "descript.bak"), "older backup");
    EXPECT_FALSE(ScratchLeft(root.path()));
    EXPECT_NE(ScreenText().find("Old description not removed"), std::string::npos);
  }
  ::umount2(root.path().c_str(), MNT_DETACH);
}

// A file mounted over descript.ion cannot be renamed over (EBUSY).
class BoundList {
 public:
  explicit BoundList(const ListDir& dir, const std::string& list) : target_(dir.ListHost()) {
    WriteFile(source_.path() / "list", list);
    WriteFile(target_, "");
    mounted_ = ::mount((source_.path() / "list").c_str(), target_.c_str(), nullptr, MS_BIND,
                       nullptr) == 0;
  }
  ~BoundList() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  TempDir source_;
  fs::path target_;
  bool mounted_ = false;
};

TEST(FailedRename, ListStaysAsItWas) {
  for (const RemovalMode mode : {RemovalMode::kBackup, RemovalMode::kNoBackup}) {
    ListDir dir;
    const std::string list = "a.zip a\r\ndemo.zip old\r\nb.zip b\r\n";
    BoundList bound(dir, list);
    if (!bound.mounted()) GTEST_SKIP() << "cannot bind-mount here";
    dir.Describe("demo.zip", "new\r\n");
    bios::SetVideoMode3();
    ListUpdate update(dir.DosDir(), "demo.zip");
    ASSERT_TRUE(FindOldEntry(update));
    update.Remove(mode);
    InstallDescription(update);
    EXPECT_TRUE(fileJob.installFailed);
    EXPECT_EQ(dir.List(), list);
    EXPECT_FALSE(dir.ScratchLeft());
    if (mode == RemovalMode::kBackup) {
      // The older backup went once the new list was complete; the backup now made
      // holds the list that is still in place.
      EXPECT_EQ(ReadFile(dir.Host() / "descript.bak"), list);
    }
    EXPECT_NE(ScreenText().find("Description not installed"), std::string::npos);
  }
}

// ---- Killed at random moments ------------------------------------------------------

constexpr int kStable = 150;
constexpr int kReplaceable = 10;

std::string StableLine(int i) {
  char line[80];
  std::snprintf(line, sizeof line, "s%03d.zip Stable entry number %d @d%d\r\n", i, i, i);
  return line;
}

std::string ReplaceableLine(int i) {
  char line[40];
  std::snprintf(line, sizeof line, "r%02d.zip first version\r\n", i);
  return line;
}

// Whole: every line ends with CR LF, every stable entry is there in its order and
// unchanged, every replaceable file has exactly one complete entry.
void ExpectWholeList(const std::string& list, const std::string& what) {
  ASSERT_FALSE(list.empty()) << what;
  ASSERT_EQ(list.substr(list.size() - 2), "\r\n") << what;
  std::vector<std::string> stable;
  std::map<std::string, int> replaceable;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << what;
    const std::string line = list.substr(start, end - start + 2);
    start = end + 2;
    if (line[0] == 's') {
      stable.push_back(line);
      continue;
    }
    ASSERT_EQ(line[0], 'r') << what << ": " << line;
    const std::string name = line.substr(0, 7);
    ++replaceable[name];
    const bool first = line == name + " first version\r\n";
    const bool made = line.rfind(name + " generation ", 0) == 0 &&
                      line.find(" of " + name + "@n") != std::string::npos &&
                      line.substr(line.size() - 5) == "   \r\n";
    EXPECT_TRUE(first || made) << what << ": " << line;
  }
  ASSERT_EQ(stable.size(), static_cast<std::size_t>(kStable)) << what;
  for (int i = 0; i < kStable; ++i) EXPECT_EQ(stable[i], StableLine(i)) << what;
  EXPECT_EQ(replaceable.size(), static_cast<std::size_t>(kReplaceable)) << what;
  for (const auto& [name, count] : replaceable) EXPECT_EQ(count, 1) << what << ": " << name;
}

pid_t StartDriver(const ListDir& dir, const char* iterations, unsigned seed, const char* mode) {
  const std::string driver = testing_support::BinPath("desclist_replace_driver");
  const std::string dosDir = dir.Dos();
  const std::string replaceable = std::to_string(kReplaceable);
  const std::string seedText = std::to_string(seed);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 1);
    ::execl(driver.c_str(), driver.c_str(), dosDir.c_str(), replaceable.c_str(), iterations,
            seedText.c_str(), mode, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

TEST(KilledDuringReplacements, ListIsAlwaysWhole) {
  for (const char* mode : {"back", "noback"}) {
    ListDir dir;
    std::string list;
    for (int i = 0; i < kStable; ++i) {
      list += StableLine(i);
      if (i % (kStable / kReplaceable) == 0) list += ReplaceableLine(i / (kStable / kReplaceable));
    }
    dir.SetList(list);
    std::mt19937 random(12345);
    for (int round = 0; round < 25; ++round) {
      const pid_t pid = StartDriver(dir, "0", random(), mode);
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 80));
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the driver ended by itself: " << status;
      const std::string what = std::string(mode) + " round " + std::to_string(round);
      ExpectWholeList(dir.List(), what);
      if (dir.Exists("descript.bak")) ExpectWholeList(ReadFile(dir.Host() / "descript.bak"), what + " backup");
    }
    // What the kills left behind (a stray scratch list, say) does not stop the next run.
    const pid_t pid = StartDriver(dir, "20", 7, mode);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ExpectWholeList(dir.List(), std::string(mode) + " after a full run");
  }
}

// A complete appended entry: kNNNNNNN.zip, a space, its letters in pieces of at most
// 46 joined by "@n", the empty codes, CR LF.
testing::AssertionResult CompleteAppendedEntry(std::string_view line) {
  const auto fail = [&](const char* why) {
    return testing::AssertionFailure()
           << why << ": " << line.substr(0, 40) << "... (" << line.size() << " bytes)";
  };
  if (line.size() < 18 || line[0] != 'k' || line.substr(8, 5) != ".zip ") return fail("no name");
  if (line.substr(line.size() - 5) != "   \r\n") return fail("no complete end");
  const unsigned n = static_cast<unsigned>(std::stoul(std::string(line.substr(1, 7))));
  const char letter = static_cast<char>('a' + n % 26);
  std::size_t letters = 0;
  std::size_t run = 0;
  for (std::size_t i = 13; i < line.size() - 5; ++i) {
    if (line[i] == letter && run < 46) {
      ++letters;
      ++run;
    } else if (line.substr(i, 2) == "@n" && run > 0) {
      ++i;
      run = 0;
    } else {
      return fail("a foreign byte");
    }
  }
  if (letters != AppendedLetters(n)) return fail("letters missing");
  return testing::AssertionSuccess();
}

// The list after the next run's first access: `before` as it was, or its text (without
// its closing mark) followed by complete appended entries.
testing::AssertionResult OldOrNewCompleteList(const std::string& list, const std::string& before) {
  if (list == before) return testing::AssertionSuccess();
  const std::size_t text = desclist::TextEnd(before.size(), before) == desclist::kNoTextEnd
                               ? before.size()
                               : static_cast<std::size_t>(desclist::TextEnd(before.size(), before));
  if (list.compare(0, text, before, 0, text) != 0) {
    return testing::AssertionFailure() << "the list before the append changed";
  }
  for (std::size_t start = text; start < list.size();) {
    const std::size_t end = list.find("\r\n", start);
    if (end == std::string::npos) return CompleteAppendedEntry(std::string_view(list).substr(start));
    const testing::AssertionResult entry =
        CompleteAppendedEntry(std::string_view(list).substr(start, end + 2 - start));
    if (!entry) return entry;
    start = end + 2;
  }
  return testing::AssertionSuccess();
}

// Killed at random moments while appending large and small entries, the list is the
// old or the new complete list once the next run has begun (a torn entry may show in
// between). The list starts over every few rounds, ending in an end-of-file mark that
// the first append takes out. The kills are dealt out to shards that run side by side,
// each in a directory of its own with a seed of its own, and each held to the share of
// kills that must fall inside an append.
constexpr int kAppendShards = 6;
constexpr int kAppendKills = 300;  // in all the shards together

class KilledDuringAppends : public testing::TestWithParam<int> {};

TEST_P(KilledDuringAppends, ListIsTheOldOrTheNewCompleteList) {
  const int shard = GetParam();
  ListDir dir;
  std::string base;
  for (int i = 0; i < kStable; ++i) base += StableLine(i);
  base += "\x1A\r\n";
  std::mt19937 random(4242 + static_cast<unsigned>(shard));
  std::string before;
  int tornBeforeTheNextRun = 0;
  int journalsLeft = 0;
  int grew = 0;
  // The shard's kills, and more on a slow machine until a tenth of them fell inside an
  // append.
  constexpr int kRounds = kAppendKills / kAppendShards;
  int round = 0;
  for (; round < kRounds || (journalsLeft < kRounds / 10 && round < 5 * kRounds); ++round) {
    if (round % 6 == 0) {
      dir.SetList(base);
      before = base;
    }
    const pid_t pid = StartDriver(dir, "0", random(), "append");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 100000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the driver ended by itself: " << status;
    const std::string what = "shard " + std::to_string(shard) + " round " + std::to_string(round);
    if (dir.Exists(std::string(desclist::kJournalName))) ++journalsLeft;
    if (!OldOrNewCompleteList(dir.List(), before)) ++tornBeforeTheNextRun;
    // The next run's first access to the list.
    {
      ListUpdate next(dir.DosDir(), "x.zip");
      FindOldEntry(next);
    }
    const std::string after = dir.List();
    ASSERT_TRUE(OldOrNewCompleteList(after, before)) << what;
    EXPECT_FALSE(dir.Exists(std::string(desclist::kJournalName))) << what;
    if (after != before) ++grew;
    before = after;
  }
  // The kills did fall inside appends, and appends did finish between them.
  EXPECT_GE(journalsLeft, kRounds / 10);
  EXPECT_GT(grew, 0);
  std::printf("shard %d: %d kills: %d left a journal, %d a torn list until the next run; %d lists grew\n",
              shard, round, journalsLeft, tornBeforeTheNextRun, grew);
}

INSTANTIATE_TEST_SUITE_P(Shards, KilledDuringAppends, testing::Range(0, kAppendShards));

}  // namespace
}  // namespace desclist_test
