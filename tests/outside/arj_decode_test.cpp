// arj's packing methods as unpacked here, against the real arj 3.10 that packs them and
// 7-Zip that unpacks them too: every member of archives made with each method and the
// switches that change its blocks comes out as its source and as 7-Zip gives it, and
// damage makes both refuse the same members.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "outside/standin/arj_decode.h"
#include "outside/standin/arj_headers.h"
#include "tests/outside/extraction_harness.h"

namespace {

namespace fs = std::filesystem;
using standin::ArjUnpacked;

// Inputs of the kinds that stress the decoders differently.
std::string Text(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"the",  "file", "area", "of",    "board", "sysop", "upload", "archive",
                                       "desc", "list", "BBS",  "node",  "modem", "\r\n",  "zmodem", "ANSI"};
  std::mt19937 random(seed);
  std::string s;
  while (s.size() < size) s += std::string(kWords[random() % 16]) + ' ';
  s.resize(size);
  return s;
}
std::string Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}
// A random stretch repeated: matches that reach back `period` bytes, as far as a
// method reaches (26,624 bytes for 1 to 3, 15,872 for 4) when period is near that.
std::string Repeated(std::size_t size, std::size_t period, unsigned seed) {
  const std::string unit = Random(period, seed);
  std::string s;
  while (s.size() < size) s += unit;
  s.resize(size);
  return s;
}

struct Input {
  const char* name;
  std::string data;
};

std::vector<Input> Inputs() {
  return {
      {"EMPTY.TXT", ""},
      {"ONE.TXT", "x"},
      {"THREE.TXT", "abc"},
      {"TEXT255.TXT", Text(255, 1)},
      {"TEXT4K.TXT", Text(4096, 2)},
      {"TEXT64K.TXT", Text(65535, 3)},
      {"TEXT64K1.TXT", Text(65537, 4)},
      {"TEXTBIG.TXT", Text(700000, 5)},
      {"RANDOM1K.BIN", Random(1000, 6)},
      {"RANDOM.BIN", Random(150000, 7)},
      {"ZEROS.BIN", std::string(300000, '\0')},
      {"ABC.BIN", Repeated(200001, 3, 8)},
      {"FAR26K.BIN", Repeated(400000, 26600, 9)},
      {"FAR15K.BIN", Repeated(200000, 15850, 10)},
      {"FAR20K.BIN", Repeated(250000, 20000, 11) + Text(30000, 12) + Repeated(90000, 26000, 13)},
  };
}

struct Unpacked {
  ArjUnpacked result;
  std::string data;
};
Unpacked Unpack(standin::ArchiveBytes& in, const standin::ArjMember& m) {
  Unpacked u;
  u.result = standin::UnpackArjMember(in, m, [&](const unsigned char* bytes, std::size_t count) {
    u.data.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  });
  return u;
}

bool Have7zz() { return fs::exists("/usr/bin/7zz"); }

