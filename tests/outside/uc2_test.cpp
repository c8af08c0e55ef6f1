// Our own UC2 reader: on archives that UltraCompressor II itself made (a few copied here,
// the rest read from ../shared/archives/ when it is there), on their damaged copies, on
// every cut and every flipped byte of a small one, and on archives made here byte by
// byte to hold what no UC.EXE writes (loops among masters, huge sizes, climbing
// directories, other volumes, unknown methods).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "dosnames/short_name.h"
#include "outside/standin/dos_names.h"
#include "outside/standin/member_sink.h"
#include "outside/standin/standin.h"
#include "outside/standin/uc2_dictionary.h"
#include "tests/outside/extraction_harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Scene;

const char* kDescription = "file_id.diz desc.sdi";

std::string Sha256(const std::string& bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  std::string hex;
  for (const std::uint8_t b : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// One line of a MEMBERS.tsv: which member of which archive has which bytes.
struct Row {
  std::string archive;  // "uc2/diz_root.uc2", below root
  std::string member;   // "SUBDIR/FILE_ID.DIZ"; a revision has " (old revision)" or " (current)"
  std::string sha256;
  std::string input;    // the input file, below root
};

// The fixtures: those copied here, and the whole set when ../shared/archives/ is there.
struct FixtureSet {
  fs::path root;
  std::vector<Row> rows;
};

std::vector<FixtureSet> Fixtures() {
  std::vector<FixtureSet> sets;
  for (const fs::path& root : {fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside",
                               fs::path(QUARVO_SOURCE_DIR) / ".." / "shared" / "archives"}) {
    const fs::path tsv = root == fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" ? root / "uc2" / "MEMBERS.tsv"
                                                                                   : root / "MEMBERS.tsv";
    if (!fs::is_regular_file(tsv)) continue;
    FixtureSet set{root, {}};
    std::istringstream lines(testing_support::ReadFile(tsv));
    std::string line;
    std::getline(lines, line);  // the column names
    while (std::getline(lines, line)) {
      std::vector<std::string> f;
      std::istringstream cols(line);
      for (std::string col; std::getline(cols, col, '\t');) f.push_back(col);
      if (f.size() >= 5 && f[0].rfind("uc2/", 0) == 0) set.rows.push_back({f[0], f[1], f[3], f[4]});
    }
    sets.push_back(std::move(set));
  }
  return sets;
}

// What a call for `*.*` must leave: the newest revision of each member, and of members
// landing under one 8.3 name the one nearest the root, the first among equals.
std::map<std::string, std::string> ExpectedLanding(const std::vector<Row>& rows, const std::string& archive,
                                                   bool descriptionsOnly) {
  std::map<std::string, std::pair<std::size_t, std::string>> best;
  for (const Row& row : rows) {
    if (row.archive != archive || row.member.ends_with(" (old revision)")) continue;
    std::string path = row.member;
    if (path.ends_with(" (current)")) path.resize(path.size() - std::string(" (current)").size());
    const std::string name = dosnames::ShortNameOf(standin::BaseName(path));
    if (descriptionsOnly && name != "FILE_ID.DIZ" && name != "DESC.SDI") continue;
    const std::size_t depth = standin::DepthOf(path);
    const auto it = best.find(name);
    if (it == best.end() || depth < it->second.first) best[name] = {depth, row.sha256};
  }
  std::map<std::string, std::string> expected;
  for (const auto& [name, found] : best) expected[name] = found.second;
  return expected;
}

std::map<std::string, std::string> Hashes(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> hashes;
  for (const auto& [name, bytes] : files) hashes[name] = Sha256(bytes);
  return hashes;
}

TEST(Uc2RealArchives, EveryMemberTheRulesTakeLandsWithItsHash) {
  std::size_t archives = 0, members = 0;
  for (const FixtureSet& set : Fixtures()) {
    std::vector<std::string> names;
    for (const Row& row : set.rows)
      if (names.empty() || names.back() != row.archive) names.push_back(row.archive);
    for (const std::string& archive : names) {
      for (const bool description : {false, true}) {
        SCOPED_TRACE(set.root.string() + " " + archive + (description ? " (description call)" : ""));
        Scene scene;
        fs::copy_file(set.root / archive, scene.ArcDir() / "TEST.UC2");
        const auto r = scene.Run("uc e", "test.uc2", description ? kDescription : "*.*", false);
        const auto expected = ExpectedLanding(set.rows, archive, description);
        EXPECT_EQ(r.exitCode, expected.empty() ? 1 : 0) << r.err;
        EXPECT_EQ(Hashes(scene.WorkFiles()), expected) << r.err;
        EXPECT_EQ(scene.Strays({"TEST.UC2"}), std::vector<std::string>());
        if (!description) members += expected.size();
      }
      ++archives;
    }
  }
  // The copies here alone are 8 archives; ../shared/archives/ adds its 21.
  EXPECT_GE(archives, 8u);
  std::cout << "uc2: " << archives << " archives, " << members << " members landed as MEMBERS.tsv says\n";
}

TEST(Uc2RealArchives, DamagedCopiesGiveNothingOfTheBrokenMember) {
  const fs::path here = fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" / "uc2";
  const std::string original = testing_support::ReadFile(here / "diz_root.uc2");
  struct Damaged {
    const char* label;
    std::string bytes;
    int exitCode;
    std::vector<std::string> landed;
    const char* says;
  };
  const Damaged cases[] = {
      // Inside the master that holds FILE_ID.DIZ's bytes: that member alone is lost.
      {"flipped", testing_support::ReadFile(here / "damaged_flipped.uc2"), 0, {"DATA.BIN", "README.TXT"},
       "FILE_ID.DIZ: its master: damaged data, not extracted"},
      // The central directory is lost.
      {"truncated", original.substr(0, 504), 2, {}, "cannot read archive"},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    testing_support::WriteFile(scene.ArcDir() / "TEST.UC2", c.bytes);
    const auto r = scene.Run("uc e", "test.uc2", "*.*", false);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    const auto files = scene.WorkFiles();
    std::vector<std::string> landed;
    for (const auto& [name, bytes] : files) {
      landed.push_back(name);
      EXPECT_EQ(bytes, testing_support::ReadFile(here / "inputs" / name)) << name;
    }
    EXPECT_EQ(landed, c.landed);
  }
}

// The reader in this process, on bytes given, with a WorkDir of its own; what landed.
std::map<std::string, std::string> ReadInProcess(const std::string& bytes, const std::string& mask = "*.*") {
  testing_support::TempDir dir;
  const fs::path archive = dir.path() / "TEST.UC2";
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  testing_support::WriteFile(archive, bytes);
  standin::MemberSink sink("uc", standin::kModuleLimits);
  EXPECT_TRUE(sink.OpenDirectory(work.string()));
  standin::Request request;
  request.archivePath = archive.string();
  request.members = {mask};
  request.sink = &sink;
  standin::ReadUc2(request, standin::Format::kUc2);
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(work)) {
    EXPECT_TRUE(entry.is_regular_file() && !entry.is_symlink());
    files[entry.path().filename().string()] = testing_support::ReadFile(entry.path());
  }
  return files;
}

// Standard error to /dev/null while a loop reads hundreds of broken archives.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStderr() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(Uc2Damage, EveryCutAndEveryFlippedByteOfASmallArchive) {
  std::string fault;
  ASSERT_TRUE(standin::uc2::LoadSuperMasterFrom(std::string(QUARVO_SOURCE_DIR) + "/data/uc2/SUPER.DAT", fault))
      << fault;
  const fs::path here = fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" / "uc2";
  const std::string original = testing_support::ReadFile(here / "diz_root.uc2");
  std::map<std::string, std::string> truth;
  for (const char* name : {"DATA.BIN", "FILE_ID.DIZ", "README.TXT"})
    truth[name] = testing_support::ReadFile(here / "inputs" / name);
  ASSERT_EQ(ReadInProcess(original), truth);

  QuietStderr quiet;
  // The central directory starts at offset 841: a cut before it leaves none. A cut in
  // the copy of the header at the end loses nothing the reader needs.
  constexpr std::size_t kDirectoryAt = 841;
  std::size_t cutsLanding = 0, flipsLosing = 0;
  for (std::size_t cut = 0; cut < original.size(); ++cut) {
    const auto files = ReadInProcess(original.substr(0, cut));
    if (cut <= kDirectoryAt) {
      ASSERT_TRUE(files.empty()) << "cut at " << cut;
    }
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(truth.count(name) != 0 && truth.at(name) == bytes) << "cut at " << cut << ": " << name;
    }
    cutsLanding += files.empty() ? 0 : 1;
  }
  for (std::size_t at = 0; at < original.size(); ++at) {
    std::string flipped = original;
    flipped[at] = static_cast<char>(~flipped[at]);
    const auto files = ReadInProcess(flipped);
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(truth.count(name) != 0 && truth.at(name) == bytes) << "byte " << at << ": " << name;
    }
    flipsLosing += files.size() < truth.size() ? 1 : 0;
  }
  std::cout << "uc2: of " << original.size() << " cuts " << cutsLanding << " (past the central directory) gave"
            << " members, all whole; of " << original.size()
            << " flipped bytes " << flipsLosing << " lost members, none gave wrong bytes\n";
}

