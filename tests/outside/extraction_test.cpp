// The reading stand-ins on archives made here: one table of cases for each, run
// through the command processor as the unpacker runner runs them. After every case the
// WorkDir holds exactly the expected regular files and nothing lies anywhere else.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "outside/standin/arj_headers.h"
#include "outside/standin/confine.h"
#include "outside/standin/host_tool.h"
#include "tests/outside/extraction_harness.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Member;
using testing_support::Scene;

constexpr std::size_t kMiB = 1u << 20;
const char* kDescription = "file_id.diz desc.sdi";
const char* kModules = "*.mod *.ult *.far *.mtm *.xm *.s3m *.669 *.stm";

struct Format {
  const char* builder;     // fixtures.py format
  const char* toolWords;   // "pkunzip -d -o"
  const char* moduleWords; // with the zip module call's environment option
  bool zipOrder;
  const char* archiveName;
  bool links;              // the format can store a link
  bool shortNamesOnly;     // names of at most 12 bytes (arc)
  bool modes;              // the headers keep Unix mode bits (fixtures.py's special kinds)
};

const Format kFormats[] = {
    {"zip", "pkunzip -d -o", "pkunzip -d -o", true, "TEST.ZIP", true, false, true},
    {"lzh", "lha e -m -a", "lha e -m -a", false, "TEST.LZH", true, false, true},
    {"arj", "arj e -y", "arj e -y", false, "TEST.ARJ", false, false, false},   // stored: copied by the stand-in
    {"arj4", "arj e -y", "arj e -y", false, "TEST.ARJ", false, false, false},  // packed: unpacked by the stand-in
    {"zoo", "zoo -e:o", "zoo -e:o", false, "TEST.ZOO", false, false, false},
    {"arc", "pkunpak -r", "pkunpak -r", false, "TEST.PAK", false, true, false},
    {"uc2", "uc e", "uc e", false, "TEST.UC2", false, false, false},  // read by our own reader
    {"hpk", "hpack x -oa -zs", "hpack x -oa -zs", false, "TEST.HPK", true, false, true},  // stored: read here
};

enum class Outcome { kLanded, kNothing, kUnreadable, kFailed /* any non-zero */ };

struct Case {
  std::string label;
  std::vector<Member> members;
  bool moduleCall = false;
  Outcome outcome = Outcome::kLanded;
  std::map<std::string, std::string> expected;
  std::size_t truncateTo = 0;  // cut the archive to this many bytes
  bool notAnArchive = false;
};

