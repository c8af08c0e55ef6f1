// Signature recognition over crafted heads written to real files, the /EXT map and the
// archive kinds.
#include "recognise/recognise.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// A file body: `size` zero bytes with the given texts placed at their offsets.
std::string Head(std::vector<std::pair<std::size_t, std::string>> placed, std::size_t size = 1200) {
  // The default of 1200 reaches past the first 1000 bytes, beyond which the cases expect a
  // signature to go unseen, so a text can be placed across that edge.
  std::string bytes(size, '\0');
  for (const auto& [offset, text] : placed) {
    // Grows the body when a text would end beyond it and never shrinks it. Texts are written in
    // the order given, so where two overlap the later one wins.
    if (bytes.size() < offset + text.size()) bytes.resize(offset + text.size(), '\0');
    bytes.replace(offset, text.size(), text);
  }
  return bytes;
}

// Takes ints so that values above 0x7F, such as 0xEA, can be listed without a narrowing error
// where char is signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The name matters as well as the body, since .dwc is recognised by its extension. The what text
// only labels a failure.
struct Case {
  const char* what;
  const char* name;
  std::string body;
  FileKind expected;
};

const std::string kCrLf = "\r\n";
// Fills bytes 2 to 6, clear of bytes 15 to 18, which decide between 25 (one of them is not zero)
// and 12 (all are zero).
const std::string kLzh = "-lh5-";  // placed at byte 2

