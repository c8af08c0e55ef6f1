// The hpack stand-in on archives the real HPACK 0.79 made (the project's copies always,
// the shared fixture folder when it is there), on damaged and foreign ones, and on
// hostile ones made here: what lands is what the rules take, byte for byte, and a
// broken archive or member gives nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dosnames/short_name.h"
#include "outside/standin/dos_names.h"
#include "outside/standin/hpack_directory.h"
#include "outside/standin/member_sink.h"
#include "outside/standin/standin.h"
#include "tests/outside/extraction_harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Member;
using testing_support::Scene;

const fs::path kOwn = fs::path(QUARVO_SOURCE_DIR) / "tests" / "outside" / "fixtures" / "hpack";
const fs::path kShared = fs::path(QUARVO_SOURCE_DIR) / ".." / "shared" / "archives";
const char* kWords = "hpack x -oa -zs";

std::string Sha256(const fs::path& file) {
  const auto r = testing_support::RunProgram("/usr/bin/sha256sum", {file.string()}, "/");
  return r.out.substr(0, 64);
}

// The DOS form of a host path, for a call naming an archive where it lies.
std::string Dos(const fs::path& p) {
  std::string d = "C:" + fs::canonical(p).string();
  for (char& c : d) if (c == '/') c = '\\';
  return d;
}

struct ListedMember {
  std::string path;  // "/" between folders
  std::string sha256;
};

// MEMBERS.tsv: archive, member path, size, SHA-256, input, maker; HPACK's only.
std::map<std::string, std::vector<ListedMember>> ReadListing(const fs::path& tsv, const std::string& prefix) {
  std::map<std::string, std::vector<ListedMember>> archives;
  std::ifstream in(tsv);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string field; std::getline(s, field, '\t');) f.push_back(field);
    if (f.size() < 4 || f[0].rfind(prefix, 0) != 0 || f[1].find("(comment)") != std::string::npos) continue;
    archives[f[0]].push_back({f[1], f[3]});
  }
  return archives;
}

// What the rules land from members asked for by all their base names: under each 8.3
// name the member nearest the root, the first among equals.
std::map<std::string, std::string> Expected(const std::vector<ListedMember>& members) {
  std::map<std::string, std::pair<std::size_t, std::string>> best;
  for (const ListedMember& m : members) {
    const std::string name = dosnames::ShortNameOf(standin::BaseName(m.path));
    const std::size_t depth = standin::DepthOf(m.path);
    const auto it = best.find(name);
    if (it == best.end() || depth < it->second.first) best[name] = {depth, m.sha256};
  }
  std::map<std::string, std::string> expected;
  for (const auto& [name, entry] : best) expected[name] = entry.second;
  return expected;
}

void CheckEveryArchiveOf(const fs::path& folder, const fs::path& tsv, const std::string& prefix) {
  const auto archives = ReadListing(tsv, prefix);
  ASSERT_FALSE(archives.empty()) << tsv;
  for (const auto& [archive, members] : archives) {
    SCOPED_TRACE(archive);
    Scene scene;
    std::string names;
    for (const ListedMember& m : members) {
      std::string base(standin::BaseName(m.path));
      for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      names += " " + base;
    }
    const auto r = scene.Run(kWords, Dos(folder / archive), names.substr(1), false);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> landed;
    for (const auto& [name, bytes] : scene.WorkFiles()) landed[name] = Sha256(scene.WorkDir() / name);
    EXPECT_EQ(landed, Expected(members));
    EXPECT_EQ(scene.Strays({}), std::vector<std::string>());
  }
}

TEST(HpackFixtures, EveryMemberTheRulesTakeLandsWithItsSha256) {
  CheckEveryArchiveOf(kOwn, kOwn / "MEMBERS.tsv", "");
  if (!fs::is_directory(kShared)) GTEST_SKIP() << "no shared fixture folder: the project's copies only";
  CheckEveryArchiveOf(kShared, kShared / "MEMBERS.tsv", "hpack/");
}

// A unified member decodes only after the packed ones before it, which are decoded
// into nothing when not asked for.
TEST(HpackFixtures, AUnifiedMemberAskedForAloneDecodesBehindTheOthers) {
  Scene scene;
  const auto r = scene.Run(kWords, Dos(kOwn / "unified_two.hpk"), "bigtext.txt", false);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(scene.WorkFiles().size(), 1u);
  EXPECT_EQ(Sha256(scene.WorkDir() / "BIGTEXT.TXT"), "ef4d034affd7482125fb82855d82864e1cb7baf0e6b4a03571b7cbc8b9de095d");
}