// `top` is the scene's folder, where a case names an absolute path.
std::vector<Case> CasesFor(const Format& f, const fs::path& top) {
  const std::string big(kMiB, 'x');
  std::vector<Case> cases = {
      {"BothMembers",
       {{"FILE_ID.DIZ", "diz\r\n"}, {"README.TXT", "readme"}, {"DESC.SDI", "sdi\r\n"}},
       false, Outcome::kLanded, {{"FILE_ID.DIZ", "diz\r\n"}, {"DESC.SDI", "sdi\r\n"}}},
      {"OnlyOne", {{"README.TXT", "r"}, {"DESC.SDI", "sdi"}}, false, Outcome::kLanded, {{"DESC.SDI", "sdi"}}},
      {"Neither", {{"README.TXT", "r"}, {"FILE_ID.TXT", "t"}}, false, Outcome::kNothing, {}},
      {"LowerCase", {{"file_id.diz", "lower"}}, false, Outcome::kLanded, {{"FILE_ID.DIZ", "lower"}}},
      {"MixedCase", {{"File_Id.Diz", "mixed"}, {"dEsC.sDi", "m2"}}, false, Outcome::kLanded,
       {{"FILE_ID.DIZ", "mixed"}, {"DESC.SDI", "m2"}}},
      {"InASubdirectory", {{f.shortNamesOnly ? "D\\DESC.SDI" : "docs/deep/FILE_ID.DIZ", "sub"}}, false,
       Outcome::kLanded, {{f.shortNamesOnly ? "DESC.SDI" : "FILE_ID.DIZ", "sub"}}},
      // Of members landing under one name the one nearest the root wins, the first
      // among equals, whatever their order; "\\" and "/" both make depth.
      {"FirstOfTwoAsNearWins",
       {{f.shortNamesOnly ? "FILE_ID.DIZ" : "a/FILE_ID.DIZ", "first"},
        {f.shortNamesOnly ? "file_id.diz" : "b/file_id.diz", "second"}},
       false, Outcome::kLanded, {{"FILE_ID.DIZ", "first"}}},
      {"RootDescriptionFirst", {{"DESC.SDI", "root"}, {"SUB\\DESC.SDI", "sub"}}, false, Outcome::kLanded,
       {{"DESC.SDI", "root"}}},
      {"RootDescriptionLast", {{"SUB\\DESC.SDI", "sub"}, {"desc.sdi", "root"}}, false, Outcome::kLanded,
       {{"DESC.SDI", "root"}}},
      {"BackslashesCountAsDepth", {{"A\\B\\DESC.SDI", "two"}, {"C/DESC.SDI", "one"}}, false, Outcome::kLanded,
       {{"DESC.SDI", "one"}}},
      {"OverTheSizeLimit", {{"FILE_ID.DIZ", "", "file", kMiB + 1}, {"DESC.SDI", "", "file", kMiB}}, false,
       Outcome::kLanded, {{"DESC.SDI", big}}},
      {"OnlyOverTheSizeLimit", {{"FILE_ID.DIZ", "", "file", kMiB + 1}}, false, Outcome::kNothing, {}},
      {"DamagedMember", {{"FILE_ID.DIZ", "damaged", "file", 0, true}, {"DESC.SDI", "good"}}, false,
       Outcome::kLanded, {{"DESC.SDI", "good"}}},
      {"OnlyDamaged", {{"FILE_ID.DIZ", "damaged data", "file", 0, true}}, false, Outcome::kNothing, {}},
      {"Modules",
       {{"SONG.MOD", "m"}, {"tune.xm", "x"}, {"readme.txt", "r"}, {"FILE_ID.DIZ", "d"}, {"A.S3M", "s"}},
       true, Outcome::kLanded, {{"SONG.MOD", "m"}, {"TUNE.XM", "x"}, {"A.S3M", "s"}}},
      {"NoModules", {{"readme.txt", "r"}}, true, Outcome::kNothing, {}},
      {"NonDosNames", {{f.shortNamesOnly ? "MY SONG.MOD" : "A Long Song Title.mod", "long"}}, true,
       Outcome::kLanded, {{f.shortNamesOnly ? "MY_SONG.MOD" : "A_LONG_S.MOD", "long"}}},
  };
  // Names that climb out of the WorkDir or name a place of their own.
  if (f.shortNamesOnly) {
    cases.push_back({"ClimbingName", {{"..\\..\\X.MOD", "up"}}, true, Outcome::kLanded, {{"X.MOD", "up"}}});
    cases.push_back({"ClimbingSlashName", {{"../../X.MOD", "up"}}, true, Outcome::kLanded, {{"X.MOD", "up"}}});
  } else {
    const std::string abs = (top / "FILE_ID.DIZ").string();
    cases.push_back({"ClimbingNames",
                     {{"../../../FILE_ID.DIZ", "slash"}, {"..\\..\\..\\DESC.SDI", "backslash"}},
                     false, Outcome::kLanded, {{"FILE_ID.DIZ", "slash"}, {"DESC.SDI", "backslash"}}});
    cases.push_back({"AbsoluteName", {{abs, "abs"}}, false, Outcome::kLanded, {{"FILE_ID.DIZ", "abs"}}});
    cases.push_back({"ClimbingModule", {{"..\\..\\X.MOD", "up"}}, true, Outcome::kLanded, {{"X.MOD", "up"}}});
  }
  if (!f.shortNamesOnly) {
    cases.push_back({"RootAndSubPackageDescriptions",
                     {{"SUB/FILE_ID.DIZ", "sub"}, {"FILE_ID.DIZ", "root"}, {"SUB/DEEPER/FILE_ID.DIZ", "deeper"}},
                     false, Outcome::kLanded, {{"FILE_ID.DIZ", "root"}}});
  }
  if (f.modes) {
    // Their headers give them data, but they are no files: as if not there.
    cases.push_back({"SpecialMembers",
                     {{"FILE_ID.DIZ", "fifo", "fifo"}, {"DESC.SDI", "device", "chardev"}, {"X.MOD", "block", "blockdev"},
                      {"Y.MOD", "socket", "socket"}},
                     false, Outcome::kNothing, {}});
    cases.push_back({"SpecialModules", {{"X.MOD", "block", "blockdev"}, {"Y.MOD", "socket", "socket"}}, true,
                     Outcome::kNothing, {}});
    cases.push_back({"SpecialsAtTheRootDoNotHideTheRest",
                     {{"FILE_ID.DIZ", "fifo", "fifo"}, {"DESC.SDI", "", "dir"}, {"SUB/FILE_ID.DIZ", "sub"},
                      {"SUB/DESC.SDI", "sub2"}, {"DESC.SDI", "socket", "socket"}},
                     false, Outcome::kLanded, {{"FILE_ID.DIZ", "sub"}, {"DESC.SDI", "sub2"}}});
  }
  if (std::string(f.builder).rfind("arj", 0) == 0 || std::string(f.builder) == "hpk") {
    cases.push_back({"VolumeLabelMembers",
                     {{"FILE_ID.DIZ", "label", "label"}, {"SUB/FILE_ID.DIZ", "sub"}, {"DESC.SDI", "label", "label"}},
                     false, Outcome::kLanded, {{"FILE_ID.DIZ", "sub"}}});
  }
  if (f.links) {
    cases.push_back({"LinkMember", {{"FILE_ID.DIZ", "", "symlink"}}, false, Outcome::kNothing, {}});
    cases.push_back({"LinkBesideFile", {{"DESC.SDI", "", "symlink"}, {"FILE_ID.DIZ", "real"}}, false,
                     Outcome::kLanded, {{"FILE_ID.DIZ", "real"}}});
  }
  if (std::string(f.builder) == "zip") {  // deflated, so the archive itself stays small
    cases.push_back({"ModuleOverTheSizeLimit", {{"BIG.MOD", "", "file", 64 * kMiB + 1}, {"SMALL.MOD", "s"}}, true,
                     Outcome::kLanded, {{"SMALL.MOD", "s"}}});
  }
  if (!f.shortNamesOnly && std::string(f.builder) != "zoo") {
    cases.push_back({"DirectoryMember", {{"FILE_ID.DIZ", "", "dir"}}, false, Outcome::kNothing, {}});
  }
  Case truncated{"Truncated", {{"FILE_ID.DIZ", "", "file", 4000, false, -1, "\"deflate\": false"}}, false,
                 Outcome::kFailed, {}};
  truncated.truncateTo = 2000;
  cases.push_back(truncated);
  Case noArchive{"NotAnArchive", {}, false, Outcome::kUnreadable, {}};
  noArchive.notAnArchive = true;
  cases.push_back(noArchive);
  return cases;
}

