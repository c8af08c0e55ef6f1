// Name lookup, the current directory and directories on a real host tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>

#include "env/dos_files.h"
#include "env/dos_paths.h"
#include "tree.h"

namespace {

using env_files_test::KeepCwd;
using env_files_test::Tree;

TEST(HostPath, ExactThenFirstFoldedThenAsGiven) {
  Tree t;
  const std::string h = t.host().string();
  const std::string d = t.dos();
  const std::pair<std::string, std::string> cases[] = {
      {d + "Files\\readme.txt", h + "/Files/readme.txt"},  // exact match wins
      {d + "FILES\\README.TXT", h + "/Files/README.TXT"},
      {d + "files\\Readme.Txt", h + "/Files/README.TXT"},  // first in byte order
      {d + "FILES\\NotHere.Txt", h + "/Files/NotHere.Txt"},
      {d + "files\\nodir\\Deeper\\x", h + "/Files/nodir/Deeper/x"},
      {d + "FILES\\a long host name.TXT", h + "/Files/A Long Host Name.txt"},
      {d + "FILES\\SUB\\..\\demo.zip", h + "/Files/DEMO.ZIP"},
      {d + "FILES\\.\\sub\\INNER.TXT", h + "/Files/sub/inner.txt"},
      {d + "FILES.", h + "/Files"},  // "NAME." names NAME
      {d + "FILES\\", h + "/Files"},
      {d + "files\\new.txt.", h + "/Files/new.txt"},
      {"C:\\", "/"},
      {"\\", "/"},
  };
  for (const auto& [dos, host] : cases) {
    const auto got = dos::HostPath(ShortText(dos));
    ASSERT_TRUE(got.has_value()) << dos;
    EXPECT_EQ(*got, host) << dos;
  }
  EXPECT_FALSE(dos::HostPath("D:\\x").has_value());
  EXPECT_FALSE(dos::HostPath("a:").has_value());
}

TEST(HostPath, RelativeNamesStartAtTheHostCurrentDirectory) {
  Tree t;
  KeepCwd keep;
  std::filesystem::current_path(t.files() / "sub");
  EXPECT_EQ(dos::HostPath("INNER.TXT"), t.host().string() + "/Files/sub/inner.txt");
  EXPECT_EQ(dos::HostPath("..\\DEMO.ZIP"), t.host().string() + "/Files/DEMO.ZIP");
  EXPECT_EQ(dos::HostPath("C:..\\mixed"), t.host().string() + "/Files/Mixed");
  EXPECT_EQ(dos::HostPath("C:"), t.host().string() + "/Files/sub");
}

TEST(HostPath, CacheSeesFilesAddedBehindItsBack) {
  Tree t;
  const std::string h = t.host().string();
  const ShortText name = ShortText(t.dos() + "FILES\\LATER.TXT");
  EXPECT_EQ(dos::HostPath(name), h + "/Files/LATER.TXT");
  // Added by someone else at once, within the same clock tick as the scan.
  testing_support::WriteFile(t.files() / "later.txt", "x");
  EXPECT_EQ(dos::HostPath(name), h + "/Files/later.txt");
  std::filesystem::remove(t.files() / "later.txt");
  EXPECT_EQ(dos::HostPath(name), h + "/Files/LATER.TXT");

  // A directory last changed long ago: its listing is trusted until mtime moves.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, t.files().c_str(), old, 0), 0);
  EXPECT_EQ(dos::HostPath(name), h + "/Files/LATER.TXT");
  testing_support::WriteFile(t.files() / "Later.txt", "x");
  EXPECT_EQ(dos::HostPath(name), h + "/Files/Later.txt");
}

// A change in the same clock tick as the scan leaves the directory's mtime as it
// was; a listing whose stamp is not older than the scan is therefore not trusted.
TEST(HostPath, AListingMadeInTheTickOfAChangeIsNotTrusted) {
  Tree t;
  const std::string h = t.host().string();
  const ShortText name = ShortText(t.dos() + "FILES\\SAME.TXT");
  // A stamp that is not before the scan: a little ahead of the clock, so that the
  // test does not depend on how quickly the lookup follows.
  struct timespec now;
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
  now.tv_sec += 30;
  const struct timespec stamp[2] = {now, now};
  ASSERT_EQ(::utimensat(AT_FDCWD, t.files().c_str(), stamp, 0), 0);
  EXPECT_EQ(dos::HostPath(name), h + "/Files/SAME.TXT");
  testing_support::WriteFile(t.files() / "same.txt", "x");
  ASSERT_EQ(::utimensat(AT_FDCWD, t.files().c_str(), stamp, 0), 0);  // as if in that tick
  EXPECT_EQ(dos::HostPath(name), h + "/Files/same.txt");
}

TEST(HostPath, CacheFollowsOurOwnChanges) {
  Tree t;
  const std::string h = t.host().string();
  const std::string d = t.dos() + "FILES\\";
  // Each change is followed by putting the directory's mtime back, so only our own
  // invalidation can make the next lookup right.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  const auto backdate = [&] { ASSERT_EQ(::utimensat(AT_FDCWD, t.files().c_str(), old, 0), 0); };
  backdate();
  EXPECT_EQ(dos::HostPath(ShortText(d + "MADE.TXT")), h + "/Files/MADE.TXT");

  dos::File f;
  ASSERT_EQ(f.Open(ShortText(d + "made.txt"), dos::OpenMode::kCreate), DosError::kNone);
  ASSERT_EQ(f.Close(), DosError::kNone);
  backdate();
  EXPECT_EQ(dos::HostPath(ShortText(d + "MADE.TXT")), h + "/Files/made.txt");
  ASSERT_EQ(dos::Rename(ShortText(d + "MADE.TXT"), ShortText(d + "moved.txt")), DosError::kNone);
  backdate();
  EXPECT_EQ(dos::HostPath(ShortText(d + "MOVED.TXT")), h + "/Files/moved.txt");
  EXPECT_EQ(dos::HostPath(ShortText(d + "MADE.TXT")), h + "/Files/MADE.TXT");
  ASSERT_EQ(dos::Erase(ShortText(d + "MOVED.TXT")), DosError::kNone);
  backdate();
  EXPECT_EQ(dos::HostPath(ShortText(d + "MOVED.TXT")), h + "/Files/MOVED.TXT");
  ASSERT_EQ(dos::MakeDirectory(ShortText(d + "newdir")), DosError::kNone);
  backdate();
  EXPECT_EQ(dos::HostPath(ShortText(d + "NEWDIR")), h + "/Files/newdir");
  ASSERT_EQ(dos::RemoveDirectory(ShortText(d + "NEWDIR")), DosError::kNone);
  backdate();
  EXPECT_EQ(dos::HostPath(ShortText(d + "NEWDIR")), h + "/Files/NEWDIR");
}

TEST(CurrentDirectory, ChangesAsDosChangesIt) {
  Tree t;
  KeepCwd keep;
  const std::string h = t.host().string();
  std::string hostDos = "C:" + h;
  for (char& c : hostDos) if (c == '/') c = '\\';

  ASSERT_EQ(dos::ChangeDirectory(ShortText(t.dos() + "FILES")), DosError::kNone);
  EXPECT_EQ(dos::CurrentDirectory(), ShortText(hostDos + "\\Files"));  // host's case
  EXPECT_EQ(dos::ChangeDirectory("SUB"), DosError::kNone);
  EXPECT_EQ(dos::CurrentDirectory(), ShortText(hostDos + "\\Files\\sub"));
  EXPECT_EQ(dos::ChangeDirectory("C:"), DosError::kNone);
  EXPECT_EQ(dos::CurrentDirectory(), ShortText(hostDos + "\\Files\\sub"));
  EXPECT_EQ(dos::ChangeDirectory("C:..\\mixed\\"), DosError::kNone);
  EXPECT_EQ(dos::CurrentDirectory(), ShortText(hostDos + "\\Files\\Mixed"));
  EXPECT_EQ(dos::ChangeDirectory("\\"), DosError::kNone);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\");

  EXPECT_EQ(dos::ChangeDirectory("D:\\"), DosError::kInvalidDrive);
  EXPECT_EQ(dos::ChangeDirectory(ShortText(t.dos() + "nodir")), DosError::kPathNotFound);
  EXPECT_EQ(dos::ChangeDirectory(ShortText(t.dos() + "files\\small.txt")), DosError::kPathNotFound);
  EXPECT_EQ(dos::ChangeDirectory(""), DosError::kPathNotFound);
  EXPECT_EQ(dos::CurrentDirectory(), "C:\\");
}

TEST(Directories, MakeAndRemoveAsDos) {
  Tree t;
  KeepCwd keep;
  const std::string d = t.dos();
  EXPECT_EQ(dos::MakeDirectory(ShortText(d + "$$$")), DosError::kNone);
  EXPECT_TRUE(std::filesystem::is_directory(t.host() / "$$$"));
  EXPECT_EQ(dos::MakeDirectory(ShortText(d + "files")), DosError::kAccessDenied);  // exists
  EXPECT_EQ(dos::MakeDirectory(ShortText(d + "no\\deeper")), DosError::kPathNotFound);
  EXPECT_EQ(dos::MakeDirectory("D:\\x"), DosError::kInvalidDrive);

  EXPECT_EQ(dos::RemoveDirectory(ShortText(d + "FILES\\SUB")), DosError::kAccessDenied);  // not empty
  EXPECT_EQ(dos::RemoveDirectory(ShortText(d + "FILES\\SMALL.TXT")), DosError::kPathNotFound);
  EXPECT_EQ(dos::RemoveDirectory(ShortText(d + "nodir")), DosError::kPathNotFound);
  ASSERT_EQ(dos::ChangeDirectory(ShortText(d + "$$$")), DosError::kNone);
  EXPECT_EQ(dos::RemoveDirectory(ShortText(d + "$$$\\")), DosError::kCurrentDirectory);
  ASSERT_EQ(dos::ChangeDirectory(".."), DosError::kNone);
  EXPECT_EQ(dos::RemoveDirectory("$$$"), DosError::kNone);
  EXPECT_FALSE(std::filesystem::exists(t.host() / "$$$"));
}

}  // namespace
