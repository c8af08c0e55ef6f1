// Which WorkDir a pass may empty: never the start directory, the directory being
// processed or a drive root, however the paths are spelled.
#include "run/directory_pass.h"

#include <gtest/gtest.h>

namespace {

TEST(MayEmptyWorkDir, RefusesTheUsersDirectoriesAndRoots) {
  struct Case {
    const char* work;
    const char* start;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      {"C:\\TMP\\WORK\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", true},
      {"C:\\TMP\\FILES\\WORK\\", "C:\\TMP", "C:\\TMP\\FILES\\", true},  // below the target
      {"C:\\TMP\\START\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", false},
      {"C:\\TMP\\START\\", "c:\\tmp\\start", "C:\\TMP\\FILES\\", false},
      {"C:\\TMP\\START\\", "C:\\TMP\\X\\..\\START", "C:\\TMP\\FILES\\", false},
      {"C:\\TMP\\FILES\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", false},
      {"C:\\TMP\\FILES\\", "C:\\TMP\\START", "c:\\tmp\\files\\.\\", false},
      {"C:\\TMP\\FILES\\", "C:\\TMP\\START", "C:\\TMP\\FILES", false},
      {"C:\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", false},
      {"\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", false},
      {"C:\\TMP\\..\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", false},
      {"D:\\WORK\\", "C:\\TMP\\START", "C:\\TMP\\FILES\\", false},  // cannot be named
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayEmptyWorkDir(c.work, c.start, c.target), c.allowed)
        << c.work << " | " << c.start << " | " << c.target;
  }
}

}  // namespace