// One test per case and format, so that the cases run side by side.
struct CaseRef {
  const Format* format;
  std::size_t index;  // into CasesFor(*format, ...)
  std::string label;
};

void PrintTo(const CaseRef& ref, std::ostream* os) { *os << ref.format->builder << " " << ref.label; }

std::vector<CaseRef> AllCases() {
  std::vector<CaseRef> refs;
  for (const Format& f : kFormats) {
    const std::vector<Case> cases = CasesFor(f, "/");  // the labels do not depend on the place
    for (std::size_t i = 0; i < cases.size(); ++i) refs.push_back({&f, i, cases[i].label});
  }
  return refs;
}

class StandInTable : public ::testing::TestWithParam<CaseRef> {};

TEST_P(StandInTable, Case) {
  const Format& f = *GetParam().format;
  Scene scene;
  const std::vector<Case> cases = CasesFor(f, scene.Top());
  ASSERT_LT(GetParam().index, cases.size());
  const Case& c = cases[GetParam().index];
  const fs::path archive = scene.ArcDir() / f.archiveName;
  if (c.notAnArchive) {
    testing_support::WriteFile(archive, std::string(3000, 'n') + "this is no archive\r\n");
  } else {
    ASSERT_TRUE(testing_support::MakeArchive(f.builder, archive, c.members));
  }
  if (c.truncateTo) fs::resize_file(archive, c.truncateTo);

  std::string lowerName = f.archiveName;
  for (char& ch : lowerName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const auto r = c.moduleCall ? scene.Run(f.moduleWords, lowerName, kModules, f.zipOrder,
                                          f.zipOrder ? "/e:1024 " : "")
                              : scene.Run(f.toolWords, lowerName, kDescription, f.zipOrder);
  switch (c.outcome) {
    case Outcome::kLanded: EXPECT_EQ(r.exitCode, 0) << r.out << r.err; break;
    case Outcome::kNothing: EXPECT_EQ(r.exitCode, 1) << r.out << r.err; break;
    case Outcome::kUnreadable: EXPECT_EQ(r.exitCode, 2) << r.out << r.err; break;
    case Outcome::kFailed: EXPECT_NE(r.exitCode, 0) << r.out << r.err; break;
  }
  if (c.outcome != Outcome::kLanded) {
    EXPECT_NE(r.err, "") << "a failure says why";
  }
  const auto files = scene.WorkFiles();
  EXPECT_EQ(files.size(), c.expected.size());
  for (const auto& [name, data] : c.expected) {
    const auto it = files.find(name);
    ASSERT_NE(it, files.end()) << name;
    EXPECT_TRUE(it->second == data) << name << ": " << it->second.size() << " bytes";
  }
  EXPECT_EQ(scene.Strays({f.archiveName}), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Formats, StandInTable, ::testing::ValuesIn(AllCases()), [](const auto& test) {
  return std::string(test.param.format->builder) + "_" + test.param.label;
});

// arj e 3.10 writes outside its target for this header; our arj never lets it write.
TEST(ArjStandIn, MsDosHeaderWithAClimbingNameAtEntryPositionZero) {
  Scene scene;
  ASSERT_TRUE(testing_support::MakeArchive(
      "arj", scene.ArcDir() / "TEST.ARJ",
      {{"../FILE_ID.DIZ", "escape", "file", 0, false, 0}, {"../../DESC.SDI", "escape2", "file", 0, false, 0}}));
  const auto r = scene.Run("arj e -y", "test.arj", kDescription, false);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const auto files = scene.WorkFiles();
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("FILE_ID.DIZ"), 1u);
  EXPECT_EQ(scene.Strays({"TEST.ARJ"}), std::vector<std::string>());
}

// The arj stand-in reads the header chain itself: a header that fails its CRC-32, a
// size that leads anywhere but to the next header, or a chain cut short gives no
// member at all, even one whose own header and data are intact.
std::uint32_t Le32At(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::size_t Le16At(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
void Put(std::string& b, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(value >> (8 * i));
}
// The CRC-32 of the basic header at `at`, made to match again after a change.
void FixHeaderCrc(std::string& b, std::size_t at) {
  const std::size_t size = Le16At(b, at + 2);
  Put(b, at + 4 + size, standin::Crc32(0, b.data() + at + 4, size), 4);
}

TEST(ArjStandIn, DamagedHeadersGiveNothing) {
  Scene scene;
  const fs::path archive = scene.ArcDir() / "TEST.ARJ";
  ASSERT_TRUE(testing_support::MakeArchive("arj", archive, {{"FILE_ID.DIZ", "diz"}, {"DESC.SDI", "sdi"}}));
  const std::string good = testing_support::ReadFile(archive);
  // The main header, the two members' headers and the end mark.
  std::vector<std::size_t> at = {0};
  while (Le16At(good, at.back() + 2) != 0) {
    const std::size_t h = at.back(), size = Le16At(good, h + 2);
    at.push_back(h + 4 + size + 4 + 2 + (h == 0 ? 0 : Le32At(good, h + 4 + 12)));
  }
  ASSERT_EQ(at.size(), 4u);
  const std::size_t first = at[1], second = at[2], end = at[3];
  const std::size_t firstExt = first + 4 + Le16At(good, first + 2) + 4;  // its extended headers' end mark
  const std::string ext("\x03\x00" "abc", 5);
  std::string extCrc(4, '\0');
  Put(extCrc, 0, standin::Crc32(0, "abc", 3), 4);

  struct Damage {
    const char* label;
    std::function<void(std::string&)> damage;
    bool lands = false;
  };
  const Damage cases[] = {
      {"MainHeaderCrc", [](std::string& b) { b[4 + 8] ^= 1; }},
      {"SecondMemberHeaderCrc", [&](std::string& b) { b[second + 4 + 30] ^= 0x20; }},
      {"ExtendedHeaderCrc", [&](std::string& b) { b.insert(firstExt, ext + "\x01\x02\x03\x04"); }},
      {"ExtendedHeaderCut", [&](std::string& b) { b = b.substr(0, firstExt) + std::string("\x40\x00" "abc", 5); }},
      {"CutInsideAHeader", [&](std::string& b) { b.resize(second + 12); }},
      {"CutInsideData", [&](std::string& b) { b.resize(end - 1); }},
      {"NoEndMark", [&](std::string& b) { b.resize(end); }},
      {"PackedSizePastTheEnd", [&](std::string& b) { Put(b, second + 4 + 12, 1000, 4); FixHeaderCrc(b, second); }},
      {"PackedSizeShort", [&](std::string& b) { Put(b, first + 4 + 12, 2, 4); FixHeaderCrc(b, first); }},
      {"PackedSizeLong", [&](std::string& b) { Put(b, first + 4 + 12, 4, 4); FixHeaderCrc(b, first); }},
      {"BasicHeaderOverItsLimit", [&](std::string& b) { Put(b, first + 2, 2601, 2); }},
      {"FieldsPastTheBasicHeader", [&](std::string& b) { b[first + 4] = char(200); FixHeaderCrc(b, first); }},
      {"FixedPartTooShort", [&](std::string& b) { b[first + 4] = 20; FixHeaderCrc(b, first); }},
      {"NameWithoutItsEnd",
       [&](std::string& b) {
         const std::size_t size = Le16At(b, first + 2);
         b.erase(first + 4 + size - 2, 2);  // the name's and the comment's zero bytes
         Put(b, first + 2, static_cast<std::uint32_t>(size - 2), 2);
         FixHeaderCrc(b, first);
       }},
      {"GarbageBetweenMembers", [&](std::string& b) { b.insert(second, "JUNK"); }},
      // What a sound archive may carry.
      {"IntactExtendedHeader", [&](std::string& b) { b.insert(firstExt, ext + extCrc); }, true},
      {"BytesBeforeTheArchive", [](std::string& b) { b.insert(0, std::string(300, 'M')); }, true},
      {"BytesAfterTheEndMark", [](std::string& b) { b += "uploaded by the sysop\r\n"; }, true},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    std::string bytes = good;
    c.damage(bytes);
    testing_support::WriteFile(archive, bytes);
    for (const auto& entry : fs::directory_iterator(scene.WorkDir())) fs::remove(entry.path());
    const auto r = scene.Run("arj e -y", "test.arj", kDescription, false);
    if (c.lands) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"FILE_ID.DIZ", "diz"}, {"DESC.SDI", "sdi"}}));
    } else {
      EXPECT_EQ(r.exitCode, 2) << r.err;
      EXPECT_NE(r.err.find("cannot read archive"), std::string::npos) << r.err;
      EXPECT_TRUE(scene.WorkFiles().empty());
    }
  }
}

