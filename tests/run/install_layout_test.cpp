// Where the binary finds its command processor (and that one its unpackers) when it is
// not run from the build tree: quarvo and its helpers copied into the installed layout
// (bin/, libexec/quarvo/), and quarvo alone, which says on standard error where it looked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinPath;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// A copy, not a link: the programs find their helpers from their own resolved path.
void CopyProgram(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

TEST(InstalledLayout, HelpersAreFoundInLibexecOrTheRunSaysWhereItLooked) {
  struct Case {
    const char* what;
    bool withHelpers;
  };
  for (const Case c : {Case{"installed layout", true}, Case{"quarvo alone", false}}) {
    SCOPED_TRACE(c.what);
    TempDir prefix;
    TempDir area;
    const fs::path root = fs::canonical(prefix.path());  // as the binary sees its own path
    const fs::path bin = root / "bin";
    const fs::path helpers = root / "libexec" / "quarvo";
    CopyProgram(BinPath("quarvo"), bin / "quarvo");
    if (c.withHelpers) {
      CopyProgram(BinPath("command"), helpers / "command");
      for (const auto& entry : fs::directory_iterator(BinPath("unpackers"))) {
        CopyProgram(entry.path(), helpers / "unpackers" / entry.path().filename());
      }
    }
    fs::copy_file(std::string(QUARVO_SOURCE_DIR) + "/samples/files/DEMO.ZIP",
                  area.path() / "DEMO.ZIP");

    const RunResult r = RunProgram((bin / "quarvo").string(), {"*.zip"}, area.path(), "",
                                   {"-COMSPEC"});
    // Without the helpers the archive's description cannot be installed: an error.
    EXPECT_EQ(r.exitCode, c.withHelpers ? 0 : 75);
    const std::string list = ReadFile(area.path() / "descript.ion");
    if (c.withHelpers) {
      EXPECT_NE(r.out.find("Description successfully installed!"), std::string::npos) << r.out;
      EXPECT_EQ(list.rfind("demo.zip DemoMaker 2.1 - makes demos@nfor your BBS.", 0), 0u) << list;
      EXPECT_EQ(r.err, "quarvo: 1 file: 1 described\n");
    } else {
      EXPECT_NE(r.out.find("Could not execute unpacker..."), std::string::npos) << r.out;
      EXPECT_EQ(list, "");
      // One line, after the run, naming both places.
      EXPECT_EQ(r.err, "quarvo: the command processor is neither " + (bin / "command").string() +
                           " nor " + (helpers / "command").string() +
                           ", so no archive can be unpacked (reinstall, or set COMSPEC)\n"
                           "quarvo: 1 file: 1 not installed\n");
    }
  }
}

}  // namespace