// An archive made here from a spec of uc2_fixtures.py.
void MakeUc2(const fs::path& out, const std::string& spec) {
  const auto r = testing_support::RunProgram(
      "/usr/bin/env", {"python3", std::string(QUARVO_SOURCE_DIR) + "/tests/outside/fixtures.py", "uc2", out.string(), spec},
      out.parent_path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

struct Hostile {
  const char* label;
  std::string spec;
  int exitCode;
  std::map<std::string, std::string> landed;
  const char* says;  // on standard error
};

const std::string kDiz = R"({"name": "FILE_ID.DIZ", "data": "a description\r\n")";
const std::string kSdi = R"({"name": "DESC.SDI", "data": "sdi\r\n"})";

const Hostile kHostile[] = {
    {"ClimbingDirectories", R"([{"name": "../../../../FILE_ID.DIZ", "data": "up"}])", 0, {{"FILE_ID.DIZ", "up"}}, ""},
    {"HugeDeclaredSize", "[" + kDiz + R"(, "length": 4294967295}, )" + kSdi + "]", 0, {{"DESC.SDI", "sdi\r\n"}},
     "larger than 1048576 bytes"},
    {"DeclaredShorterThanItsData", "[" + kDiz + R"(, "length": 5}])", 1, {}, "FILE_ID.DIZ: damaged data"},
    {"DeclaredLongerThanItsData", "[" + kDiz + R"(, "length": 500}])", 1, {}, "FILE_ID.DIZ: damaged data"},
    {"CodedAgainstAMaster",
     R"({"masters": [{"index": 2, "data": "a shared master block"}], "members": [)" + kDiz + R"(, "master": 2}]})", 0,
     {{"FILE_ID.DIZ", "a description\r\n"}}, ""},
    {"MastersReferringToOneAnother",
     R"({"masters": [{"index": 2, "master": 3, "data": "m2"}, {"index": 3, "master": 2, "data": "m3"}],
         "members": [)" + kDiz + R"(, "master": 2}, )" + kSdi + "]}",
     0, {{"DESC.SDI", "sdi\r\n"}}, "FILE_ID.DIZ: masters that refer to one another"},
    {"AMasterReferringToItself",
     R"({"masters": [{"index": 2, "master": 2, "data": "m2"}], "members": [)" + kDiz + R"(, "master": 2}]})", 1, {},
     "masters that refer to one another"},
    {"MastersNestedTooDeeply",
     R"({"masters": [{"index": 2, "master": 3, "data": "a"}, {"index": 3, "master": 4, "data": "b"},
                     {"index": 4, "master": 5, "data": "c"}, {"index": 5, "master": 6, "data": "d"},
                     {"index": 6, "master": 7, "data": "e"}, {"index": 7, "master": 8, "data": "f"},
                     {"index": 8, "master": 9, "data": "g"}, {"index": 9, "master": 10, "data": "h"},
                     {"index": 10, "master": 0, "data": "i"}],
         "members": [)" + kDiz + R"(, "master": 2}]})",
     1, {}, "masters refer to masters too deeply"},
    {"AMasterThatIsNotThere", "[" + kDiz + R"(, "master": 9}])", 1, {}, "its master is not in the archive"},
    {"AMasterShorterThanDeclared",
     R"({"masters": [{"index": 2, "data": "short", "length": 600}], "members": [)" + kDiz + R"(, "master": 2}]})", 1,
     {}, "its master: damaged data"},
    {"AnUnknownMethod", "[" + kDiz + R"(, "method": 15}])", 1, {}, "a compression method not known here"},
    {"TurboMethod", "[" + kDiz + R"(, "method": 80}])", 1, {}, "turbo compression (method 80)"},
    {"AMemberOnAnotherVolume", "[" + kDiz + R"(, "volume": 2}, )" + kSdi + "]", 0, {{"DESC.SDI", "sdi\r\n"}},
     "on another volume"},
    {"TheDirectoryOnAnotherVolume", R"({"cdir_volume": 2, "members": [)" + kSdi + "]}", 2, {},
     "central directory is on another volume"},
    {"ANewerFormat", R"({"needed": 300, "members": [)" + kSdi + "]}", 2, {}, "newer UC2"},
    {"TheDirectoryNamingAMaster", R"({"cdir_master": 0, "members": [)" + kSdi + "]}", 2, {}, "names a master"},
    {"TheDirectoryCutShort", R"({"cut_directory": 30, "members": [)" + kSdi + "]}", 2, {}, "cut short"},
    {"DirectoriesHoldingOneAnother",
     R"([{"name": "FILE_ID.DIZ", "data": "x", "parent": 5,
          "dirs": [{"index": 5, "parent": 6, "name": "A"}, {"index": 6, "parent": 5, "name": "B"}]}])",
     2, {}, "directories that hold one another"},
    {"AParentThatIsNotThere", "[" + kDiz + R"(, "parent": 77}])", 2, {}, "directory is not there"},
    {"AVolumeLabelAndADirectoryByTheirAttributes",
     "[" + kDiz + R"(, "attrib": 8}, {"name": "DESC.SDI", "data": "d", "attrib": 16}])", 1, {}, "not a regular file"},
    {"TheLastRevisionIsTheMember",
     R"([{"name": "FILE_ID.DIZ", "data": "old"}, {"name": "SUB/FILE_ID.DIZ", "data": "sub"},
         {"name": "file_id.diz", "data": "new"}])",
     0, {{"FILE_ID.DIZ", "new"}}, ""},
    {"ALongNameTagIsNotTheName",
     R"([{"name": "README.TXT", "data": "r", "tags": [{"tag": "AIP:Win95 LongN", "data": "FILE_ID.DIZ"}]},
         {"name": "DESC.SDI", "data": "d", "tags": [{"tag": "AIP:Comment", "data": "c"},
                                                   {"tag": "AIP:Win95 LongN", "data": "a long name.sdi"}]}])",
     0, {{"DESC.SDI", "d"}}, ""},
    {"ATagRunningPastTheDirectory",
     R"([{"name": "DESC.SDI", "data": "d", "tags": [{"tag": "AIP:Comment", "data": "c", "size": 100000}]}])", 2, {},
     "tags run past"},
    {"MoreThanAMillionMembers", R"([{"name": "FILE_ID.DIZ", "data": "x", "copies": 1000001}])", 1, {},
     "more than 1000000 members, nothing taken"},
};