// Damaged copies, the signed and the encrypted archive of HPACK's distribution.
TEST(HpackFixtures, DamagedSignedAndEncryptedArchives) {
  struct Case {
    fs::path archive;
    const char* members;
    int exitCode;
    std::map<std::string, std::string> landed;  // 8.3 name, SHA-256
    const char* said;
  };
  std::vector<Case> cases = {
      // One byte inverted inside FILE_ID.DIZ's packed data: only the other two come.
      {kOwn / "damaged_flipped.hpk", "file_id.diz", 1, {}, "FILE_ID.DIZ: damaged member data"},
      {kOwn / "damaged_flipped.hpk", "file_id.diz readme.txt data.bin", 0,
       {{"README.TXT", "793f1bda9eaaf41803e97082981312f443d7961565e2e63553930b74423a90ea"},
        {"DATA.BIN", "ff0636de05c80d6ae9881e1d7505bc54daefbf4aa6b303dafe2c960a17d9d4bb"}},
       "FILE_ID.DIZ: damaged member data"},
  };
  if (fs::is_directory(kShared)) {
    const fs::path h = kShared / "hpack";
    cases.push_back({h / "damaged_truncated.hpk", "file_id.diz readme.txt", 2, {}, "cannot read archive"});
    cases.push_back({h / "hpack-distribution" / "secure.hpk", "secure", 0,
                     {{"SECURE", "4e76ad8354461437c04ef9b9b242540b6406d782ff2c3fb28afdab5b423f88fe"}}, ""});
    cases.push_back({h / "hpack-distribution" / "crypt.hpk", "line1.2 line19.20 *.*", 1, {}, "LINE1.2: encrypted"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.filename().string() + " " + c.members);
    Scene scene;
    const auto r = scene.Run(kWords, Dos(c.archive), c.members, false);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    std::map<std::string, std::string> landed;
    for (const auto& [name, bytes] : scene.WorkFiles()) landed[name] = Sha256(scene.WorkDir() / name);
    EXPECT_EQ(landed, c.landed);
    EXPECT_EQ(scene.Strays({}), std::vector<std::string>());
  }
}

// ---- In-process: the reader itself on bytes made or changed here --------------------

std::string Slurp(const fs::path& p) { return testing_support::ReadFile(p); }

// What ReadHpack lands from archive bytes, in a fresh folder: name -> bytes.
std::map<std::string, std::string> Landed(const std::string& bytes, std::vector<std::string> members,
                                          bool* readable = nullptr) {
  testing_support::TempDir tmp;
  const fs::path archive = tmp.path() / "A.HPK";
  testing_support::WriteFile(archive, bytes);
  fs::create_directories(tmp.path() / "work");
  bool moduleCall = false;
  for (const std::string& m : members) moduleCall = moduleCall || m.find('*') != std::string::npos;
  standin::MemberSink sink("hpack", moduleCall ? standin::kModuleLimits : standin::kDescriptionLimits);
  EXPECT_TRUE(sink.OpenDirectory((tmp.path() / "work").string()));
  standin::Request request;
  request.archivePath = archive.string();
  request.members = std::move(members);
  request.sink = &sink;
  const bool read = standin::ReadHpack(request, standin::Format::kHpack);
  if (readable) *readable = read;
  std::map<std::string, std::string> landed;
  for (const auto& e : fs::directory_iterator(tmp.path() / "work"))
    landed[e.path().filename().string()] = testing_support::ReadFile(e.path());
  return landed;
}

// Cut anywhere, an archive has no trailer, or one that points nowhere: nothing lands.
TEST(HpackReader, EveryTruncationOfASmallArchiveIsUnreadable) {
  for (const char* name : {"diz_root.hpk", "diz_root_and_subdir.hpk", "comment.hpk"}) {
    const std::string whole = Slurp(kOwn / name);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
      const std::string part = whole.substr(0, cut);
      standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(part);
      const standin::HpackDirectory d = standin::ReadHpackDirectory(in);
      EXPECT_FALSE(d.readable) << name << " cut at " << cut;
      EXPECT_TRUE(d.members.empty());
    }
  }
}