// arj is read in-process: with programs that say when they run in the host tools'
// place, a call that takes stored and packed members, a damaged one among them, and
// more members than a command line would hold, runs none of them.
TEST(ArjStandIn, NoProgramRunsForStoredOrPackedMembers) {
#ifndef QUARVO_TEST_HOOKS
  GTEST_SKIP() << "a build without test settings";
#endif
  std::vector<Member> many;
  for (int i = 0; i < 1200; ++i)
    many.push_back({std::string(120, 'd') + "/M" + std::to_string(1000 + i) + ".MOD", "m" + std::to_string(i)});
  struct Call {
    const char* label;
    const char* builder;
    std::vector<Member> members;
    bool moduleCall;
    std::size_t landed;
  };
  const Call cases[] = {
      {"StoredOnly", "arj", {{"FILE_ID.DIZ", "d"}, {"DESC.SDI", "s"}}, false, 2},
      {"StoredAndPacked", "arj4", {{"FILE_ID.DIZ", "d", "file", 0, false, -1, "\"method\": 0"}, {"DESC.SDI", "s"}},
       false, 2},
      {"DamagedFirstModule", "arj4", {{"A.MOD", "a", "file", 0, true}, {"B.MOD", "b"}, {"C.XM", "c"}}, true, 2},
      {"ManyModules", "arj4", many, true, many.size()},
  };
  for (const Call& c : cases) {
    SCOPED_TRACE(c.label);
    Scene scene;
    const fs::path tools = scene.Top() / "tools";
    for (const char* tool : {"7zz", "unar", "lsar", "arj"}) {
      testing_support::WriteFile(tools / tool, std::string("#!/bin/sh\necho ") + tool + " started >&2\nexit 1\n");
      fs::permissions(tools / tool, fs::perms::owner_all);
    }
    ASSERT_TRUE(testing_support::MakeArchive(c.builder, scene.ArcDir() / "TEST.ARJ", c.members));
    const std::string tail = "/c arj e -y TEST.ARJ " + scene.WorkDos() + " " + (c.moduleCall ? kModules : kDescription);
    const auto r = testing_support::RunProgram(testing_support::BinPath("command"), {tail}, scene.ArcDir(), "",
                                               {"QUARVO_TEST_HOST_TOOLS=" + tools.string(), "PATH=" + tools.string()});
    EXPECT_EQ(r.err.find("started"), std::string::npos) << r.err.substr(0, 2000);
    const auto files = scene.WorkFiles();
    EXPECT_EQ(files.size(), c.landed);
    EXPECT_EQ(r.exitCode, 0);
    if (std::string(c.label) == "ManyModules") {
      EXPECT_EQ(files.at("M2199.MOD"), "m1199");
    }
  }
}