class Uc2Hostile : public ::testing::TestWithParam<Hostile> {};

TEST_P(Uc2Hostile, GivesNothingBrokenAndNothingOutside) {
  const Hostile& c = GetParam();
  Scene scene;
  MakeUc2(scene.ArcDir() / "TEST.UC2", c.spec);
  const auto r = scene.Run("uc e", "test.uc2", kDescription, false);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_EQ(scene.WorkFiles(), c.landed) << r.err;
  EXPECT_EQ(scene.Strays({"TEST.UC2"}), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Cases, Uc2Hostile, ::testing::ValuesIn(kHostile),
                         [](const auto& test) { return std::string(test.param.label); });

#ifdef QUARVO_TEST_HOOKS
TEST(Uc2Dictionary, AMissingOrWrongDictionaryGivesNoMaterialAndSaysWhere) {
  Scene scene;
  fs::copy_file(fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" / "uc2" / "diz_root.uc2",
                scene.ArcDir() / "TEST.UC2");
  const fs::path wrong = scene.Top() / "SUPER.DAT";
  std::string bytes = testing_support::ReadFile(fs::path(QUARVO_SOURCE_DIR) / "data" / "uc2" / "SUPER.DAT");
  bytes[100] ^= 1;
  testing_support::WriteFile(wrong, bytes);
  for (const fs::path& place : {scene.Top() / "nowhere" / "SUPER.DAT", wrong}) {
    SCOPED_TRACE(place.string());
    const auto r = testing_support::RunProgram(
        testing_support::BinPath("command"), {"/c uc e test.uc2 " + scene.WorkDos() + " " + kDescription},
        scene.ArcDir(), "", {"QUARVO_TEST_UC2_DICTIONARY=" + place.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("uc: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(place.string()), std::string::npos) << r.err;
    EXPECT_TRUE(scene.WorkFiles().empty());
  }
}
#endif

TEST(Uc2Dictionary, TheBuildTreeHoldsItWhereTheHelpersLook) {
  const std::vector<std::string> places = standin::uc2::SuperMasterPlaces();
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(Sha256(testing_support::ReadFile(places[0])),
            "4f2e3fb48a288f66a76b0e26cb2830f3f0297f3686752853de65b82e646e840e");
  EXPECT_TRUE(fs::is_regular_file(fs::path(places[0]).parent_path() / "LGPL-3.0.txt"));
}

}  // namespace
