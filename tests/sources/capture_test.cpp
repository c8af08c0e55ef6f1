// The output capture: the block's bounds and the hook's saved vector.
#include <gtest/gtest.h>

#include "env/exec.h"
#include "sources/output_capture.h"

namespace {

void OtherHandler(std::uint8_t) {}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture::RemoveHook();
    capture::Release();
    capture::Reset();
    dos::SetConsoleOutputVector(&OtherHandler);
  }
  void TearDown() override {
    capture::RemoveHook();
    capture::Release();
    dos::SetConsoleOutputVector(nullptr);
  }
};

TEST_F(CaptureTest, FreshBlockIsClearedAndCountsNothing) {
  capture::Allocate(0x4000);
  const capture::OutputCapture* block = capture::Current();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->capacity, 0x4000);
  EXPECT_EQ(block->count, 0);
  for (int i = 0; i < 0x4000 - 4; ++i) ASSERT_EQ(block->data[i], 0) << i;
}

TEST_F(CaptureTest, CharactersAreStoredInOrder) {
  capture::Allocate(64);
  for (char c : std::string("abc")) capture::Handler(static_cast<std::uint8_t>(c));
  const capture::OutputCapture* block = capture::Current();
  EXPECT_EQ(block->count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data), 3), "abc");
  EXPECT_EQ(block->data[3], 0);
}

TEST_F(CaptureTest, FullBlockKeepsReplacingItsLastCharacter) {
  capture::Allocate(16);  // 12 data bytes
  for (int i = 0; i < 40; ++i) capture::Handler(static_cast<std::uint8_t>('A' + i % 26));
  const capture::OutputCapture* block = capture::Current();
  EXPECT_EQ(block->count, 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data), 11), "ABCDEFGHIJK");
  EXPECT_EQ(block->data[11], 'A' + 39 % 26);  // the last character written
}

TEST_F(CaptureTest, RequestsAboveTheLimitAreCut) {
  for (std::uint32_t request : {64001u, 70000u, 0x10000u, 0xFFFFFFFFu}) {
    capture::Allocate(request);
    ASSERT_NE(capture::Current(), nullptr);
    EXPECT_EQ(capture::Current()->capacity, 64000) << request;
    capture::Release();
  }
}

TEST_F(CaptureTest, RemoveAndReleaseWithoutInstallChangeNothing) {
  capture::RemoveHook();
  capture::Release();
  EXPECT_EQ(dos::GetConsoleOutputVector(), &OtherHandler);
  EXPECT_EQ(capture::Current(), nullptr);
}

TEST_F(CaptureTest, InstallingTwiceKeepsTheFirstSavedVector) {
  capture::InstallHook();
  EXPECT_EQ(dos::GetConsoleOutputVector(), &capture::Handler);
  capture::InstallHook();
  capture::RemoveHook();
  EXPECT_EQ(dos::GetConsoleOutputVector(), &OtherHandler);
  capture::RemoveHook();  // nothing saved any more
  EXPECT_EQ(dos::GetConsoleOutputVector(), &OtherHandler);
}

TEST_F(CaptureTest, AfterReleaseAnInstalledHandlerDropsCharacters) {
  capture::Allocate(64);
  capture::InstallHook();
  capture::Release();
  EXPECT_EQ(capture::Current(), nullptr);
  capture::Handler('x');  // must not touch the released block
  EXPECT_EQ(capture::Current(), nullptr);
}

TEST_F(CaptureTest, ResetForgetsTheBlockWithoutReleasingIt) {
  capture::Allocate(64);
  const capture::OutputCapture* before = capture::Current();
  capture::Handler('x');
  capture::Reset();
  EXPECT_EQ(capture::Current(), nullptr);
  capture::Handler('y');  // dropped
  EXPECT_EQ(before->count, 1);
}

}  // namespace
