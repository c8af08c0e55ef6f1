// What start-up and the walk leave on the screen grid: the banner block with the
// multitasker's line, and the colours of the "Processing dir: " header.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "env/console.h"
#include "job/work_dir_files.h"
#include "env/multitasker.h"
#include "env/screen.h"
#include "env/video.h"
#include "recognise/paths.h"
#include "run/run.h"
#include "job/run_options.h"
#include "run/startup.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string RowText(int row) {
  std::string s;
  for (int c = 0; c < bios::kColumns; ++c) s.push_back(static_cast<char>(bios::Screen()[row * bios::kColumns + c].ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The last row that begins with `prefix`, or -1.
int FindRow(const std::string& prefix) {
  for (int r = bios::kRows - 1; r >= 0; --r) {
    if (RowText(r).rfind(prefix, 0) == 0) return r;
  }
  return -1;
}

TEST(Banner, MultitaskerLineAndOneReleasedSlice) {
  int releases = 0;
  env::SetInterruptAnswers([&](std::uint8_t interrupt, env::Registers& regs) {
    if (interrupt == 0x21 && regs.ax == 0x2B01) regs.ax = 0x2B00;  // DesqView answers
    if (interrupt == 0x21 && regs.ax == 0x3001) regs.ax = 0x0005;  // DOS 5
    if (interrupt == 0x15 && regs.ax == 0x1000) ++releases;
  });
  const int code = env::DetectMultitasker();
  ASSERT_EQ(code, 1);
  bios::SetVideoMode3();
  ShowBanner(code);
  EXPECT_EQ(RowText(0), "");
  EXPECT_EQ(RowText(1), kBanner);
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(RowText(3), "DesqView detected.");
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(releases, 1);

  env::SetInterruptAnswers({});
  ASSERT_EQ(env::DetectMultitasker(), 0);
  bios::SetVideoMode3();
  ShowBanner(0);
  EXPECT_EQ(RowText(3), "");
  bios::GetCursorPosition(row, column);
  EXPECT_EQ(row, 3);
}

TEST(ProcessTree, HeaderInWhiteThenLightGrey) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "sub");
  runOptions = RunOptions{};
  runPaths.startDir = tmp.dos();
  runPaths.workDir = CanonicalPath(tmp.dos() + "work\\");
  passWorkDir = PassWorkDir{};  // held anew at its first use
  runPaths.fileMask = "*.zip";
  bios::SetVideoMode3();
  con::TextColor(7);

  ProcessTree(tmp.dos());
  con::Write(std::string_view("x"));

  const std::string header = "Processing dir: " + tmp.dos() + "SUB\\";
  const int row = FindRow("Processing dir: ");
  ASSERT_GE(row, 0);
  ASSERT_EQ(RowText(row), header + "x");
  EXPECT_EQ(RowText(row - 2), "Processing dir: " + tmp.dos());
  for (std::size_t c = 0; c < header.size(); ++c) {
    EXPECT_EQ(bios::Screen()[row * bios::kColumns + c].attr, 0x0F) << c;
  }
  // The next output (the end of the run here) is light grey again.
  EXPECT_EQ(bios::Screen()[row * bios::kColumns + header.size()].ch, 'x');
  EXPECT_EQ(bios::Screen()[row * bios::kColumns + header.size()].attr, 0x07);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "WORK"));
}

}  // namespace
