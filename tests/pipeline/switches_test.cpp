// End to end: the recognition and source switches, a /S run over a tree, and the sample
// file area that the README's first command runs on.
#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const std::string kInstalled = "Description successfully installed!";
const std::string kNoMaterial = "No description-material found!";
const std::string kUnsupported = "Quarvo v1.02 does not currently support this filetype";

using SwitchesTest = AreaTest;

TEST_F(SwitchesTest, ExtRecognisesByExtensionInsteadOfSignature) {
  // A zip under another name, and a file named like a zip that is none.
  PutArchive(Format::kZip, "DATA.BIN", {{"FILE_ID.DIZ", Crlf({"Hidden zip"})}, Payload(60)});
  Put("FAKE.ZIP", Filler(3000, 61));
  struct Case {
    std::string file;
    bool ext;
    std::string line;
  };
  const Case cases[] = {
      {"DATA.BIN", false, kInstalled},
      {"FAKE.ZIP", false, kUnsupported},
      {"FAKE.ZIP", true, kNoMaterial},
      {"DATA.BIN", true, kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.ext ? " /EXT" : ""));
    std::vector<std::string> args = {c.file};
    if (c.ext) args.push_back("/EXT");
    const RunResult r = Run(args);
    EXPECT_EQ(LineOf(r.out, c.file), c.line) << r.out;
  }
  EXPECT_EQ(List(), "data.bin Hidden zip   \r\n");
}

TEST_F(SwitchesTest, NomodAndNodizChooseTheSources) {
  PutArchive(Format::kArj, "MUSIC.ARJ", {{"SONG.MOD", ModImage("Deep Blue", "M.K.")}, Payload(62)});
  PutArchive(Format::kZip, "BOTH.ZIP",
             {{"FILE_ID.DIZ", Crlf({"Described"})}, {"TUNE.S3M", S3mImage("Tune")}, Payload(63)});
  PutArchive(Format::kLzh, "DIZ.LZH", {{"FILE_ID.DIZ", Crlf({"Only a diz"})}, Payload(64)});
  struct Case {
    std::string file;
    std::string sw;
    std::string entry;  // empty: nothing installed
  };
  const Case cases[] = {
      {"MUSIC.ARJ", "", "music.arj " + ModuleText("mod", "Deep Blue") + "   \r\n"},
      {"MUSIC.ARJ", "/NOMOD", ""},
      {"BOTH.ZIP", "", "both.zip Described   \r\n"},
      {"BOTH.ZIP", "/NOMOD", "both.zip Described   \r\n"},
      // Without the description call the modules are asked for at once.
      {"BOTH.ZIP", "/NODIZ", "both.zip " + ModuleText("s3m", "Tune") + "   \r\n"},
      {"DIZ.LZH", "/NODIZ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.sw);
    fs::remove(At("descript.ion"));
    std::vector<std::string> args = {c.file};
    if (!c.sw.empty()) args.push_back(c.sw);
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    const std::string line = LineOf(r.out, c.file);
    if (c.entry.empty()) {
      EXPECT_EQ(line, kNoMaterial) << r.out;
      EXPECT_FALSE(fs::exists(At("descript.ion")));
    } else {
      EXPECT_EQ(List(), c.entry);
      EXPECT_TRUE(line == kInstalled || HasRow(r.out, kInstalled)) << r.out;
    }
  }
}

TEST_F(SwitchesTest, RecursionDescribesEveryDirectoryOfTheTree) {
  PutArchive(Format::kZip, "TOP.ZIP", {{"FILE_ID.DIZ", Crlf({"Top level"})}, Payload(65)});
  PutArchive(Format::kArj, "SUB/MID.ARJ", {{"FILE_ID.DIZ", Crlf({"Middle level"})}, Payload(66)});
  Put("SUB/DEEP/LOW.S3M", S3mImage("Low level"));
  fs::create_directories(At("EMPTY"));
  const RunResult r = Run({"*.*", "/S", "/O:Y"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(List(), "top.zip Top level   \r\n");
  EXPECT_EQ(List("SUB"), "mid.arj Middle level   \r\n");
  EXPECT_EQ(List("SUB/DEEP"), "low.s3m " + ModuleText("s3m", "Low level") + "   \r\n");
  EXPECT_FALSE(fs::exists(At("EMPTY/descript.ion")));
  for (const std::string dir : {"SUB\\", "SUB\\DEEP\\", "EMPTY\\"}) {
    const auto lines = Lines(r.out);
    const bool headed = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("Processing dir: ", 0) == 0 && EndsWith(line, area_.dos().substr(2) + dir);
    });
    EXPECT_TRUE(headed) << dir << "\n" << r.out;
  }
  EXPECT_EQ(Listing(area_.path()), (std::set<std::string>{"EMPTY", "SUB", "TOP.ZIP", "descript.ion"}));
  EXPECT_EQ(Listing(At("SUB")), (std::set<std::string>{"DEEP", "MID.ARJ", "descript.ion"}));
}

// The README's first command runs over this area with /O:Y /MB.
TEST_F(SwitchesTest, TheSampleFileArea) {
  const fs::path samples = fs::path(QUARVO_SOURCE_DIR) / "samples" / "files";
  for (const auto& e : fs::directory_iterator(samples)) fs::copy_file(e.path(), At(e.path().filename()));
  const RunResult r = Run({"*.*", "/O:Y", "/MB"});
  EXPECT_EQ(r.exitCode, 0);

  EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), kInstalled);
  EXPECT_EQ(LineOf(r.out, "NOTES.TXT"), kUnsupported);
  EXPECT_EQ(LineOf(r.out, "TINY.ZIP"), "File too small...");
  const std::set<std::string> expected = {
      "demo.zip DemoMaker 2.1 - makes demos@nfor your BBS.@n@n" + kFF + " * fast@n" + kFF +
          " * small   ",
      "update.zip Update pack 3 - replaces the old entry   @d12 @f @wxjohn.smith",
      "tools.arj Sysop Tools 4.0@nNodelist and log utilities   @d7 ",
      "music.zip " + ModuleText("mod", "Deep Blue") + "@n" + ModuleText("s3m", "Dance Floor") + "   ",
      "games.lzh Door games collection, volume 7   ",
      "bbsdoor.zoo BBS door kit 1.5 (zoo archive)   ",
      "ambient.mod " + ModuleText("mod", "AmbientWavesBass - 8 channels") + "   ",
      "trance.xm " + kFF + "xm:" + kFF + "Trance Gate" + kFF + "   ",
  };
  std::set<std::string> got;
  const std::string list = List();
  ASSERT_TRUE(list.size() >= 2 && list.substr(list.size() - 2) == "\r\n") << list;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = list.find("\r\n", at);
    got.insert(list.substr(at, end - at));
    at = end + 2;
  }
  EXPECT_EQ(got, expected);
  // The backup holds the list as it stood before the last replacement.
  EXPECT_TRUE(fs::exists(At("descript.bak")) || fs::exists(At("DESCRIPT.BAK")));
  EXPECT_FALSE(fs::exists(At("$$$")));
  EXPECT_FALSE(ScratchLeft(area_.path()));
}

