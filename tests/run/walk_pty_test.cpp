// The /S walk in a real terminal: the "Processing dir: " header in white, the entries
// after it in light grey again, the same text as the plain transcript.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_screen.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(WalkPty, HeaderInWhiteEntriesInLightGrey) {
  TempDir tmp;
  testing_support::WriteFile(tmp.path() / "sub" / "descript.ion", "");
  testing_support::WriteFile(tmp.path() / "sub" / "a.txt", std::string(1000, 'a'));
  testing_support::PtyScreen::Options o;
  o.cwd = tmp.path();
  testing_support::PtyScreen pty(testing_support::BinPath("quarvo"), {"/s", "*.txt"}, o);
  ASSERT_EQ(pty.WaitExit(), 0);
  const auto& s = pty.screen();

  const std::string top = "Processing dir: " + tmp.dos();
  ASSERT_LE(top.size() + 4, 80u);  // the SUB header fits on one row
  int row = -1;
  for (int r = 0; r < s.rows(); ++r) {
    if (s.Row(r) == top + "SUB\\") row = r;
  }
  ASSERT_GE(row, 0) << s.Text();
  EXPECT_EQ(s.Row(row - 2), top);
  for (int c = 0; c < static_cast<int>(top.size()) + 4; ++c) {
    EXPECT_EQ(s.At(row, c).fg, 15) << c;
    EXPECT_EQ(s.At(row - 2, c < static_cast<int>(top.size()) ? c : 0).fg, 15) << c;
  }
  EXPECT_EQ(s.Row(row + 1), "Processing A.TXT  File too small...");
  EXPECT_EQ(s.At(row + 1, 0).fg, 7);
  EXPECT_EQ(s.At(row + 1, 0).bg, 0);
}

}  // namespace
