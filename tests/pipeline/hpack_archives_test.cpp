// End to end: an archive that the real HPACK 0.79 made is described by a whole run of
// quarvo exactly as a zip holding the same members is: the same line on the
// transcript, the same bytes in the list. The project's copies always, every archive
// of the shared fixture folder when it is there.
#include <fstream>
#include <map>
#include <sstream>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const fs::path kOwn = fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" / "fixtures" / "hpack";
const fs::path kShared = fs::path(QUARVO_SOURCE_DIR) / ".." / "shared" / "archives";

// The program passes over files of 1000 bytes or less; HPACK reads past the ^Z bytes
// that XMODEM pads a transfer with, and so does the zip reader, so a small archive of
// either kind is padded so.
constexpr std::size_t kPaddedSize = 1100;

struct ArchiveCase {
  fs::path archive;
  Members members;  // path ("/" between folders), bytes
};

// MEMBERS.tsv (archive, path, size, SHA-256, input, maker): HPACK's archives whose
// inputs are all there; a comment is no member.
std::vector<ArchiveCase> ReadCases(const fs::path& folder, const std::string& prefix) {
  std::map<std::string, ArchiveCase> cases;
  std::set<std::string> incomplete;
  std::ifstream in(folder / "MEMBERS.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
    if (f.size() < 5 || f[0].rfind(prefix, 0) != 0 || f[1].find("(comment)") != std::string::npos) continue;
    ArchiveCase& c = cases[f[0]];
    c.archive = folder / f[0];
    if (!fs::is_regular_file(folder / f[4])) incomplete.insert(f[0]);
    else c.members.emplace_back(f[1], ReadFile(folder / f[4]));
  }
  std::vector<ArchiveCase> out;
  for (auto& [name, c] : cases)
    if (!incomplete.count(name)) out.push_back(std::move(c));
  return out;
}

void Pad(const fs::path& file) {
  const std::size_t size = fs::file_size(file);
  if (size > 1000) return;
  std::ofstream(file, std::ios::binary | std::ios::app) << std::string(kPaddedSize - size, '\x1a');
}

// One run of quarvo on `file`, alone in its own folder: the transcript's line for it
// and the list it left.
std::pair<std::string, std::string> Describe(const fs::path& folder, const std::string& file) {
  const RunResult r = testing_support::RunQuarvo({file}, folder, "", {"-COMSPEC"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string upper = file;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {LineOf(r.out, upper), ReadFile(folder / "descript.ion")};
}

void CompareWithZips(const std::vector<ArchiveCase>& cases) {
  for (const ArchiveCase& c : cases) {
    SCOPED_TRACE(c.archive.filename().string());
    // Each under a DOS name, alone in its folder.
    TempDir hpkArea, zipArea, stage;
    fs::copy_file(c.archive, hpkArea.path() / "t.hpk");
    fs::permissions(hpkArea.path() / "t.hpk", fs::perms::owner_read | fs::perms::owner_write);
    Pad(hpkArea.path() / "t.hpk");
    std::vector<std::string> args = {"-q", "-X", (zipArea.path() / "t.zip").string()};
    for (const auto& [path, bytes] : c.members) {
      WriteFile(stage.path() / path, bytes);
      args.push_back(path);
    }
    ASSERT_EQ(testing_support::RunProgram("/usr/bin/zip", args, stage.path()).exitCode, 0);
    Pad(zipArea.path() / "t.zip");

    const auto [hpkLine, hpkList] = Describe(hpkArea.path(), "t.hpk");
    const auto [zipLine, zipList] = Describe(zipArea.path(), "t.zip");
    EXPECT_EQ(hpkLine, zipLine);
    if (zipList.empty()) {
      EXPECT_EQ(hpkList, "");
    } else {
      ASSERT_EQ(zipList.rfind("t.zip ", 0), 0u) << zipList;
      EXPECT_EQ(hpkList, "t.hpk " + zipList.substr(6));
    }
    // Not alike by both giving nothing: a description or module member gives its line.
    bool material = false;
    for (const auto& [path, bytes] : c.members) {
      std::string upper = path.substr(path.rfind('/') + 1);
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      material = material || upper == "FILE_ID.DIZ" || upper == "DESC.SDI" || EndsWith(upper, ".MOD");
    }
    EXPECT_EQ(hpkLine == "No description-material found!", !material) << hpkLine;
  }
}

TEST(HpackArchives, DescribedAsAZipOfTheSameMembersIs) {
  CompareWithZips(ReadCases(kOwn, ""));
  // A damaged member is as if not there.
  CompareWithZips({{kOwn / "damaged_flipped.hpk",
                    {{"README.TXT", ReadFile(kOwn / "inputs" / "README.TXT")},
                     {"DATA.BIN", ReadFile(kOwn / "inputs" / "DATA.BIN")}}}});
  if (!fs::is_directory(kShared)) GTEST_SKIP() << "no shared fixture folder: the project's copies only";
  CompareWithZips(ReadCases(kShared, "hpack/"));
  CompareWithZips({{kShared / "hpack" / "hpack-distribution" / "secure.hpk", {{"SECURE", "01234567890123456789"}}}});
}

}  // namespace
}  // namespace pipeline_test
