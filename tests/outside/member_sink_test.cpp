// The member sink: names appear only for complete members, limits per member and per
// call, and a replaced member counted once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "outside/standin/member_sink.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using standin::MemberSink;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Quiet: the sink's messages go to standard error, which these tests do not read.
bool Land(MemberSink& sink, const std::string& name, const std::string& data) {
  if (!sink.Admits(name, data.size()) || !sink.Begin(name)) return false;
  if (!sink.Write(data.data(), data.size())) {
    sink.Abort();
    return false;
  }
  return sink.Commit();
}

TEST(MemberSink, NothingIsVisibleBeforeCommit) {
  testing_support::TempDir tmp;
  MemberSink sink("test", {100, 1000});
  ASSERT_TRUE(sink.OpenDirectory(tmp.path().string()));
  ASSERT_TRUE(sink.Begin("FILE_ID.DIZ"));
  ASSERT_TRUE(sink.Write("half", 4));
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>());  // no name, not even a temporary one
  sink.Abort();
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>());
  EXPECT_EQ(sink.landed(), 0);
  ASSERT_TRUE(Land(sink, "FILE_ID.DIZ", "whole"));
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"FILE_ID.DIZ"});
  EXPECT_EQ(testing_support::ReadFile(tmp.path() / "FILE_ID.DIZ"), "whole");
}

TEST(MemberSink, LimitsPerMemberAndPerCall) {
  testing_support::TempDir tmp;
  MemberSink sink("test", {10, 25});
  ASSERT_TRUE(sink.OpenDirectory(tmp.path().string()));
  EXPECT_FALSE(sink.Admits("BIG", 11));           // declared too large
  EXPECT_FALSE(Land(sink, "LIAR", std::string(11, 'x')));  // admitted as small, inflates past
  EXPECT_TRUE(Land(sink, "A", std::string(10, 'a')));
  EXPECT_TRUE(Land(sink, "B", std::string(10, 'b')));
  EXPECT_FALSE(Land(sink, "C", std::string(10, 'c')));  // 30 > 25
  EXPECT_TRUE(Land(sink, "A", std::string(10, 'A')));   // replaces A: still 20
  EXPECT_TRUE(Land(sink, "C", std::string(5, 'c')));    // 25
  EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(testing_support::ReadFile(tmp.path() / "A"), std::string(10, 'A'));
}

TEST(MemberSink, ANameHeldByADirectoryIsLeftAlone) {
  testing_support::TempDir tmp;
  fs::create_directories(tmp.path() / "FILE_ID.DIZ" / "inner");
  MemberSink sink("test", {100, 1000});
  ASSERT_TRUE(sink.OpenDirectory(tmp.path().string()));
  EXPECT_FALSE(Land(sink, "FILE_ID.DIZ", "data"));
  EXPECT_TRUE(fs::is_directory(tmp.path() / "FILE_ID.DIZ" / "inner"));
  EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"FILE_ID.DIZ"});
}

TEST(MemberSink, ALinkAtTheNameIsReplacedNotFollowed) {
  testing_support::TempDir tmp;
  fs::create_directories(tmp.path() / "work");
  testing_support::WriteFile(tmp.path() / "target", "keep");
  fs::create_symlink(tmp.path() / "target", tmp.path() / "work" / "FILE_ID.DIZ");
  MemberSink sink("test", {100, 1000});
  ASSERT_TRUE(sink.OpenDirectory((tmp.path() / "work").string()));
  EXPECT_TRUE(Land(sink, "FILE_ID.DIZ", "new"));
  EXPECT_EQ(testing_support::ReadFile(tmp.path() / "target"), "keep");
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "work" / "FILE_ID.DIZ"));
  EXPECT_EQ(testing_support::ReadFile(tmp.path() / "work" / "FILE_ID.DIZ"), "new");
}

TEST(MemberSink, NoDirectoryNoSink) {
  testing_support::TempDir tmp;
  testing_support::WriteFile(tmp.path() / "file", "x");
  MemberSink sink("test", {100, 1000});
  EXPECT_FALSE(sink.OpenDirectory((tmp.path() / "file").string()));
  EXPECT_FALSE(sink.OpenDirectory((tmp.path() / "missing").string()));
}

}  // namespace
