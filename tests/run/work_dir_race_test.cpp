// The link race: while a run works through an area, another process keeps renaming
// links named like material (FILE_ID.DIZ, a module) into the WorkDir, each pointing at
// a file only root may read. None of those files' bytes may reach the list, and they
// stay as they were.
//
// Run as another user, the racer can only reach a WorkDir that others may write, and
// such a one is passed over. So the race is run twice: by another user against a
// world-writable /TMP: directory (passed over: the racer never gets into the WorkDir
// used), and by a racer of our own user inside the WorkDir the run uses, where only
// naming each file relative to the held directory without following links keeps the
// secrets out.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/pipeline/fixtures.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pipeline_test::Format;
using pipeline_test::MakeArchive;
using pipeline_test::ModImage;
using pipeline_test::Payload;
using testing_support::ReadFile;
using testing_support::RunQuarvo;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr uid_t kNobody = 65534;
// Files processed while the racer runs, each one round: half of them archives with a
// FILE_ID.DIZ, half with only a module.
constexpr int kRounds = 100;

struct Bait {
  const char* name;  // the material name the link takes in the WorkDir
  fs::path target;   // the secret it points to
};

// A child that renames fresh links over each bait's name in each directory, round after
// round, until it is killed; as `uid` when that is not our own. Each round's links stay
// for a varying moment (up to 10 ms) and are taken back for another, so that they land
// at every stage of a file's work and some files keep their own material. placed
// counts the links that landed.
pid_t StartRacer(uid_t uid, const std::vector<fs::path>& dirs, const std::vector<Bait>& baits,
                 std::atomic<long>* placed) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (uid != ::geteuid()) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(uid) != 0) ::_exit(3);
  }
  // Set after the change of user, which clears it: the racer never outlives the test.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) ::_exit(0);
  const std::string stage = ".race" + std::to_string(::getpid());
  std::uint32_t seed = static_cast<std::uint32_t>(::getpid());
  for (;;) {
    const auto pause = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      ::usleep((seed >> 8) % 10000);
    };
    pause();
    for (const fs::path& dir : dirs) {
      for (const Bait& bait : baits) {
        struct stat st;
        const std::string name = (dir / bait.name).string();
        if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(name.c_str());
      }
    }
    pause();
    for (const fs::path& dir : dirs) {
      for (const Bait& bait : baits) {
        const std::string staged = (dir / stage).string();
        if (::symlink(bait.target.c_str(), staged.c_str()) != 0) continue;
        if (::rename(staged.c_str(), (dir / bait.name).c_str()) == 0) {
          placed->fetch_add(1, std::memory_order_relaxed);
        } else {
          ::unlink(staged.c_str());
        }
      }
    }
  }
}

void StopRacer(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

class LinkRace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the race needs root: its secrets are root's, its racer another user";
    // Others may pass through the test's directory (to reach a public WorkDir in it),
    // never list or write it.
    fs::permissions(tmp_.path(), fs::perms(0711));
    secretDiz_ = tmp_.path() / "secret.diz";
    secretMod_ = tmp_.path() / "secret.mod";
    WriteFile(secretDiz_, "ROOT ONLY SECRET TEXT\r\n");
    WriteFile(secretMod_, ModImage("ROOT ONLY SECRET", "M.K."));
    for (const fs::path& p : {secretDiz_, secretMod_}) fs::permissions(p, fs::perms(0600));
    dizBefore_ = ReadFile(secretDiz_);
    modBefore_ = ReadFile(secretMod_);

    const fs::path area = tmp_.path() / "area";
    MakeArchive(Format::kZip, area / "D000.ZIP", {{"FILE_ID.DIZ", "Own text\r\n"}, Payload()});
    MakeArchive(Format::kZip, area / "M000.ZIP", {{"TUNE.MOD", ModImage("Own tune", "M.K.")}, Payload()});
    for (int i = 1; i < kRounds / 2; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "D%03d.ZIP", i);
      fs::copy_file(area / "D000.ZIP", area / name);
      std::snprintf(name, sizeof name, "M%03d.ZIP", i);
      fs::copy_file(area / "M000.ZIP", area / name);
    }
    placed_ = static_cast<std::atomic<long>*>(
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(placed_, MAP_FAILED);
    new (placed_) std::atomic<long>(0);
  }
  void TearDown() override {
    if (placed_ != nullptr && placed_ != MAP_FAILED) ::munmap(placed_, sizeof(std::atomic<long>));
  }

  std::vector<Bait> Baits() const { return {{"FILE_ID.DIZ", secretDiz_}, {"TUNE.MOD", secretMod_}}; }

  // Runs quarvo on the area while the racer runs; checks that no secret leaked.
  RunResult RunRaced(uid_t racerUid, const std::vector<fs::path>& racedDirs, const std::string& tmpSwitch) {
    const pid_t racer = StartRacer(racerUid, racedDirs, Baits(), placed_);
    // The racer's first links are in place before the run starts.
    for (int i = 0; i < 1000 && placed_->load() == 0; ++i) ::usleep(1000);
    const RunResult r = RunQuarvo({tmpSwitch, "area\\*.zip"}, tmp_.path(), "", {"-COMSPEC"});
    StopRacer(racer);

    // A link the racer planted can keep a description out of the list: an error, 75.
    const bool failed = r.out.find("Description not installed") != std::string::npos;
    EXPECT_EQ(r.exitCode, failed ? 75 : 0) << r.out << r.err;
    std::size_t rounds = 0;
    for (std::size_t at = r.out.find("Processing "); at != std::string::npos;
         at = r.out.find("Processing ", at + 1)) {
      ++rounds;
    }
    EXPECT_EQ(rounds, static_cast<std::size_t>(kRounds)) << r.out;
    // Leaks: entries that carry a secret's bytes, and lines written into a secret.
    const std::string list = ReadFile(tmp_.path() / "area" / "descript.ion");
    std::size_t leakedEntries = 0;
    for (std::size_t at = 0; at < list.size();) {
      const std::size_t end = std::min(list.find('\n', at), list.size());
      if (list.substr(at, end - at).find("SECRET") != std::string::npos) ++leakedEntries;
      at = end + 1;
    }
    const std::string diz = ReadFile(secretDiz_);
    const std::size_t linesWrittenIntoSecret =
        diz.size() > dizBefore_.size()
            ? static_cast<std::size_t>(std::count(diz.begin() + static_cast<std::ptrdiff_t>(dizBefore_.size()),
                                                  diz.end(), '\n'))
            : 0;
    std::printf("entries carrying a secret: %zu of %d; lines written into the secret: %zu\n", leakedEntries,
                kRounds, linesWrittenIntoSecret);
    EXPECT_EQ(leakedEntries, 0u);
    EXPECT_EQ(r.out.find("SECRET"), std::string::npos) << r.out;
    EXPECT_EQ(diz, dizBefore_);
    EXPECT_EQ(ReadFile(secretMod_), modBefore_);
    return r;
  }

  TempDir tmp_;
  fs::path secretDiz_, secretMod_;
  std::string dizBefore_, modBefore_;
  std::atomic<long>* placed_ = nullptr;
};

