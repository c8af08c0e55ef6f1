// Several runs at once on one list, as the nodes of a board and the sysop start them:
// separate quarvo processes released together, from current directories of their own
// or all from one, each describing its own files (a loose module and a zip whose
// FILE_ID.DIZ text is its own) beside a list of other files' entries. After every
// round the other entries are there byte for byte and in order, each run's files have
// exactly one entry holding their own text, and no line is anything else.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

constexpr int kRounds = 100;
constexpr int kOtherEntries = 5000;

std::string OtherEntry(int i) {
  char line[96];
  std::snprintf(line, sizeof line, "f%05d.zip Other file %d@nline two   @d%d\r\n", i, i, i % 97);
  return line;
}

// One run's files: a module and a zip, named after the run ("r1a.mod", "r1b.zip").
struct RunFiles {
  std::string module, archive;  // lower-case names
  std::string moduleTitle, dizText;
};

RunFiles FilesOf(int run) {
  const std::string stem = "r" + std::to_string(run);
  return {stem + "a.mod", stem + "b.zip", "Tune of run " + std::to_string(run),
          "Archive text of run " + std::to_string(run)};
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The old entries replaced in the replacing rounds, with a code the new entry carries.
std::string OldEntry(const std::string& name) { return name + " Old entry of " + name + " @d5\r\n"; }

enum class Policy { kAppend, kReplace };

// The whole list a round ends with would be: the other entries, then each file's new
// entry. The order of the new entries depends on the runs' timing, so the check is
// by lines.
struct Faults {
  int rounds = 0;
  int failedRuns = 0;
  int lostOther = 0;      // other entries missing or changed (counted per entry)
  int garbled = 0;        // lines that are no entry the list may hold
  int lostNew = 0;        // files without a new entry
  int doubledNew = 0;     // files with more than one entry
  int wrongText = 0;      // a new entry with another file's text, or an old entry kept
  int worstLostOther = 0;

  int total() const { return failedRuns + lostOther + garbled + lostNew + doubledNew + wrongText; }
  std::string Summary() const {
    std::ostringstream s;
    s << "over " << rounds << " rounds: " << failedRuns << " runs failed, " << lostOther
      << " other entries lost (worst round " << worstLostOther << " of " << kOtherEntries << "), "
      << garbled << " garbled lines, " << lostNew << " new entries lost, " << doubledNew
      << " doubled, " << wrongText << " with the wrong text";
    return s.str();
  }
};

class ConcurrencyTest : public AreaTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < kOtherEntries; ++i) others_ += OtherEntry(i);
  }

  void PutFiles(int runs) {
    for (int k = 0; k < runs; ++k) {
      const RunFiles f = FilesOf(k);
      Put(Upper(f.module), ModImage(f.moduleTitle, "M.K."));
      PutArchive(Format::kZip, Upper(f.archive),
                 {{"FILE_ID.DIZ", Crlf({f.dizText})}, Payload(60 + static_cast<unsigned>(k))});
    }
  }

  // The entry a file gets: its own text, the codes of its old entry when it had one.
  static std::string NewEntry(const std::string& name, const std::string& text, Policy policy) {
    return name + " " + text + (policy == Policy::kReplace ? "   @d5 \r\n" : "   \r\n");
  }

  // Starts `runs` quarvo processes, each in its current directory, released at one
  // moment, and waits for them all.
  int StartTogether(int runs, Policy policy, const std::vector<TempDir*>& cwds) {
    int gate[2];
    if (::pipe(gate) != 0) return runs;
    std::vector<pid_t> pids;
    const std::string quarvo = testing_support::BinPath("quarvo");
    for (int k = 0; k < runs; ++k) {
      const std::string mask = area_.dos() + "R" + std::to_string(k) + "?.*";
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(gate[1]);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(cwds[k]->path().c_str()) != 0) ::_exit(126);
        ::unsetenv("COMSPEC");
        char go = 0;
        while (::read(gate[0], &go, 1) < 0 && errno == EINTR) {
        }
        std::vector<const char*> argv = {quarvo.c_str(), mask.c_str()};
        if (policy == Policy::kReplace) argv.push_back("/O:Y");
        argv.push_back(nullptr);
        ::execv(quarvo.c_str(), const_cast<char**>(argv.data()));
        ::_exit(127);
      }
      pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // all runs start now
    int failed = 0;
    for (const pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed;
  }

  void CheckRound(int runs, Policy policy, Faults& faults) {
    const std::string list = List();
    std::map<std::string, std::string> expected;  // line -> its file
    std::map<std::string, int> seen;
    for (int k = 0; k < runs; ++k) {
      const RunFiles f = FilesOf(k);
      expected[NewEntry(f.module, ModuleText("mod", f.moduleTitle), policy)] = f.module;
      expected[NewEntry(f.archive, f.dizText, policy)] = f.archive;
      seen[f.module] = seen[f.archive] = 0;
    }
    int other = 0, lost = 0;
    std::size_t start = 0;
    while (start < list.size()) {
      std::size_t end = list.find("\r\n", start);
      end = end == std::string::npos ? list.size() : end + 2;
      const std::string line = list.substr(start, end - start);
      start = end;
      if (line[0] == 'f') {
        // The other entries keep their order; one that is skipped over is lost.
        const int i = std::atoi(line.c_str() + 1);
        if (i >= other && i < kOtherEntries && OtherEntry(i) == line) {
          lost += i - other;
          other = i + 1;
        } else {
          ++faults.garbled;
        }
        continue;
      }
      const auto it = expected.find(line);
      if (it != expected.end()) {
        ++seen[it->second];
        continue;
      }
      // A line of one of our files with the wrong text, or anything else.
      const std::string name = line.substr(0, line.find(' '));
      if (seen.count(name)) {
        ++seen[name];
        ++faults.wrongText;
      } else {
        ++faults.garbled;
      }
    }
    lost += kOtherEntries - other;
    faults.lostOther += lost;
    faults.worstLostOther = std::max(faults.worstLostOther, lost);
    for (const auto& [name, count] : seen) {
      if (count == 0) ++faults.lostNew;
      if (count > 1) faults.doubledNew += count - 1;
    }
  }

  // From one current directory the runs share its WorkDir's name, so each must find
  // a WorkDir of its own.
  enum class Cwd { kOwn, kShared };

  void Rounds(int runs, Policy policy, Cwd cwd = Cwd::kOwn) {
    PutFiles(runs);
    std::vector<std::unique_ptr<TempDir>> owned;
    std::vector<TempDir*> cwds;
    for (int k = 0; k < runs; ++k) {
      if (cwd == Cwd::kOwn || owned.empty()) owned.push_back(std::make_unique<TempDir>());
      cwds.push_back(owned.back().get());
    }
    std::string start = others_;
    if (policy == Policy::kReplace) {
      // The old entries stand among the others, so a removal copies around them.
      const std::size_t middle = others_.find(OtherEntry(kOtherEntries / 2));
      start = others_.substr(0, middle);
      for (int k = 0; k < runs; ++k) start += OldEntry(FilesOf(k).module) + OldEntry(FilesOf(k).archive);
      start += others_.substr(middle);
    }
    Faults faults;
    for (int round = 0; round < kRounds; ++round) {
      PutList(start);
      faults.failedRuns += StartTogether(runs, policy, cwds);
      CheckRound(runs, policy, faults);
      ++faults.rounds;
    }
    EXPECT_EQ(faults.total(), 0) << faults.Summary();
  }

  std::string others_;
};

TEST_F(ConcurrencyTest, TwoRunsReplacing) { Rounds(2, Policy::kReplace); }
TEST_F(ConcurrencyTest, ThreeRunsReplacing) { Rounds(3, Policy::kReplace); }
TEST_F(ConcurrencyTest, TwoRunsAppending) { Rounds(2, Policy::kAppend); }
TEST_F(ConcurrencyTest, ThreeRunsAppending) { Rounds(3, Policy::kAppend); }
TEST_F(ConcurrencyTest, TwoRunsReplacingFromOneDirectory) { Rounds(2, Policy::kReplace, Cwd::kShared); }
TEST_F(ConcurrencyTest, ThreeRunsReplacingFromOneDirectory) { Rounds(3, Policy::kReplace, Cwd::kShared); }
TEST_F(ConcurrencyTest, TwoRunsAppendingFromOneDirectory) { Rounds(2, Policy::kAppend, Cwd::kShared); }
TEST_F(ConcurrencyTest, ThreeRunsAppendingFromOneDirectory) { Rounds(3, Policy::kAppend, Cwd::kShared); }

}  // namespace
}  // namespace pipeline_test