// One byte inverted anywhere: the directory's CRC-16 refuses it there; in a member's
// data the member comes out whole and right, or not at all.
TEST(HpackReader, AnyInvertedByteGivesTheRightBytesOrNone) {
  const std::string whole = Slurp(kOwn / "diz_root.hpk");
  const std::map<std::string, std::string> right = {
      {"README.TXT", Slurp(kOwn / "inputs" / "README.TXT")},
      {"FILE_ID.DIZ", Slurp(kOwn / "inputs" / "FILE_ID.DIZ")},
      {"DATA.BIN", Slurp(kOwn / "inputs" / "DATA.BIN")}};
  EXPECT_EQ(Landed(whole, {"*.*"}), right);
  for (std::size_t at = 0; at < whole.size(); ++at) {
    std::string changed = whole;
    changed[at] = static_cast<char>(~changed[at]);
    for (const auto& [name, bytes] : Landed(changed, {"*.*"})) {
      ASSERT_TRUE(right.count(name)) << at;
      EXPECT_TRUE(bytes == right.at(name)) << name << " with byte " << at << " inverted";
    }
  }
}

// A unified archive whose wanted members lie behind more packed data than a call
// decodes: they are not decoded at all (so the call is quick); a stored member after
// them still lands. The data declared is 3 GiB; what is stored is a few bytes.
TEST(HpackReader, AUnifiedMemberBehindGigabytesIsNotDecoded) {
  Scene scene;
  const std::vector<Member> members = {
      {"HUGE.BIN", "", "file", 0, false, -1, "\"method\": 1, \"size\": 3221225472, \"raw\": \"00112233445566778899\""},
      {"FILE_ID.DIZ", "", "file", 0, false, -1, "\"method\": 1, \"size\": 136, \"raw\": \"0011223344\""},
      {"DESC.SDI", "stored, no decoding"}};
  ASSERT_TRUE(testing_support::MakeArchive("hpk-unified", scene.ArcDir() / "BIG.HPK", members));
  auto r = scene.Run(kWords, "big.hpk", "file_id.diz", false);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("FILE_ID.DIZ: more packed data to decode than a call decodes"), std::string::npos) << r.err;
  EXPECT_TRUE(scene.WorkFiles().empty());
  r = scene.Run(kWords, "big.hpk", "file_id.diz desc.sdi", false);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"DESC.SDI", "stored, no decoding"}}));
  // Asked for in a module call, the huge member itself is over the size limit; what
  // follows it still is not decoded.
  r = scene.Run(kWords, "big.hpk", "*.bin *.diz", false);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("larger than"), std::string::npos) << r.err;
  EXPECT_EQ(scene.Strays({"BIG.HPK"}), std::vector<std::string>());
}

// Declared sizes that do not fit what is stored: nothing partial, nothing at all.
TEST(HpackReader, HugeOrFalseDeclaredSizesGiveNothing) {
  const std::vector<std::vector<Member>> archives = {
      // Stored, declaring 4 GiB - 1 for one byte of data.
      {{"FILE_ID.DIZ", "x", "file", 0, false, -1, "\"size\": 4294967295"}},
      // Stored, declaring less than its data holds.
      {{"FILE_ID.DIZ", "some bytes", "file", 0, false, -1, "\"size\": 3"}},
      // Packed alone, declaring most of a megabyte for bytes of no shape (they would
      // escape again and again for a symbol the model holds).
      {{"FILE_ID.DIZ", "", "file", 0, false, -1, "\"method\": 1, \"size\": 1000000, \"raw\": \"ffffffffffffffff\""}},
      // Packed, ending before its check bytes: a few zeros, then the stream's own end.
      {{"FILE_ID.DIZ", "", "file", 0, false, -1, "\"method\": 1, \"size\": 1000000, \"raw\": \"000000\""}},
      // Packed by a method HPACK never had.
      {{"FILE_ID.DIZ", "", "file", 0, false, -1, "\"method\": 5, \"size\": 10, \"raw\": \"00\""}},
  };
  for (std::size_t i = 0; i < archives.size(); ++i) {
    SCOPED_TRACE(i);
    Scene scene;
    ASSERT_TRUE(testing_support::MakeArchive("hpk", scene.ArcDir() / "X.HPK", archives[i]));
    const auto r = scene.Run(kWords, "x.hpk", "file_id.diz", false);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(scene.WorkFiles().empty());
    EXPECT_EQ(scene.Strays({"X.HPK"}), std::vector<std::string>());
  }
}

