// The work directory in a command tail against the one Quarvo hands down in the
// environment: our command processor and stand-ins refuse a tail that names another.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinPath;
using testing_support::RunProgram;
using testing_support::TempDir;

const std::string kDemo = std::string(QUARVO_SOURCE_DIR) + "/samples/files/DEMO.ZIP";

std::string Dos(const fs::path& p) {
  std::string d = "C:" + p.string();
  for (char& c : d) if (c == '/') c = '\\';
  return d + "\\";
}

std::vector<std::string> HandedDown(const fs::path& dir) {
  struct stat st {};
  EXPECT_EQ(stat(dir.c_str(), &st), 0) << dir;
  return {"QUARVO_WORKDIR=" + dir.string(),
          "QUARVO_WORKDIR_ID=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)};
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Through the command processor and straight to the stand-in, as a foreign COMSPEC
// would start it.
testing_support::RunResult Unzip(bool viaCommand, const std::string& workDirDos, const fs::path& cwd,
                                 const std::vector<std::string>& env) {
  const std::string tail = "-d -o DEMO.ZIP FILE_ID.DIZ " + workDirDos;
  if (viaCommand) return RunProgram(BinPath("command"), {"/c pkunzip " + tail}, cwd, "", env);
  return RunProgram(BinPath("unpackers/pkunzip"), {tail}, cwd, "", env);
}

TEST(HandedDownWorkDir, ATailNamingAnotherDirectoryIsRefused) {
  for (const bool viaCommand : {true, false}) {
    SCOPED_TRACE(viaCommand ? "command" : "pkunzip");
    TempDir tmp;
    fs::copy_file(kDemo, tmp.path() / "DEMO.ZIP");
    fs::create_directories(tmp.path() / "ours");
    fs::create_directories(tmp.path() / "other");
    const auto r = Unzip(viaCommand, Dos(tmp.path() / "other"), tmp.path(), HandedDown(tmp.path() / "ours"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("not the directory Quarvo handed down"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(tmp.path() / "other"));
    EXPECT_TRUE(fs::is_empty(tmp.path() / "ours"));
  }
}

TEST(HandedDownWorkDir, TheHandedDownDirectoryIsUsedEvenBesideACaseTwin) {
  // The tail names the work directory in upper case, as the runner does; with T/bbs and
  // T/BBS side by side the lookup alone would take T/BBS.
  for (const bool viaCommand : {true, false}) {
    SCOPED_TRACE(viaCommand ? "command" : "pkunzip");
    TempDir tmp;
    fs::copy_file(kDemo, tmp.path() / "DEMO.ZIP");
    const fs::path ours = tmp.path() / "t" / "bbs" / "$$$";
    fs::create_directories(ours);
    fs::create_directories(tmp.path() / "t" / "BBS" / "$$$");
    const std::string upper = Upper(Dos(ours));
    const auto r = Unzip(viaCommand, upper, tmp.path(), HandedDown(ours));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(ours / "FILE_ID.DIZ"));
    EXPECT_TRUE(fs::is_empty(tmp.path() / "t" / "BBS" / "$$$"));

    // Without the hand-down the same text takes the twin, as the lookup always has.
    fs::remove(ours / "FILE_ID.DIZ");
    const auto plain = Unzip(viaCommand, upper, tmp.path(), {"-QUARVO_WORKDIR", "-QUARVO_WORKDIR_ID"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(fs::exists(tmp.path() / "t" / "BBS" / "$$$" / "FILE_ID.DIZ"));
  }
}

}  // namespace