// unar 1.10 writes outside its output directory for this member; ours takes its data
// through standard output only.
TEST(UnarStandIns, BackslashClimbingModuleName) {
  for (const auto& [builder, words, name] :
       {std::tuple{"arc", "pkunpak -r", "TEST.PAK"}, std::tuple{"zoo", "zoo -e:o", "TEST.ZOO"}}) {
    Scene scene;
    ASSERT_TRUE(testing_support::MakeArchive(builder, scene.ArcDir() / name, {{"..\\..\\X.MOD", "escape"}}));
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto r = scene.Run(words, lower, kModules, false);
    EXPECT_EQ(r.exitCode, 0) << builder << r.err;
    EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"X.MOD", "escape"}}));
    EXPECT_EQ(scene.Strays({name}), std::vector<std::string>());
  }
}

// The upload or start directory may come first in PATH: the host tools are never
// looked up through it.
TEST(HostTools, ProgramsPlantedFirstInPathAreNotRun) {
  Scene scene;
  const fs::path planted = scene.Top() / "planted";
  const fs::path marker = scene.Top() / "ran";
  for (const char* tool : {"7zz", "unar", "lsar"}) {
    testing_support::WriteFile(planted / tool, "#!/bin/sh\ntouch " + marker.string() + "\nexit 0\n");
    fs::permissions(planted / tool, fs::perms::owner_all);
  }
  const std::string path = "PATH=" + planted.string() + ":/usr/bin:/bin";
  for (const auto& [builder, words, name] :
       {std::tuple{"arj4", "arj e -y", "TEST.ARJ"}, std::tuple{"zoo", "zoo -e:o", "TEST.ZOO"},
        std::tuple{"arc", "pkunpak -r", "TEST.PAK"}}) {
    SCOPED_TRACE(builder);
    ASSERT_TRUE(testing_support::MakeArchive(builder, scene.ArcDir() / name, {{"FILE_ID.DIZ", builder}}));
    const auto r = testing_support::RunProgram(
        testing_support::BinPath("command"),
        {std::string("/c ") + words + " " + name + " " + scene.WorkDos() + " file_id.diz desc.sdi"}, scene.ArcDir(),
        "", {path, "-QUARVO_TEST_HOST_TOOLS"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"FILE_ID.DIZ", builder}}));
    EXPECT_FALSE(fs::exists(marker));
    fs::remove(scene.ArcDir() / name);
    fs::remove(scene.WorkDir() / "FILE_ID.DIZ");
  }
}