// Every member as 7-Zip gives it: extracted into out.
void ExtractWith7zz(const fs::path& archive, const fs::path& out) {
  const auto r = testing_support::RunProgram("/usr/bin/7zz", {"x", "-y", "-bd", "-o" + out.string(), archive.string()},
                                             archive.parent_path());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(ArjDecode, MembersOfTheRealArjComeOutAsTheirSourcesAndAs7ZipGivesThem) {
  if (!testing_support::HaveProgram("arj")) GTEST_SKIP() << "no arj (package arj)";
  if (!Have7zz()) GTEST_SKIP() << "no 7zz (package 7zip)";
  struct Packing {
    const char* label;
    const char* switches;
    unsigned method;  // that most members are packed with
  };
  const Packing packings[] = {
      {"Stored", "-m0", 0},
      {"Method1", "-m1", 1},
      {"Method2", "-m2", 2},
      {"Method3", "-m3", 3},
      {"Method4", "-m4", 4},
      {"Maximum", "-m1 -jm", 1},
      {"FasterMaximum", "-m1 -jm1", 1},
      {"SmallBlocks", "-m1 -jh2048", 1},
      {"SmallBlocksMaximum", "-m2 -jm -jh2048", 2},
      {"LargeBlocks", "-m1 -jh65535", 1},
      {"LargeBlocksMethod3", "-m3 -jh65535", 3},
  };
  testing_support::TempDir tmp;
  const fs::path src = tmp.path() / "src";
  const std::vector<Input> inputs = Inputs();
  for (const Input& input : inputs) testing_support::WriteFile(src / input.name, input.data);

  for (const Packing& p : packings) {
    SCOPED_TRACE(p.label);
    const fs::path archive = tmp.path() / (std::string(p.label) + ".ARJ");
    const auto made = testing_support::RunProgram(
        "/bin/sh", {"-c", std::string("arj a -y ") + p.switches + " " + archive.string() + " '*' >/dev/null"}, src);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path theirs = tmp.path() / (std::string(p.label) + ".7zz");
    ExtractWith7zz(archive, theirs);

    standin::ArchiveBytes in(archive.string());
    const standin::ArjHeaders headers = standin::ReadArjHeaders(in);
    ASSERT_TRUE(headers.readable) << headers.fault;
    ASSERT_EQ(headers.members.size(), inputs.size());
    std::size_t byMethod = 0;
    for (const standin::ArjMember& m : headers.members) {
      SCOPED_TRACE(m.path + " method " + std::to_string(m.method));
      byMethod += m.method == p.method;
      const Unpacked ours = Unpack(in, m);
      EXPECT_EQ(ours.result, ArjUnpacked::kWhole);
      EXPECT_TRUE(ours.data == testing_support::ReadFile(src / m.path)) << ours.data.size() << " bytes";
      EXPECT_TRUE(ours.data == testing_support::ReadFile(theirs / m.path));
    }
    // arj stores what it cannot pack smaller: the method asked for is still most of them.
    EXPECT_GE(byMethod, inputs.size() / 2);
  }
}

// Damage that the CRC-32 may or may not see: both readers refuse the same members.
std::uint16_t Le16At(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
std::uint32_t Le32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

TEST(ArjDecode, DamagedDataIsRefusedWhere7ZipRefusesIt) {
  if (!testing_support::HaveProgram("arj")) GTEST_SKIP() << "no arj (package arj)";
  if (!Have7zz()) GTEST_SKIP() << "no 7zz (package 7zip)";
  testing_support::TempDir tmp;
  testing_support::WriteFile(tmp.path() / "src" / "MEMBER.TXT", Text(6000, 20) + Repeated(3000, 700, 21));
  for (const unsigned method : {1u, 4u}) {
    SCOPED_TRACE("method " + std::to_string(method));
    const fs::path good = tmp.path() / "GOOD.ARJ";
    fs::remove(good);
    ASSERT_EQ(testing_support::RunProgram(
                  "/bin/sh", {"-c", "arj a -y -m" + std::to_string(method) + " " + good.string() + " '*' >/dev/null"},
                  tmp.path() / "src")
                  .exitCode,
              0);
    const std::string bytes = testing_support::ReadFile(good);
    // The member's header follows the main header; its data follows its header.
    const std::size_t header = 4 + Le16At(bytes, 2) + 4 + 2;
    const std::size_t basic = Le16At(bytes, header + 2);
    const std::size_t data = header + 4 + basic + 4 + 2;
    const std::size_t packed = Le32At(bytes, header + 4 + 12);
    ASSERT_EQ(static_cast<unsigned>(bytes[header + 4 + 5]), method);
    auto fixHeader = [&](std::string& b) {
      Put32(b, header + 4 + basic, standin::Crc32(0, b.data() + header + 4, basic));
    };

    std::vector<std::pair<std::string, std::function<void(std::string&)>>> damages;
    for (std::size_t at = 0; at < packed; at += 1 + packed / 25)
      damages.push_back({"flip at " + std::to_string(at), [=](std::string& b) { b[data + at] ^= 0x10; }});
    damages.push_back({"last byte", [=](std::string& b) { b[data + packed - 1] ^= 0x01; }});
    damages.push_back({"a byte more", [&](std::string& b) {
                         b.insert(data + packed, 1, '\0');
                         Put32(b, header + 4 + 12, static_cast<std::uint32_t>(packed + 1));
                         fixHeader(b);
                       }});
    damages.push_back({"a byte less", [&](std::string& b) {
                         b.erase(data + packed - 1, 1);
                         Put32(b, header + 4 + 12, static_cast<std::uint32_t>(packed - 1));
                         fixHeader(b);
                       }});
    for (const int delta : {-1, 1, 1000}) {
      damages.push_back({"original size " + std::to_string(delta), [=](std::string& b) {
                           Put32(b, header + 4 + 16, Le32At(b, header + 4 + 16) + delta);
                           fixHeader(b);
                         }});
    }
    for (const auto& [label, damage] : damages) {
      SCOPED_TRACE(label);
      std::string b = bytes;
      damage(b);
      const fs::path damaged = tmp.path() / "DAMAGED.ARJ";
      testing_support::WriteFile(damaged, b);
      standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(b);
      const standin::ArjHeaders headers = standin::ReadArjHeaders(in);
      ASSERT_TRUE(headers.readable) << headers.fault;
      const bool oursWhole = Unpack(in, headers.members.at(0)).result == ArjUnpacked::kWhole;
      const bool theirsWhole =
          testing_support::RunProgram("/usr/bin/7zz", {"t", "-bd", damaged.string()}, tmp.path()).exitCode == 0;
      EXPECT_EQ(oursWhole, theirsWhole);
      EXPECT_FALSE(oursWhole);
    }
  }
}

// Hostile packed data: a declared size far beyond what the bytes hold, bytes of every
// kind, every method. Each ends as damaged, having handed on at most the declared size.
TEST(ArjDecode, HostileDataEndsAsDamaged) {
  const std::string kinds[] = {std::string(200, '\0'), std::string(200, '\xff'), Random(200, 30),
                               std::string(200, '\x55'), std::string(1, '\x80')};
  for (unsigned method = 1; method <= 4; ++method) {
    for (const std::string& packed : kinds) {
      SCOPED_TRACE("method " + std::to_string(method) + ", first byte " + std::to_string(packed[0] & 0xff));
      standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(packed);
      standin::ArjMember m;
      m.method = method;
      m.packedSize = packed.size();
      m.originalSize = 64u << 20;
      m.crc32 = 0;
      const Unpacked u = Unpack(in, m);
      EXPECT_EQ(u.result, ArjUnpacked::kDamaged);
      EXPECT_LT(u.data.size(), 1u << 20);
    }
  }
  // A consumer that stops is told so.
  const std::string data = "stored bytes";
  standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(data);
  standin::ArjMember m;
  m.packedSize = m.originalSize = data.size();
  m.crc32 = standin::Crc32(0, data.data(), data.size());
  EXPECT_EQ(Unpack(in, m).result, ArjUnpacked::kWhole);
  EXPECT_EQ(standin::UnpackArjMember(in, m, [](const unsigned char*, std::size_t) { return false; }),
            ArjUnpacked::kRefused);
  m.method = 7;
  EXPECT_EQ(Unpack(in, m).result, ArjUnpacked::kUnknownMethod);
}

}  // namespace
