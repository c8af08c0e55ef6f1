// Directory claims: a claimed directory is held against every other claim, also one of
// the same process, until it is released or its process ends; a made one is held from
// the moment its name exists and leaves nothing behind when it is removed.
#include "env/dir_claim.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Outcome = dos::DirectoryClaim::Outcome;
using testing_support::TempDir;
using testing_support::WriteFile;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(DirectoryClaim, MadeHeldReleasedAndRemoved) {
  TempDir tmp;
  const ShortText work = tmp.dos() + "$$$";

  dos::DirectoryClaim first = dos::DirectoryClaim::Take(work);
  ASSERT_EQ(first.outcome(), Outcome::kMade);
  struct stat st;
  ASSERT_EQ(::stat((tmp.path() / "$$$").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The scratch name it was made under is gone: the parent holds the WorkDir alone.
  EXPECT_EQ(Names(tmp.path()), std::set<std::string>{"$$$"});

  EXPECT_EQ(dos::DirectoryClaim::Take(work).outcome(), Outcome::kHeld);
  first.Release();
  dos::DirectoryClaim again = dos::DirectoryClaim::Take(work);
  EXPECT_EQ(again.outcome(), Outcome::kExisting);
  EXPECT_EQ(dos::DirectoryClaim::Take(work).outcome(), Outcome::kHeld);

  WriteFile(tmp.path() / "$$$" / "LEFT.TXT", "x");
  EXPECT_FALSE(Ok(again.RemoveAndRelease()));  // not empty: stays, and is let go
  EXPECT_TRUE(fs::is_directory(tmp.path() / "$$$"));
  fs::remove(tmp.path() / "$$$" / "LEFT.TXT");
  dos::DirectoryClaim last = dos::DirectoryClaim::Take(work);
  ASSERT_EQ(last.outcome(), Outcome::kExisting);
  EXPECT_TRUE(Ok(last.RemoveAndRelease()));
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(DirectoryClaim, NamesThatCannotBeClaimed) {
  TempDir tmp;
  WriteFile(tmp.path() / "AFILE", "x");
  fs::create_directory(tmp.path() / "real");
  fs::create_directory_symlink("real", tmp.path() / "LINK");
  fs::create_symlink("nowhere", tmp.path() / "DANGLING");
  struct Case {
    const char* name;
    Outcome outcome;
  };
  for (const Case c : {Case{"AFILE", Outcome::kNotDirectory}, Case{"LINK", Outcome::kLink},
                       Case{"DANGLING", Outcome::kLink}, Case{"NODIR\\DEEPER", Outcome::kFailed}}) {
    const dos::DirectoryClaim claim = dos::DirectoryClaim::Take(tmp.dos() + c.name);
    EXPECT_EQ(claim.outcome(), c.outcome) << c.name;
    EXPECT_FALSE(claim.Holds()) << c.name;
  }
  EXPECT_EQ(dos::DirectoryClaim::Take(tmp.dos() + "NODIR\\DEEPER").error(), DosError::kPathNotFound);
  EXPECT_EQ(Names(tmp.path()), (std::set<std::string>{"AFILE", "real", "LINK", "DANGLING"}));
}

TEST(DirectoryClaim, EndsWithItsProcess) {
  TempDir tmp;
  const ShortText work = tmp.dos() + "$$$";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    dos::DirectoryClaim held = dos::DirectoryClaim::Take(work);
    const char b = held.Holds() ? 'y' : 'n';
    (void)!::write(ready[1], &b, 1);
    ::pause();
    ::_exit(0);
  }
  char b = 0;
  ASSERT_EQ(::read(ready[0], &b, 1), 1);
  ASSERT_EQ(b, 'y');
  EXPECT_EQ(dos::DirectoryClaim::Take(work).outcome(), Outcome::kHeld);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Killed, it leaves its directory behind, free.
  EXPECT_EQ(dos::DirectoryClaim::Take(work).outcome(), Outcome::kExisting);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