// Test builds put the tests' own programs in the host tools' place by a setting.
TEST(HostTools, TheTestSettingNamesTheirFolder) {
#ifndef QUARVO_TEST_HOOKS
  GTEST_SKIP() << "a build without test settings";
#endif
  Scene scene;
  const fs::path tools = scene.Top() / "tools";
  for (const char* tool : {"lsar", "unar"}) {
    testing_support::WriteFile(tools / tool, "#!/bin/sh\necho the test tool ran >&2\nexit 1\n");
    fs::permissions(tools / tool, fs::perms::owner_all);
  }
  ASSERT_TRUE(testing_support::MakeArchive("zoo", scene.ArcDir() / "TEST.ZOO", {{"FILE_ID.DIZ", "d"}}));
  const auto r = testing_support::RunProgram(
      testing_support::BinPath("command"), {"/c zoo -e:o TEST.ZOO " + scene.WorkDos() + " file_id.diz"},
      scene.ArcDir(), "", {"QUARVO_TEST_HOST_TOOLS=" + tools.string()});
  EXPECT_NE(r.exitCode, 0) << r.err;  // the test tool gave no listing
  EXPECT_NE(r.err.find("the test tool ran"), std::string::npos) << r.err;
  EXPECT_TRUE(scene.WorkFiles().empty());
}

// Past 1,000,000 members an archive gives nothing, however few of them are asked for.
TEST(StandIns, AZipDeclaringMoreThanAMillionMembersGivesNothing) {
  Scene scene;
  ASSERT_TRUE(testing_support::MakeArchive("zip-declaring-many", scene.ArcDir() / "MANY.ZIP",
                                           {{"FILE_ID.DIZ", "d"}, {"X.MOD", "m"}}));
  const auto r = scene.Run("pkunzip -d -o", "many.zip", kDescription, true);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("more than 1000000 members"), std::string::npos) << r.err;
  EXPECT_TRUE(scene.WorkFiles().empty());
}

// The kernel keeps each call to its WorkDir: a stand-in made (in test builds) to write
// elsewhere, onto the archive itself or a new file beside the scene, changes nothing
// there, and its call still works; for each kind of reader.
TEST(Confinement, AStandInWritingOutsideTheWorkDirChangesNothing) {
#ifndef QUARVO_TEST_HOOKS
  GTEST_SKIP() << "a build without test settings";
#endif
  if (standin::LandlockAbi() == 0) GTEST_SKIP() << "the kernel has no Landlock";
  for (const auto& [builder, words, name] :
       {std::tuple{"zip", "pkunzip -d -o", "TEST.ZIP"}, std::tuple{"arj", "arj e -y", "TEST.ARJ"},
        std::tuple{"zoo", "zoo -e:o", "TEST.ZOO"}, std::tuple{"hpk", "hpack x -oa -zs", "TEST.HPK"}}) {
    for (const bool ontoTheArchive : {true, false}) {
      SCOPED_TRACE(std::string(builder) + (ontoTheArchive ? " onto the archive" : " a new file"));
      Scene scene;
      const fs::path archive = scene.ArcDir() / name;
      ASSERT_TRUE(testing_support::MakeArchive(builder, archive, {{"FILE_ID.DIZ", "confined"}}));
      const std::string before = testing_support::ReadFile(archive);
      const fs::path target = ontoTheArchive ? archive : scene.Top() / "ESCAPED";
      const std::string tail = std::string(words) == "pkunzip -d -o"
                                   ? std::string("/c ") + words + " " + name + " file_id.diz " + scene.WorkDos()
                                   : std::string("/c ") + words + " " + name + " " + scene.WorkDos() + " file_id.diz";
      const auto r = testing_support::RunProgram(testing_support::BinPath("command"), {tail}, scene.ArcDir(), "",
                                                 {"QUARVO_TEST_WRITE_OUTSIDE=" + target.string()});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"FILE_ID.DIZ", "confined"}}));
      EXPECT_TRUE(testing_support::ReadFile(archive) == before);
      EXPECT_EQ(scene.Strays({name}), std::vector<std::string>());
    }
  }
}

