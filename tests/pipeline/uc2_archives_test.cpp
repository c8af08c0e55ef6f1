// UC2 archives that UltraCompressor II made, described by a whole run of quarvo: each
// gets the very list entry that a zip of the same members gets (made here with the
// host's zip from the archive's input files). The archives copied into the tests are
// always there; the rest are read from ../shared/archives/ when it is there.
#include <sstream>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

struct Uc2Fixture {
  fs::path archive;
  // The members the zip gets: their paths and input files (the newest revision only).
  std::vector<std::pair<std::string, fs::path>> members;
};

std::vector<Uc2Fixture> Uc2Fixtures() {
  std::vector<Uc2Fixture> fixtures;
  const fs::path here = fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside";
  const fs::path shared = fs::path(QUARVO_SOURCE_DIR) / ".." / "shared" / "archives";
  for (const auto& [root, tsv] : {std::pair{here, here / "uc2" / "MEMBERS.tsv"}, std::pair{shared, shared / "MEMBERS.tsv"}}) {
    if (!fs::is_regular_file(tsv)) continue;
    std::istringstream lines(ReadFile(tsv));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
      std::vector<std::string> f;
      std::istringstream cols(line);
      for (std::string col; std::getline(cols, col, '\t');) f.push_back(col);
      if (f.size() < 5 || f[0].rfind("uc2/", 0) != 0 || f[1].ends_with(" (old revision)")) continue;
      std::string member = f[1];
      if (member.ends_with(" (current)")) member.resize(member.size() - std::string(" (current)").size());
      if (fixtures.empty() || fixtures.back().archive != root / f[0]) fixtures.push_back({root / f[0], {}});
      fixtures.back().members.push_back({member, root / f[4]});
    }
  }
  return fixtures;
}

// Quarvo passes over files of 1000 bytes or less. A small archive is made larger by
// bytes after its end: UC2 is read from its headers on, and the zip gets them as its
// archive comment, which nothing here reads.
constexpr std::size_t kLargerThanTooSmall = 1100;

class Uc2Archives : public AreaTest {};

TEST_F(Uc2Archives, DescribedAsAZipOfTheSameMembersIs) {
  std::size_t compared = 0, described = 0;
  for (const Uc2Fixture& fixture : Uc2Fixtures()) {
    SCOPED_TRACE(fixture.archive.string());
    TempDir area;
    std::string uc2 = ReadFile(fixture.archive);
    if (uc2.size() < kLargerThanTooSmall) uc2.resize(kLargerThanTooSmall, '\0');
    WriteFile(area.path() / "ARCHIVE.UC2", uc2);

    TempDir stage;
    std::vector<std::string> args = {"-q", "-X", (stage.path() / "out.zip").string()};
    for (const auto& [path, input] : fixture.members) {
      fs::create_directories((stage.path() / path).parent_path());
      fs::copy_file(input, stage.path() / path);
      args.push_back(path);
    }
    RunResult z = testing_support::RunProgram("/usr/bin/zip", args, stage.path());
    ASSERT_EQ(z.exitCode, 0) << z.err;
    const std::size_t zipSize = fs::file_size(stage.path() / "out.zip");
    if (zipSize < kLargerThanTooSmall) {
      z = testing_support::RunProgram("/usr/bin/zip", {"-q", "-z", (stage.path() / "out.zip").string()},
                                      stage.path(), std::string(kLargerThanTooSmall - zipSize, 'c') + "\n");
      ASSERT_EQ(z.exitCode, 0) << z.err;
    }
    fs::copy_file(stage.path() / "out.zip", area.path() / "ARCHIVE.ZIP");

    const RunResult r = testing_support::RunQuarvo({"*.*"}, area.path(), "", {"-COMSPEC"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string list = ReadFile(area.path() / "descript.ion");
    std::string uc2Entry, zipEntry;
    std::istringstream entries(list);
    for (std::string entry; std::getline(entries, entry);) {
      if (entry.rfind("archive.uc2 ", 0) == 0) uc2Entry = entry.substr(12);
      if (entry.rfind("archive.zip ", 0) == 0) zipEntry = entry.substr(12);
    }
    EXPECT_EQ(uc2Entry, zipEntry) << list << r.out;
    EXPECT_EQ(LineOf(r.out, "ARCHIVE.UC2"), LineOf(r.out, "ARCHIVE.ZIP")) << r.out;
    ++compared;
    described += uc2Entry.empty() ? 0 : 1;
  }
  EXPECT_GE(compared, 8u);
  std::cout << "uc2: " << compared << " archives described as the zips of their members (" << described
            << " with an entry in the list)\n";
}

#ifdef QUARVO_TEST_HOOKS
// The unpacker worker reads the dictionary at its start: missing there, a UC2 archive is
// described by nothing, and the other archives of the run as always.
TEST_F(Uc2Archives, WithoutTheDictionaryAUc2ArchiveGivesNoMaterial) {
  const fs::path here = fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" / "uc2";
  Put("ARCHIVE.UC2", ReadFile(here / "diz_root.uc2"));
  PutArchive(Format::kZip, "ARCHIVE.ZIP",
             {{"FILE_ID.DIZ", ReadFile(here / "inputs" / "FILE_ID.DIZ")}, Payload()});
  const fs::path nowhere = At("nowhere") / "SUPER.DAT";
  const RunResult r = Run({"*.*"}, "", {"QUARVO_TEST_UC2_DICTIONARY=" + nowhere.string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(LineOf(r.out, "ARCHIVE.UC2"), "No description-material found!") << r.out;
  const std::string list = List();
  EXPECT_EQ(list.find("archive.uc2"), std::string::npos) << list;
  EXPECT_NE(list.find("archive.zip QUARVO FIXTURE v1.0 - ROOT FILE_ID.DIZ"), std::string::npos) << list;
}
#endif

}  // namespace
}  // namespace pipeline_test