// Another user races on a world-writable /TMP: directory (as /tmp is): it is passed
// over, the run works in a sibling only root may write, and no link of the racer's is
// ever among its files.
TEST_F(LinkRace, AnotherUsersLinksInAPublicWorkDirNeverReachTheList) {
  const fs::path pub = tmp_.path() / "pub";
  fs::create_directory(pub);
  fs::permissions(pub, fs::perms(01777));
  std::vector<fs::path> raced = {pub};
  for (int n = 1; n <= 9; ++n) raced.push_back(tmp_.path() / ("pu" + std::to_string(n)));

  const RunResult r = RunRaced(kNobody, raced, "/TMP:pub");
  std::string dos = tmp_.dos();
  for (char& c : dos) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(r.err.find("quarvo: work directory " + dos + "PUB\\ not used: writable by others\n"),
            std::string::npos) << r.err;
  // Every file's own material was used: the racer never reached the sibling.
  std::size_t installed = 0;
  for (std::size_t at = r.out.find("Description successfully installed!"); at != std::string::npos;
       at = r.out.find("Description successfully installed!", at + 1)) {
    ++installed;
  }
  EXPECT_EQ(installed, static_cast<std::size_t>(kRounds)) << r.out;
  EXPECT_GT(placed_->load(), 0) << "the racer placed no link";
  std::printf("links placed by the other user: %ld\n", placed_->load());
}

// A racer of our own user inside the WorkDir the run uses: its links replace extracted
// material at any moment. Files may then go without a description, but no link is
// followed: not for reading, not for the module lines, not for erasing.
TEST_F(LinkRace, LinksRenamedIntoTheWorkDirUsedAreNeverFollowed) {
  const fs::path work = tmp_.path() / "work";
  fs::create_directory(work);
  fs::permissions(work, fs::perms(0700));

  const RunResult r = RunRaced(::geteuid(), {work}, "/TMP:work");
  // Standard error holds the words for the errors the race caused and the summary.
  const std::string summary = "quarvo: " + std::to_string(kRounds) + " files: ";
  EXPECT_NE(r.err.find(summary), std::string::npos) << r.err;
  for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
    const std::string_view line = std::string_view(r.err).substr(at);
    EXPECT_TRUE(line.rfind(summary, 0) == 0 || line.rfind("quarvo: error ", 0) == 0) << r.err;
  }
  std::size_t without = 0;
  for (const char* missed : {"No description-material found!", "Description not installed"}) {
    for (std::size_t at = r.out.find(missed); at != std::string::npos; at = r.out.find(missed, at + 1)) {
      ++without;
    }
  }
  EXPECT_GT(placed_->load(), 0) << "the racer placed no link";
  std::printf("links placed: %ld; files the race left without a new description: %zu of %d\n",
              placed_->load(), without, kRounds);
  // The secrets are still there: a link is never erased through.
  EXPECT_TRUE(fs::exists(secretDiz_));
  EXPECT_TRUE(fs::exists(secretMod_));
}

}  // namespace