TEST(StandIns, ArchiveNameFoundWithoutRegardToCase) {
  Scene scene;
  ASSERT_TRUE(testing_support::MakeArchive("zip", scene.ArcDir() / "Demo.Zip", {{"FILE_ID.DIZ", "d"}}));
  EXPECT_EQ(scene.Run("pkunzip -d -o", "demo.zip", kDescription, true).exitCode, 0);
  EXPECT_EQ(scene.WorkFiles().size(), 1u);
}

// "-" is a letter of DOS names: an archive named so is read, not taken for an option.
TEST(StandIns, AnArchiveNameBeginningWithADashIsTheArchive) {
  for (const Format& f : kFormats) {
    Scene scene;
    const std::string name = std::string("-") + f.archiveName;
    ASSERT_TRUE(testing_support::MakeArchive(f.builder, scene.ArcDir() / name, {{"FILE_ID.DIZ", "dash"}}));
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const auto r = scene.Run(f.toolWords, lower, kDescription, f.zipOrder);
    EXPECT_EQ(r.exitCode, 0) << f.builder << " " << r.err;
    EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"FILE_ID.DIZ", "dash"}})) << f.builder;
  }
}

// A long archive name with spaces comes quoted and is read whole, in either tail
// order; long member names still land under their 8.3 names.
TEST(StandIns, AQuotedArchiveNameWithSpacesIsOneName) {
  for (const Format& f : kFormats) {
    Scene scene;
    const std::string name = std::string("Amiga Demos 1994") + std::strchr(f.archiveName, '.');
    // arc keeps member names of at most 12 bytes.
    const std::string song = f.shortNamesOnly ? "SONG.MOD" : "A Long Song Title.mod";
    ASSERT_TRUE(testing_support::MakeArchive(f.builder, scene.ArcDir() / name,
                                             {{"FILE_ID.DIZ", "diz"}, {song, "m"}}));
    // "Amiga" alone is no archive: without its quotes the name falls apart.
    EXPECT_NE(scene.Run(f.toolWords, name, kDescription, f.zipOrder).exitCode, 0) << f.builder;
    auto r = scene.Run(f.toolWords, '"' + name + '"', kDescription, f.zipOrder);
    EXPECT_EQ(r.exitCode, 0) << f.builder << " " << r.err;
    r = scene.Run(f.moduleWords, "\"amiga demos 1994" + std::string(std::strchr(f.archiveName, '.')) + '"',
                  kModules, f.zipOrder, f.zipOrder ? "/e:1024 " : "");
    EXPECT_EQ(r.exitCode, 0) << f.builder << " " << r.err;
    EXPECT_EQ(scene.WorkFiles(),
              (std::map<std::string, std::string>{{"FILE_ID.DIZ", "diz"},
                                                  {f.shortNamesOnly ? "SONG.MOD" : "A_LONG_S.MOD", "m"}}))
        << f.builder;
    EXPECT_EQ(scene.Strays({name}), std::vector<std::string>()) << f.builder;
  }
}

TEST(StandIns, AWorkDirWithSpacesIsTakenWhole) {
  testing_support::TempDir tmp;
  const fs::path arc = tmp.path() / "up loads";
  const fs::path work = tmp.path() / "work dir" / "$$$";
  fs::create_directories(arc);
  fs::create_directories(work);
  ASSERT_TRUE(testing_support::MakeArchive("lzh", arc / "DEMO.LZH", {{"FILE_ID.DIZ", "d"}, {"x.mod", "m"}}));
  std::string workDos = "C:" + work.string() + "\\";
  for (char& c : workDos) if (c == '/') c = '\\';
  auto r = testing_support::RunProgram(testing_support::BinPath("command"),
                                       {"/c lha e -m -a demo.lzh " + workDos + " file_id.diz desc.sdi"}, arc);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(work / "FILE_ID.DIZ"));
  r = testing_support::RunProgram(testing_support::BinPath("command"),
                                  {"/c lha e -m -a demo.lzh " + workDos + " *.mod *.ult *.f"}, arc);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(work / "X.MOD"));
}

TEST(StandIns, AWorkDirThatIsNoDirectoryFails) {
  Scene scene;
  ASSERT_TRUE(testing_support::MakeArchive("zip", scene.ArcDir() / "TEST.ZIP", {{"FILE_ID.DIZ", "d"}}));
  const auto r = testing_support::RunProgram(
      testing_support::BinPath("command"), {"/c pkunzip -d -o test.zip file_id.diz C:\\nonexistent\\place\\"},
      scene.ArcDir());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_FALSE(fs::exists("/nonexistent"));
}

}  // namespace

