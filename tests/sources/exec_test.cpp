// Running a child: start errors, the one-argument tail, standard input, exit codes and
// signals, the vector swap, and the child's output through the console vector.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "env/exec.h"
#include "sources/output_capture.h"
#include "tests/sources/run_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadCalls;
using testing_support::ScopedEnv;

class ExecTest : public ::testing::Test {
 protected:
  ExecTest() : record_(tmp_.path() / "record.txt"), recordFile_("RECORD_FILE", record_.string()) {}
  testing_support::TempDir tmp_;
  fs::path record_;
  ScopedEnv recordFile_;
};

TEST_F(ExecTest, ProgramsThatCannotStart) {
  fs::create_directories(tmp_.path() / "dir");
  testing_support::WriteFile(tmp_.path() / "plain", "data");
  testing_support::WriteFile(tmp_.path() / "noformat", "just text, no interpreter line\n");
  fs::permissions(tmp_.path() / "noformat", fs::perms::owner_all);
  struct Case {
    std::string program;
    DosError expected;
  };
  const Case cases[] = {
      {(tmp_.path() / "missing").string(), DosError::kFileNotFound},
      {(tmp_.path() / "plain").string(), DosError::kAccessDenied},
      {(tmp_.path() / "dir").string(), DosError::kAccessDenied},
      {(tmp_.path() / "noformat").string(), DosError::kBadFormat},
  };
  for (const Case& c : cases) {
    const dos::ExecResult r = dos::Exec(c.program, "/c x");
    EXPECT_EQ(r.startError, c.expected) << c.program;
  }
  EXPECT_FALSE(Ok(dos::Exec("", "/c x").startError));
  EXPECT_FALSE(Ok(dos::Exec("Q:\\COMMAND.COM", "/c x").startError));
  EXPECT_TRUE(ReadCalls(record_).empty());
}

TEST_F(ExecTest, TheTailIsOneArgumentCutAt126) {
  const std::string tail = "/c " + std::string(200, 'x') + " with spaces";
  const dos::ExecResult r = dos::Exec(testing_support::kRecorder, tail);
  ASSERT_TRUE(Ok(r.startError));
  const auto calls = ReadCalls(record_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tail, tail.substr(0, 126));
  EXPECT_EQ(calls[0].info, "argc=2 sigint=default stdin=0");
}

TEST_F(ExecTest, ExitCodesAndSignals) {
  struct Case {
    std::string exits;
    bool normalEnd;
    int exitCode;
  };
  const Case cases[] = {{"0", true, 0}, {"1", true, 1}, {"255", true, 255}, {"k9", false, 0},
                        {"k2", false, 0}, {"k15", false, 0}};
  for (const Case& c : cases) {
    fs::remove(record_);
    ScopedEnv exits("RECORD_EXITS", c.exits);
    const dos::ExecResult r = dos::Exec(testing_support::kRecorder, "/c x");
    EXPECT_TRUE(Ok(r.startError));
    EXPECT_EQ(r.normalEnd, c.normalEnd) << c.exits;
    if (c.normalEnd) {
      EXPECT_EQ(r.exitCode, c.exitCode) << c.exits;
    }
  }
}

TEST_F(ExecTest, SwappedVectorsIgnoreBreaksInTheParentOnly) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  dos::SwapVectors();
  struct sigaction during {}, quit {};
  sigaction(SIGINT, nullptr, &during);
  sigaction(SIGQUIT, nullptr, &quit);
  EXPECT_EQ(during.sa_handler, SIG_IGN);
  EXPECT_EQ(quit.sa_handler, SIG_IGN);
  const dos::ExecResult r = dos::Exec(testing_support::kRecorder, "/c x");
  dos::SwapVectors();
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  ASSERT_TRUE(Ok(r.startError));
  const auto calls = ReadCalls(record_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].info.find("sigint=default"), std::string::npos);
}

TEST_F(ExecTest, StandardOutputAndErrorFillTheCapture) {
  ScopedEnv output("RECORD_OUTPUT", "ab");
  ScopedEnv count("RECORD_OUTPUT_COUNT", "10000");  // 20000 bytes, then "E" on stderr
  capture::Reset();
  capture::Allocate(0x4000);
  capture::InstallHook();
  const dos::ExecResult r = dos::Exec(testing_support::kRecorder, "/c x");
  ASSERT_TRUE(Ok(r.startError));
  const capture::OutputCapture* block = capture::Current();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->count, 0x4000 - 4);
  EXPECT_EQ(block->data[0], 'a');
  EXPECT_EQ(block->data[1], 'b');
  EXPECT_EQ(block->data[0x4000 - 5], 'E');
  capture::RemoveHook();
  capture::Release();
}

TEST_F(ExecTest, AChildThatWritesNothingLeavesTheCaptureEmpty) {
  capture::Reset();
  capture::Allocate(0x4000);
  capture::InstallHook();
  EXPECT_TRUE(Ok(dos::Exec(testing_support::kRecorder, "/c x").startError));
  EXPECT_EQ(capture::Current()->count, 0);
  capture::RemoveHook();
  capture::Release();
}

// A background program that keeps the output pipe open must not hold the run up.
TEST_F(ExecTest, AProgramLeftRunningByTheChildIsNotWaitedFor) {
  ScopedEnv linger("RECORD_LINGER", "1");
  const auto start = std::chrono::steady_clock::now();
  const dos::ExecResult r = dos::Exec(testing_support::kRecorder, "/c x");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(r.normalEnd);
  EXPECT_LT(waited, std::chrono::seconds(30));  // the lingering child sleeps 60 s
  std::ifstream in(record_);
  std::string word;
  long pid = 0;
  while (in >> word) if (word == "linger") in >> pid;
  if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

// One that goes on writing into the pipe must not hold it up either: after the child's
// end only what was written by then is taken.
TEST_F(ExecTest, AProgramLeftWritingByTheChildIsNotDrainedForever) {
  const fs::path script = tmp_.path() / "chatter";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\n(while :; do echo chatter; done) &\necho started\nexit 3\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  capture::Reset();
  capture::Allocate(0x4000);
  capture::InstallHook();
  const dos::ExecResult r = dos::Exec(script.string(), "/c x");
  capture::RemoveHook();
  capture::Release();
  EXPECT_TRUE(r.normalEnd);
  EXPECT_EQ(r.exitCode, 3);
  // The writer ends by SIGPIPE once the pipe's reader is gone.
}

}  // namespace