// A list a Linux file manager made: it begins with a byte-order mark and names files
// as the host spells them. The entry behind the mark is the file's (no duplicate), and
// with /NAMES:HOST the new entry keeps the host's spelling and the mark stays in front.
TEST_F(SwitchesTest, ASharedListKeepsItsMarkAndNamesHostTheHostSpelling) {
  const std::string bom = "\xEF\xBB\xBF";
  Put("Deep.Mod", ModImage("Deep", "M.K."));
  const std::string shared = bom + "Deep.Mod Old text @d5\r\nx.zip X\r\n";
  PutList(shared);
  RunResult r = Run({"*.mod"});
  EXPECT_EQ(LineOf(r.out, "DEEP.MOD"), "Old description used");
  EXPECT_EQ(List(), shared);
  r = Run({"*.mod", "/O:Y", "/NAMES:HOST"});
  EXPECT_EQ(r.exitCode, 0);
  // The list is UTF-8: the module line's hard spaces are U+00A0 there.
  const std::string text = "mod:" + kNbsp + "Deep" + kNbsp;
  const std::string replaced = bom + "x.zip X\r\nDeep.Mod " + text + "   @d5 \r\n";
  EXPECT_EQ(List(), replaced);
  r = Run({"*.mod", "/O:Y"});
  EXPECT_EQ(List(), bom + "x.zip X\r\ndeep.mod " + text + "   @d5 \r\n");
  EXPECT_EQ(r.err, "quarvo: 1 file: 1 described\n");
}

}  // namespace
}  // namespace pipeline_test