namespace {

// Archives made by the real archivers of this host.
TEST(RealArchivers, MembersInSubdirectoriesAndMixedCase) {
  struct Tool {
    const char* program;
    const char* archive;
    std::string make;  // run in the archive directory, sources in ./src
    const char* words;
    bool zipOrder;
  };
  const Tool tools[] = {
      {"zip", "INFO.ZIP", "cd src && zip -q -r ../INFO.ZIP .", "pkunzip -d -o", true},
      {"arj", "INFO.ARJ", "cd src && arj a -r -y ../INFO.ARJ '*' >/dev/null", "arj e -y", false},
      {"jlha", "INFO.LZH", "cd src && jlha a ../INFO.LZH docs/File_Id.Diz desc.sdi song.mod >/dev/null",
       "lha e -m -a", false},
  };
  for (const Tool& t : tools) {
    if (!testing_support::HaveProgram(t.program)) {
      ADD_FAILURE() << t.program << " is missing: install it to run this test";
      continue;
    }
    SCOPED_TRACE(t.program);
    Scene scene;
    const fs::path src = scene.ArcDir() / "src";
    testing_support::WriteFile(src / "docs" / "File_Id.Diz", "Real archiver\r\n");
    testing_support::WriteFile(src / "desc.sdi", "Sdi\r\n");
    testing_support::WriteFile(src / "song.mod", std::string(5000, 'm'));
    ASSERT_EQ(testing_support::RunProgram("/bin/sh", {"-c", t.make}, scene.ArcDir()).exitCode, 0);
    fs::remove_all(src);
    std::string lower = t.archive;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto r = scene.Run(t.words, lower, kDescription, t.zipOrder);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(scene.WorkFiles(), (std::map<std::string, std::string>{{"FILE_ID.DIZ", "Real archiver\r\n"},
                                                                      {"DESC.SDI", "Sdi\r\n"}}));
    r = scene.Run(t.words, lower, kModules, t.zipOrder, t.zipOrder ? "/e:1024 " : "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(scene.WorkFiles().count("SONG.MOD"), 1u);
    EXPECT_EQ(scene.Strays({t.archive}), std::vector<std::string>());
  }
}

// Archives made by DOS-era and Unix archivers elsewhere; read in place, skipped when
// the sample folder is not there.
const fs::path kSamples = fs::path(QUARVO_SOURCE_DIR) / ".." / "shared" / "samples";

TEST(SampleArchives, RealHeadersOfOtherArchivers) {
  if (!fs::is_directory(kSamples)) GTEST_SKIP() << "no sample archives here";
  struct Sample {
    const char* file;
    const char* words;
    const char* member;   // requested
    const char* landed;   // expected in the WorkDir, or "" for nothing
    std::size_t size;
  };
  const Sample samples[] = {
      {"lha213-lh5.lzh", "lha e -m -a", "gpl-2", "GPL-2", 18092},
      {"lha255e-lh5.lzh", "lha e -m -a", "GPL-2", "GPL-2", 18092},
      {"explzh_723-h0_lh5.lzh", "lha e -m -a", "GPL-2", "GPL-2", 18092},
      {"explzh_723-h2_lh5.lzh", "lha e -m -a", "GPL-2", "GPL-2", 18092},
      {"lha213-subdir.lzh", "lha e -m -a", "hello.txt", "HELLO.TXT", 12},
      {"lha_unix114i-h2_symlink.lzh", "lha e -m -a", "symlink", "", 0},
      {"patool-t.lzh", "lha e -m -a", "t.txt", "T.TXT", 3},
      {"patool-t.zoo", "zoo -e:o", "T2.TXT", "T2.TXT", 2},
      {"patool-t.arj", "arj e -y", "t.txt", "T.TXT", 2},
      {"patool-p.arj", "arj e -y", "t.txt", "", 0},  // encrypted
      {"patool-t.arc", "pkunpak -r", "t.txt", "T.TXT", 2},
      {"patool-t.zip", "pkunzip -d -o", "t.txt", "T.TXT", 2},
      {"patool-t.zip", "pkunzip -d -o", "t", "", 0},  // only a directory of that name
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    Scene scene;
    const fs::path archive = fs::canonical(kSamples / s.file);
    const std::string zipOrder = std::string(s.words).rfind("pkunzip", 0) == 0 ? "yes" : "";
    // The sample stays where it is: the archive is named by its host path's DOS form.
    std::string dosArchive = "C:" + archive.string();
    for (char& c : dosArchive) if (c == '/') c = '\\';
    const auto r = scene.Run(s.words, dosArchive, s.member, !zipOrder.empty());
    const auto files = scene.WorkFiles();
    if (*s.landed) {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(files.size(), 1u);
      if (files.count(s.landed)) EXPECT_EQ(files.at(s.landed).size(), s.size);
      else ADD_FAILURE() << s.landed << " did not land";
    } else {
      EXPECT_NE(r.exitCode, 0);
      EXPECT_TRUE(files.empty());
    }
    EXPECT_EQ(scene.Strays({}), std::vector<std::string>());
  }
}

}  // namespace
