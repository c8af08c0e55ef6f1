// A run killed while its pass commits entries in batches: the list is always whole (the
// other entries byte for byte, each file's old entry or its new one, never both, never
// a torn line), and the next run describes what the killed one had not committed.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

constexpr int kFiles = 80;
constexpr int kOthers = 200;
constexpr int kTrials = 8;

std::string Name(int i) { return std::string("k") + (i < 10 ? "0" : "") + std::to_string(i) + ".zip"; }
std::string OldEntry(int i) { return Name(i) + " Old entry of " + Name(i) + " @d5\r\n"; }
std::string NewEntry(int i) { return Name(i) + " Text of " + Name(i) + "   @d5 \r\n"; }
std::string Other(int i) { return "o" + std::to_string(1000 + i) + ".zip Other file " + std::to_string(i) + "\r\n"; }

class BatchKillTest : public AreaTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) {
      PutArchive(Format::kZip, Upper(Name(i)), {{"FILE_ID.DIZ", Crlf({"Text of " + Name(i)})}, Payload(100 + i)});
    }
    for (int i = 0; i < kOthers; ++i) (i < kOthers / 2 ? front_ : back_) += Other(i);
    others_ = front_ + back_;
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // The list holds the others in order and, for each file, its old or its new entry,
  // once; anything else is a fault. Gives how many files have their new entry.
  int Check(const std::string& list) {
    std::map<std::string, int> seen;
    std::string others;
    std::size_t at = 0;
    while (at < list.size()) {
      const std::size_t end = list.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "a torn last line";
      if (end == std::string::npos) break;
      const std::string line = list.substr(at, end + 2 - at);
      at = end + 2;
      if (line[0] == 'o') {
        others += line;
        continue;
      }
      bool known = false;
      for (int i = 0; i < kFiles && !known; ++i) {
        if (line == OldEntry(i)) {
          seen[Name(i)] += 1;
          known = true;
        } else if (line == NewEntry(i)) {
          seen[Name(i)] += 1000;
          known = true;
        }
      }
      EXPECT_TRUE(known) << "garbled: " << line;
    }
    EXPECT_EQ(others, others_);
    int fresh = 0;
    for (int i = 0; i < kFiles; ++i) {
      const int n = seen[Name(i)];
      EXPECT_TRUE(n == 1 || n == 1000) << Name(i) << " has " << n % 1000 << " old and " << n / 1000 << " new";
      if (n == 1000) ++fresh;
    }
    return fresh;
  }
  std::string front_, back_, others_;
};

TEST_F(BatchKillTest, AKilledRunLosesAtMostItsBatchAndNeverTearsTheList) {
  std::mt19937 rng(20261221);
  std::string old;
  for (int i = 0; i < kFiles; ++i) old += OldEntry(i);
  int midway = 0;
  for (int trial = 0; trial < kTrials && !HasFailure(); ++trial) {
    PutList(front_ + old + back_);
    testing_support::Started s =
        testing_support::StartProgram(testing_support::BinPath("quarvo"), {"*.ZIP", "/O:Y"}, area_.path(), {"-COMSPEC"});
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 3000)(rng)));
    ::kill(s.pid, SIGKILL);
    testing_support::Finish(s);
    const int fresh = Check(List());
    if (fresh > 0 && fresh < kFiles) ++midway;
    // The next run describes the rest.
    const RunResult r = Run({"*.ZIP", "/O:Y"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Check(List()), kFiles) << r.out;
  }
  std::printf("%d of %d kills came between the first and the last file's commit\n", midway, kTrials);
}

}  // namespace
}  // namespace pipeline_test