// The rows fix an order of tests as much as the signatures. Group A runs first and a later match
// replaces an earlier one: PK gives 39, JFIF at byte 6 turns that into 21, and an NE tag turns 21
// into 7. Group B is skipped once group A has a result, so a zip holding CR LF stays 39; within B,
// CR LF gives 2 and an escape sequence then makes it 4. A pair must end by byte 999 to be seen.
// The last row gives its length, 10, because the literal contains a zero byte.
std::vector<Case> Cases() {
  return {
      // Nothing at all.
      {"zero bytes only", "blank.bin", Head({}), 1},
      {"empty file", "empty.bin", "", 1},
      // Group A and its overwrite order.
      {"zip", "a.zip", Head({{0, "PK"}}), 39},
      {"zip with CR LF: group B skipped", "a.txt", Head({{0, "PK"}, {100, kCrLf}}), 39},
      {"PK then JFIF: the later test wins", "a.zip", Head({{0, "PK"}, {6, "JFIF"}}), 21},
      {"jpeg", "a.jpg", Head({{6, "JFIF"}}), 21},
      {"NE tag", "a.exe", Head({{0, "NE"}}), 7},
      {"LE tag", "a.exe", Head({{0, "LE"}}), 8},
      {"LX tag", "a.exe", Head({{0, "LX"}}), 9},
      {"W3 tag", "a.exe", Head({{0, "W3"}}), 10},
      {"PE tag", "a.exe", Head({{0, "PE"}}), 11},
      {"NE tag after JFIF", "a.exe", Head({{0, "NE"}, {6, "JFIF"}}), 7},
      {"tag with CR LF: group B skipped", "a.txt", Head({{0, "PE"}, {50, kCrLf}}), 11},
      {"lzh whose header spells LE is no archive", "a.lzh",
       Head({{0, "LE"}, {2, kLzh}, {15, "\x01"}}), 8},
      {"MZ", "a.exe", Head({{0, "MZ"}}), 5},
      {"ZM", "a.exe", Head({{0, "ZM"}}), 5},
      {"MZ with CR LF stays 5", "a.exe", Head({{0, "MZ"}, {200, kCrLf}}), 5},
      {"arj sfx", "a.exe", Head({{0, "MZ"}, {28, "RJSX"}}), 41},
      {"lzexe 0.9", "a.exe", Head({{0, "MZ"}, {28, "LZ09"}}), 24},
      {"lzexe 0.91", "a.exe", Head({{0, "MZ"}, {28, "LZ91"}}), 24},
      {"pklite", "a.exe", Head({{0, "MZ"}, {30, "PKLITE"}}), 29},
      {"LHa sfx", "a.exe", Head({{0, "MZ"}, {36, "LHa's SFX "}}), 42},
      {"LHA sfx", "a.exe", Head({{0, "MZ"}, {36, "LHA's SFX "}}), 42},
      {"RJSX then LHA sfx: the later sub-test wins", "a.exe",
       Head({{0, "MZ"}, {28, "RJSX"}, {36, "LHA's SFX "}}), 42},
      {"sfx tag without MZ is nothing", "a.exe", Head({{28, "RJSX"}}), 1},
      {"LHA's SFX without its space", "a.exe", Head({{0, "MZ"}, {36, "LHA's SFX!"}}), 5},
      // Group B.
      {"CR LF text", "a.txt", Head({{500, kCrLf}}), 2},
      {"LF CR text", "a.txt", Head({{500, "\n\r"}}), 2},
      {"CR LF at bytes 998 and 999", "a.txt", Head({{998, kCrLf}}), 2},
      {"CR at 999, LF at 1000 unseen", "a.txt", Head({{999, kCrLf}}), 1},
      {"lone CR is no line end", "a.txt", Head({{10, "\r"}, {20, "\n"}}), 1},
      {"gif", "a.gif", Head({{0, "GIF8"}}), 3},
      {"gif with CR LF", "a.gif", Head({{0, "GIF89a"}, {300, kCrLf}}), 3},
      {"ansi", "a.ans", Head({{10, "\x1b["}}), 4},
      {"ansi at 998 and 999", "a.ans", Head({{998, "\x1b["}}), 4},
      {"escape at 999, [ at 1000 unseen", "a.ans", Head({{999, "\x1b["}}), 1},
      {"ansi with CR LF: the escape test runs later", "a.ans",
       Head({{0, "\x1b[0m"}, {4, kCrLf}}), 4},
      {"arc family", "a.arc", Head({{0, "\x1a"}}), 33},
      {"arj", "a.arj", Head({{0, Bytes({0x60, 0xEA})}}), 13},
      {"HA", "a.ha", Head({{0, "HA"}}), 17},
      {"text beginning HA", "a.txt", Head({{0, "HA"}, {5, kCrLf}}), 17},
      {"pak", "a.pak", Head({{0, "\x1a\x0b"}}), 28},
      {"lzh", "a.lzh", Head({{2, kLzh}, {15, "\x01"}}), 25},
      {"lzh, any method digit", "a.lzh", Head({{2, "-lhX-"}, {18, "\x01"}}), 25},
      {"lzh-style with bytes 15-18 zero", "a.lzh", Head({{2, kLzh}}), 12},
      {"lzh after a first byte 0x1A", "a.lzh", Head({{0, "\x1a"}, {2, kLzh}, {16, "x"}}), 25},
      {"DWC by extension", "a.dwc", Head({}), 14},
      {"DWC in capitals", "B.DWC", Head({}), 14},
      {"DWC after HA", "c.Dwc", Head({{0, "HA"}}), 14},
      {"DWC that begins PK", "d.dwc", Head({{0, "PK"}}), 39},
      {"no extension never DWC", "dwc", Head({}), 1},
      {"DWC as the name", "dwc.txt", Head({}), 1},
      {"GB", "a.gb", Head({{0, "GB "}}), 15},
      {"HAP", "a.hap", Head({{0, Bytes({0x91, '3', 'H', 'F'})}}), 18},
      {"HPACK", "a.hpk", Head({{0, "HPAK"}}), 19},
      {"Hyper HP", "a.hyp", Head({{0, "\x1a" "HP"}}), 20},
      {"Hyper ST", "a.hyp", Head({{0, "\x1a" "ST"}}), 20},
      {"Limit", "a.lim", Head({{0, "LM"}}), 23},
      {"LArc", "a.lzs", Head({{2, "-lz4-"}}), 26},
      {"MDCD", "a.md", Head({{0, "MDmd"}}), 27},
      {"-lZ- method", "a.lz", Head({{2, "-lZ5-"}}), 31},
      {"SQZ", "a.sqz", Head({{0, "HLSQZ"}}), 35},
      {"SYSPACK", "a.sys", Head({{20, "SYSPACK: "}}), 36},
      {"UC2", "a.uc2", Head({{0, "UC2"}}), 37},
      {"ZOO", "a.zoo", Head({{0, "ZOO "}}), 40},
      {"text beginning ZOO  is an archive", "a.txt", Head({{0, "ZOO 2.10"}, {8, kCrLf}}), 40},
      {"text beginning UC2 is an archive", "a.txt", Head({{0, "UC2 notes"}, {9, kCrLf}}), 37},
      {"text beginning LM", "a.txt", Head({{0, "LM"}, {2, kCrLf}}), 23},
      // Files shorter than the head: the rest reads as zero.
      {"short zip", "s.zip", "PK", 39},
      {"short text", "s.txt", "hello\r\n", 2},
      {"short lzh-style, the zero tail gives 12", "s.lzh", std::string("\x20\x00-lh5-xxx", 10), 12},
  };
}

