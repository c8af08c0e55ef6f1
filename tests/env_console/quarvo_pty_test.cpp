// The quarvo binary with no arguments in a pseudo-terminal: the same lines as in a pipe.
#include <gtest/gtest.h>

#include <termios.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pty_screen.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(QuarvoPty, NoArgumentsShowsBannerAndUsageAsInAPipe) {
  testing_support::TempDir dir;
  const auto piped = testing_support::RunQuarvo({}, dir.path());
  ASSERT_EQ(piped.exitCode, 0);
  const std::vector<std::string> expected = Lines(piped.out);
  ASSERT_GE(expected.size(), 19u);
  EXPECT_EQ(expected[0], "");
  EXPECT_EQ(expected[1].rfind("Quarvo v1.02, ", 0), 0u);

  testing_support::PtyScreen::Options o;
  o.cwd = dir.path();
  testing_support::PtyScreen pty(testing_support::BinPath("quarvo"), {}, o);
  EXPECT_EQ(pty.WaitExit(), 0);
  const auto& s = pty.screen();
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(s.Row(static_cast<int>(r)), expected[r]) << r;
  // A line end, banner, empty line, 16 usage lines and two line ends: the cursor
  // waits at the start of the row after the empty last one.
  EXPECT_EQ(s.CursorRow(), static_cast<int>(expected.size()));
  EXPECT_EQ(s.CursorColumn(), 0);
  EXPECT_EQ(s.At(1, 0).fg, 7);
  EXPECT_EQ(s.At(1, 0).bg, 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  const termios t = pty.Termios();
  EXPECT_TRUE((t.c_lflag & ICANON) && (t.c_lflag & ECHO));
}

}  // namespace
