// The list on a shared host: the wait for another run's lock, the second lookup under
// the lock when another run changed the file's entry meanwhile, names planted as links,
// a read-only list, and the old scratch name as an ordinary upload.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "env/video.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

namespace fs = std::filesystem;

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Another run's hold on the list's lock, let go after `hold_ms`.
class OtherRunHolds {
 public:
  OtherRunHolds(const ListDir& dir, int hold_ms) {
    fd_ = ::open((dir.Host() / ".descript.ion.lock").c_str(), O_RDWR | O_CREAT, 0644);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    release_ = std::thread([this, hold_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      ::close(fd_);
    });
  }
  ~OtherRunHolds() { release_.join(); }
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  std::thread release_;
};

TEST(ListLock, AWaitOverTwoSecondsIsSaidOnceOnTheFilesLine) {
  for (const int hold_ms : {300, 2600}) {
    SCOPED_TRACE(hold_ms);
    ListDir dir;
    dir.SetList("a.zip a\r\n");
    dir.Describe("new.zip", "New\r\n");
    bios::SetVideoMode3();
    {
      OtherRunHolds other(dir, hold_ms);
      ASSERT_TRUE(other.locked());
      Install(dir.DosDir());
    }
    EXPECT_FALSE(fileJob.installFailed);
    EXPECT_EQ(dir.List(), "a.zip a\r\nnew.zip New   \r\n");
    EXPECT_EQ(Count(ScreenText(), "Waiting for descript.ion..."), hold_ms > 2000 ? 1u : 0u);
  }
}

// A hold that outlasts /WAIT: costs that file its entry, said on its line, and the rest
// of the directory's pass only tries the lock; /WAIT:0 does not wait at all.
TEST(ListLock, AHoldPastTheWaitCostsOnlyThatFile) {
  using Clock = std::chrono::steady_clock;
  for (const int waitSeconds : {1, 0}) {
    SCOPED_TRACE(waitSeconds);
    ListDir dir;
    const std::string list = "a.zip a\r\n";
    dir.SetList(list);
    runOptions.lockWaitSeconds = waitSeconds;
    OtherRunHolds other(dir, 4000);
    ASSERT_TRUE(other.locked());
    for (const char* name : {"new.zip", "two.zip"}) {
      SCOPED_TRACE(name);
      dir.Describe(name, "New\r\n");
      bios::SetVideoMode3();
      const auto start = Clock::now();
      Install(dir.DosDir());
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      EXPECT_TRUE(fileJob.installFailed);
      EXPECT_EQ(Count(ScreenText(), "Description not installed: descript.ion is locked by another process"), 1u)
          << ScreenText();
      EXPECT_EQ(dir.List(), list);
      // Only the first file of a pass that waits waits; the hold lasts beyond both.
      const bool waits = waitSeconds > 0 && std::string(name) == "new.zip";
      EXPECT_EQ(waited >= 900, waits) << waited;
    }
  }
}

