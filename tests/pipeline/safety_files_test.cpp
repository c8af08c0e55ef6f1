// End to end: files planted under the names of the list's lock and journal, and a lock
// held past /WAIT:, as a sysop's run meets them: what the file's line says, what
// standard error names, and that the list loses nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const std::string kInstalled = "Description successfully installed!";

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SafetyFilesTest : public AreaTest {
 protected:
  void SetUp() override {
    PutArchive(Format::kZip, "DEMO.ZIP", {{"FILE_ID.DIZ", Crlf({"New text"})}, Payload(60)});
    PutArchive(Format::kZip, "MORE.ZIP", {{"FILE_ID.DIZ", Crlf({"More text"})}, Payload(61)});
  }
  const std::string old_ = "other.zip Other\r\n";
};

TEST_F(SafetyFilesTest, PlantedFilesAreNamedAndCostNothing) {
  struct Case {
    const char* what;
    const char* name;  // planted under it
    bool asDirectory;  // else a link to a file outside
    std::string line;  // DEMO.ZIP's line
    std::string err;   // a line of standard error
  };
  const std::string where = Upper(area_.dos());
  const Case cases[] = {
      {"a link as the journal", ".descript.ion.journal", false, kInstalled,
       "quarvo: .descript.ion.journal in " + where + " ignored: a link"},
      {"a directory as the journal", ".descript.ion.journal", true, kInstalled,
       "quarvo: .descript.ion.journal in " + where + " ignored: not a plain file"},
      {"a link as the lock", ".descript.ion.lock", false,
       "Description not installed: .descript.ion.lock is not Quarvo's",
       "quarvo: " + where + ".descript.ion.lock is not Quarvo's (a link): remove it"},
      {"a directory as the lock", ".descript.ion.lock", true,
       "Description not installed: .descript.ion.lock is not Quarvo's",
       "quarvo: " + where + ".descript.ion.lock is not Quarvo's (not a plain file): remove it"},
  };
  TempDir outside;
  WriteFile(outside.path() / "target", "not ours");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutList(old_);
    fs::remove(At(c.name));  // the lock file an earlier run made
    if (c.asDirectory) {
      fs::create_directory(At(c.name));
    } else {
      fs::create_symlink(outside.path() / "target", At(c.name));
    }
    const RunResult r = Run({"DEMO.ZIP"});
    EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), c.line) << r.out;
    EXPECT_EQ(Count(r.err, c.err + "\n"), 1u) << r.err;
    EXPECT_EQ(List(), c.line == kInstalled ? old_ + "demo.zip New text   \r\n" : old_);
    EXPECT_EQ(ReadFile(outside.path() / "target"), "not ours");
    fs::remove(At(c.name));
  }
}

// Another process holds the lock past /WAIT:3: the first file's lookup waits and says so
// in the log (standard output is no terminal here); the next file of the pass does not
// wait again, and the pass's batch cannot be committed: a line after it says so for
// each file. Once the hold ends, a run describes both.
TEST_F(SafetyFilesTest, ALockHeldPastTheWaitCostsOneWaitAndNoEntry) {
  PutList(old_);
  const int fd = ::open(At(".descript.ion.lock").c_str(), O_RDWR | O_CREAT, 0644);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
  const auto start = std::chrono::steady_clock::now();
  RunResult r = Run({"*.ZIP", "/WAIT:3"});
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  const std::string locked = "Description not installed: descript.ion is locked by another process";
  // Whichever file the search gives first waits; the other only tries.
  EXPECT_EQ(Count(r.out, "Waiting for descript.ion..."), 1u) << r.out;
  EXPECT_EQ(Count(r.out, "\nDEMO.ZIP  " + locked), 1u) << r.out;
  EXPECT_EQ(Count(r.out, "\nMORE.ZIP  " + locked), 1u) << r.out;
  EXPECT_GE(seconds, 3);
  EXPECT_LT(seconds, 30);
  EXPECT_EQ(List(), old_);
  // Not installed because of an error: the exit code and the summary say so.
  EXPECT_EQ(r.exitCode, 75);
  EXPECT_TRUE(EndsWith(r.err, "quarvo: 2 files: 2 not installed\n")) << r.err;
  r = Run({"*.ZIP", "/WAIT:3"});
  EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kInstalled) << r.out;
  EXPECT_EQ(LineOf(r.out, "MORE.ZIP"), kInstalled) << r.out;
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace pipeline_test