TEST(RecogniseFile, CraftedHeads) {
  for (const Case& c : Cases()) {
    // A new directory for each case, because many rows share a file name such as a.exe and must
    // not meet an earlier row's file.
    TempDir tmp;
    WriteFile(tmp.path() / c.name, c.body);
    // The casts make a failure print the kinds as numbers, whatever type FileKind is.
    EXPECT_EQ(int(RecogniseFile(tmp.dos() + c.name)), int(c.expected)) << c.what;
  }
}

// 0 means the file could not be opened, which callers can tell from 1, a file that was read but
// matched nothing. The directory is called sub.zip to show that an archive's extension doesn't
// help.
TEST(RecogniseFile, UnopenableGivesZero) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "sub.zip");
  EXPECT_EQ(RecogniseFile(tmp.dos() + "missing.zip"), 0);
  EXPECT_EQ(RecogniseFile(tmp.dos() + "sub.zip"), 0);
  EXPECT_EQ(RecogniseFile("D:\\A.ZIP"), 0);
}

TEST(RecogniseFile, FileThatShrankAfterTheSearch) {
  TempDir tmp;
  const auto path = tmp.path() / "shrunk.txt";
  WriteFile(path, Head({{0, "PK"}, {1100, "x"}}));
  // At 700 bytes the PK is still there and the missing part of the head counts as zeros, so the
  // kind stays 39.
  std::filesystem::resize_file(path, 700);  // now shorter than the head
  EXPECT_EQ(RecogniseFile(tmp.dos() + "shrunk.txt"), 39);
  std::filesystem::resize_file(path, 0);
  // An empty file still opens, so the answer is 1 and not 0. It also shows that the PK read by the
  // call before doesn't linger in the head.
  EXPECT_EQ(RecogniseFile(tmp.dos() + "shrunk.txt"), 1);
}

TEST(RecogniseFile, ReadOnlyFileIsRecognisedAndUnchanged) {
  TempDir tmp;
  const auto path = tmp.path() / "ro.zip";
  const std::string body = Head({{0, "PK"}});
  WriteFile(path, body);
  // Takes away write permission, so recognition has to manage with read access alone.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(RecogniseFile(tmp.dos() + "ro.zip"), 39);
  EXPECT_EQ(testing_support::ReadFile(path), body);
}

// The key is the extension without its dot, in lower case, and 0 means that the map has no kind
// for it. So "dwc" gives 0 here although RecogniseFile answers 14 for such a file name.
TEST(KindFromExtension, TheExtensionMap) {
  const std::pair<const char*, int> cases[] = {
      {"zip", 39}, {"arj", 13}, {"lzh", 25}, {"lha", 25}, {"pak", 28}, {"zoo", 40},
      {"hpk", 19}, {"uc2", 37}, {"txt", 0},  {"mod", 0},  {"", 0},     {"ZIP", 0},  // callers lower-case
      {"zi", 0},   {".", 0},    {"dwc", 0},  {"exe", 0}};
  for (const auto& [ext, kind] : cases) EXPECT_EQ(int(KindFromExtension(ext)), kind) << ext;
}

TEST(IsArchiveKind, ExactlyTheSevenUnpackedKinds) {
  // Trying all 256 values shows that being recognised isn't enough: DWC (14), the lzh-style 12 and
  // the self-extracting 41 and 42 all have a kind, yet must be refused.
  for (int kind = 0; kind < 256; ++kind) {
    // These are the same seven kinds that the extension map above yields, so a change to one list
    // calls for a look at the other.
    const bool archive = kind == 39 || kind == 13 || kind == 25 || kind == 28 || kind == 40 ||
                         kind == 19 || kind == 37;
    EXPECT_EQ(IsArchiveKind(static_cast<FileKind>(kind)), archive) << kind;
  }
}

}  // namespace