// Files under the lock file's name that no run of ours made: never opened for writing,
// truncated or locked; the file's line says whose fault it is.
TEST(ListLock, APlantedLockFileIsNeverTakenForOurs) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    void (*plant)(const fs::path& at, const fs::path& outside);
    bool needsRoot;
  };
  const Case cases[] = {
      {"a link to a file only its owner may read",
       [](const fs::path& at, const fs::path& outside) {
         WriteFile(outside, "secret");
         ::chmod(outside.c_str(), 0600);
         fs::create_symlink(outside, at);
       },
       false},
      {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, false},
      {"a directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }, false},
      {"another account's upload",
       [](const fs::path& at, const fs::path&) {
         WriteFile(at, "an upload of someone else's");
         ASSERT_EQ(::chown(at.c_str(), 4321, 4321), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    ListDir dir;
    TempDir outside;
    const std::string list = "a.zip a\r\n";
    dir.SetList(list);
    const fs::path at = dir.Host() / ".descript.ion.lock";
    c.plant(at, outside.path() / "target");
    const bool regular = fs::is_regular_file(fs::symlink_status(at));
    const std::string before = regular ? ReadFile(at) : "";
    dir.Describe("new.zip", "New\r\n");
    bios::SetVideoMode3();
    Install(dir.DosDir());
    EXPECT_TRUE(fileJob.installFailed);
    EXPECT_EQ(Count(ScreenText(), "Description not installed: .descript.ion.lock is not Quarvo's"), 1u)
        << ScreenText();
    EXPECT_EQ(dir.List(), list);
    if (regular) {
      EXPECT_EQ(ReadFile(at), before);
    }
    if (fs::exists(outside.path() / "target")) {
      EXPECT_EQ(ReadFile(outside.path() / "target"), "secret");
    }
  }
}

// Another run changes the file's entry between this run's lookup and its installation.
TEST(ListLock, TheEntryIsLookedUpAgainUnderTheLock) {
  struct Case {
    const char* what;
    std::string before;  // the list at the lookup
    std::string meanwhile;  // the list another run left
    bool keepOld;           // the policy: /O:N keeps (the start value), /O:Y replaces
    std::string after;
    bool changed;  // the line says so
  };
  const std::string theirs = "demo.zip Theirs @d3\r\n";
  const Case cases[] = {
      {"added, kept", "a.zip a\r\n", "a.zip a\r\n" + theirs, true, "a.zip a\r\n" + theirs, true},
      {"added, replaced", "a.zip a\r\n", theirs + "a.zip a\r\n", false,
       "a.zip a\r\ndemo.zip Ours   @d3 \r\n", true},
      {"removed", "demo.zip Old @d1\r\na.zip a\r\n", "a.zip a\r\n", false,
       "a.zip a\r\ndemo.zip Ours   \r\n", true},
      {"replaced by another text", "demo.zip Old @d1\r\na.zip a\r\n", "a.zip a\r\n" + theirs, false,
       "a.zip a\r\ndemo.zip Ours   @d3 \r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListDir dir;
    runOptions.keepOld = c.keepOld;
    dir.SetList(c.before);
    dir.Describe("demo.zip", "Ours\r\n");
    bios::SetVideoMode3();
    ListUpdate update(dir.DosDir(), "demo.zip", RunListPolicy());
    const bool found = FindOldEntry(update);
    dir.SetList(c.meanwhile);
    if (found) update.Remove(RemovalMode::kNoBackup);
    InstallDescription(update);
    EXPECT_EQ(dir.List(), c.after);
    const std::string screen = ScreenText();
    EXPECT_EQ(Count(screen, "(entry changed by another run)"), c.changed ? 1u : 0u) << screen;
    const bool kept = c.after == c.meanwhile;
    EXPECT_EQ(fileJob.installFailed, kept);
    EXPECT_EQ(Count(screen, "Old description used"), kept ? 1u : 0u);
    EXPECT_FALSE(dir.ScratchLeft());
  }
}

// Names beside the list planted as links to a file outside: nothing is written through
// them, and the list keeps its old entry where the link is the list or its lock.
TEST(ListLock, NothingIsWrittenThroughALink) {
  struct Case {
    const char* planted;
    std::string line;   // on the file's screen line, empty when installed
    bool installed;
  };
  const Case cases[] = {
      {"descript.ion", "Description not installed: descript.ion is a link", false},
      {".descript.ion.lock", "Description not installed: .descript.ion.lock is not Quarvo's", false},
      {"descript.bak", "", true},
      {"newdes.ion", "", true},
  };
  const std::string list = "a.zip a\r\ndemo.zip Old\r\n";
  for (const bool replacing : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.planted) + (replacing ? " replacing" : " appending"));
      ListDir dir;
      TempDir outside;
      const fs::path target = outside.path() / "precious";
      WriteFile(target, c.planted == std::string("descript.ion") ? list : "precious bytes");
      const std::string targetBytes = ReadFile(target);
      if (c.planted != std::string("descript.ion")) dir.SetList(list);
      fs::create_symlink(target, dir.Host() / c.planted);
      runOptions.makeBackup = true;
      const std::string name = replacing ? "demo.zip" : "new.zip";
      dir.Describe(name, "New\r\n");
      bios::SetVideoMode3();
      ListUpdate update(dir.DosDir(), ShortText(name));
      const bool found = FindOldEntry(update);
      EXPECT_EQ(found, replacing);
      if (found) update.Remove(RemovalMode::kBackup);
      InstallDescription(update);
      EXPECT_EQ(ReadFile(target), targetBytes);
      EXPECT_EQ(fileJob.installFailed, !c.installed);
      if (!c.line.empty()) {
        EXPECT_NE(ScreenText().find(c.line), std::string::npos) << ScreenText();
      }
      if (c.installed) {
        EXPECT_EQ(dir.List(), replacing ? "a.zip a\r\ndemo.zip New   \r\n" : list + "new.zip New   \r\n");
        EXPECT_FALSE(fs::is_symlink(dir.ListHost()));
      } else if (c.planted != std::string("descript.ion")) {
        EXPECT_EQ(dir.List(), list);
      }
      EXPECT_TRUE(fs::is_symlink(dir.Host() / c.planted) || c.planted == std::string("descript.bak"));
    }
  }
}

// A scratch list that a killed run left, named in the lock file, goes at the next
// locked step; one that is a link goes as a link, what it points to stays.
TEST(ListLock, AKilledRunsScratchFileIsErasedUnderTheLock) {
  ListDir dir;
  TempDir outside;
  WriteFile(outside.path() / "precious", "precious bytes");
  dir.SetList("a.zip a\r\n");
  const std::string stale = ".descript.ion.new-0123456789";
  const std::string planted = ".descript.ion.new-abcdefghij";
  WriteFile(dir.Host() / stale, "half a list");
  fs::create_symlink(outside.path() / "precious", dir.Host() / planted);
  WriteFile(dir.Host() / ".descript.ion.lock", stale + "\n" + planted + "\n../outside\n");
  dir.Describe("new.zip", "New\r\n");
  Install(dir.DosDir());
  EXPECT_EQ(dir.List(), "a.zip a\r\nnew.zip New   \r\n");
  EXPECT_FALSE(dir.ScratchLeft());
  EXPECT_EQ(ReadFile(outside.path() / "precious"), "precious bytes");
  EXPECT_EQ(ReadFile(dir.Host() / ".descript.ion.lock"), "");
}

TEST(ListLock, AReadOnlyListIsNotReplaced) {
  ListDir dir;
  const std::string list = "a.zip a\r\ndemo.zip Old\r\n";
  dir.SetList(list);
  fs::permissions(dir.ListHost(), fs::perms(0444));
  for (const bool replacing : {true, false}) {
    SCOPED_TRACE(replacing);
    const std::string name = replacing ? "demo.zip" : "new.zip";
    dir.Describe(name, "New\r\n");
    bios::SetVideoMode3();
    ListUpdate update(dir.DosDir(), ShortText(name));
    if (FindOldEntry(update)) update.Remove(RemovalMode::kNoBackup);
    InstallDescription(update);
    EXPECT_TRUE(fileJob.installFailed);
    EXPECT_NE(ScreenText().find("Description not installed: could not write descript.ion (error 5)"),
              std::string::npos);
    EXPECT_EQ(dir.List(), list);
    EXPECT_EQ(fs::status(dir.ListHost()).permissions() & fs::perms::all, fs::perms(0444));
  }
}

// The list's own bits go to the new list and to a lock file made beside it, so every
// account that may write the list may still write and lock it.
TEST(ListLock, TheNewListAndTheLockFileKeepTheListsBits) {
  ListDir dir;
  dir.SetList("a.zip a\r\ndemo.zip Old\r\n");
  ::chmod(dir.ListHost().c_str(), 0664);
  const mode_t mask = ::umask(022);
  dir.Describe("demo.zip", "New\r\n");
  ListUpdate update(dir.DosDir(), "demo.zip");
  ASSERT_TRUE(FindOldEntry(update));
  update.Remove(RemovalMode::kNoBackup);
  InstallDescription(update);
  ::umask(mask);
  EXPECT_EQ(dir.List(), "a.zip a\r\ndemo.zip New   \r\n");
  EXPECT_EQ(fs::status(dir.ListHost()).permissions() & fs::perms::all, fs::perms(0664));
  EXPECT_EQ(fs::status(dir.Host() / ".descript.ion.lock").permissions() & fs::perms::all, fs::perms(0664));
}

// NEWDES.ION is no name of ours any more: an upload of that name outlives a replacement.
TEST(ListLock, AnUploadedNewdesIonIsLeftAlone) {
  ListDir dir;
  dir.SetList("a.zip a\r\ndemo.zip Old\r\n");
  WriteFile(dir.Host() / "NEWDES.ION", "an upload");
  dir.Describe("demo.zip", "New\r\n");
  ListUpdate update(dir.DosDir(), "demo.zip");
  ASSERT_TRUE(FindOldEntry(update));
  update.Remove(RemovalMode::kBackup);
  InstallDescription(update);
  EXPECT_EQ(dir.List(), "a.zip a\r\ndemo.zip New   \r\n");
  EXPECT_EQ(ReadFile(dir.Host() / "NEWDES.ION"), "an upload");
}

}  // namespace
}  // namespace desclist_test