// A damaged member in unified data ends what the call can decode after it.
TEST(HpackReader, NothingDecodesAfterADamagedUnifiedMember) {
  std::string bytes = Slurp(kOwn / "unified_two.hpk");
  bytes[60] = static_cast<char>(~bytes[60]);  // inside FILE_ID.DIZ's packed data (4 to 111)
  bool readable = false;
  EXPECT_TRUE(Landed(bytes, {"bigtext.txt", "file_id.diz"}, &readable).empty());
  EXPECT_TRUE(readable);
}

// Archives laid out byte by byte: a directory after the given data, its CRC-16 made to
// match, and the trailer.
std::string Archive(const std::string& data, const std::string& directory, unsigned folders, unsigned members,
                    unsigned special = 0x60, const std::string& signature = "") {
  auto be = [](std::uint64_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  };
  const std::string counts = be(folders, 2) + be(members, 2) + be(directory.size(), 4);
  const std::string covered = directory + counts;
  const std::uint16_t crc = standin::Crc16(0, covered.data(), covered.size());
  std::string end = be(crc, 2);
  if (!signature.empty()) end += signature + be(signature.size(), 2);
  return "HPAK" + data + covered + end + static_cast<char>(special) + "HPAK";
}

TEST(HpackReader, DirectoriesOfEveryShape) {
  const std::string diz = "A DIZ\r\n";
  const std::uint16_t crc = standin::Crc16(0, diz.data(), diz.size());
  const std::string stored = diz + static_cast<char>(crc >> 8) + static_cast<char>(crc & 0xFF);
  // A stored member at the root, Unix host: flags, time, original and stored size.
  const std::string header = std::string("\x00\x01", 2) + "\x31\xb0\x30\xc0" + std::string("\x00\x07\x00\x09", 4);
  const std::string plain = Archive(stored, header + "FILE_ID.DIZ" + '\0', 0, 1);
  struct Case {
    const char* label;
    std::string bytes;
    bool lands;
  };
  std::string crcOff = plain;
  crcOff[crcOff.size() - 7] ^= 1;
  // Two folders, each the other's parent (byte parent, byte data size), the member in one.
  const std::string loop = std::string("\x40\x02\x00", 3) + "\x31\xb0\x30\xc0" + std::string("\x40\x01\x00", 3) +
                           "\x31\xb0\x30\xc0" + std::string("\x10\x01\x01\x00", 4) + "\x31\xb0\x30\xc0" +
                           std::string("\x00\x07\x00\x09", 4);
  // A Unicode name (the extra byte's bit): big-endian 16-bit characters.
  std::string wide;
  for (char c : std::string("FILE_ID.DIZ")) wide += std::string("\x00", 1) + c;
  const std::string unicodeHeader = std::string("\x04\x01", 2) + "\x31\xb0\x30\xc0" + std::string("\x00\x07\x00\x09\x10", 5);
  const Case cases[] = {
      {"plain", plain, true},
      {"XMODEM padding", plain + std::string(1024, '\x1a'), true},
      {"more padding than XMODEM adds", plain + std::string(1025, '\x1a'), false},
      {"CRC-16 off", crcOff, false},
      {"data short of the directory", Archive(stored + "?", header + "FILE_ID.DIZ" + '\0', 0, 1), false},
      {"a name running into the trailer", Archive(stored, header + "FILE_ID.DIZ", 0, 1), false},
      {"folders in a loop", Archive(stored, loop + "A" + '\0' + "B" + '\0' + "FILE_ID.DIZ" + '\0', 2, 1), false},
      {"a multi-part archive", Archive(stored, header + "FILE_ID.DIZ" + '\0', 0, 1, 0x62), false},
      {"the last part of one", Archive(stored, header + "FILE_ID.DIZ" + '\0', 0, 1, 0x61), false},
      {"encrypted whole", Archive(stored, header + "FILE_ID.DIZ" + '\0', 0, 1, 0x68), false},
      {"another prototype level", Archive(stored, header + "FILE_ID.DIZ" + '\0', 0, 1, 0x40), false},
      {"signed", Archive(stored, header + "FILE_ID.DIZ" + '\0', 0, 1, 0x64, std::string(143, 's')), true},
      {"a Unicode name", Archive(stored, unicodeHeader + wide + std::string(2, '\0'), 0, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool readable = false;
    const auto landed = Landed(c.bytes, {"file_id.diz"}, &readable);
    EXPECT_EQ(readable, c.lands);
    if (c.lands) EXPECT_EQ(landed, (std::map<std::string, std::string>{{"FILE_ID.DIZ", diz}}));
    else EXPECT_TRUE(landed.empty());
  }
}

}  // namespace
