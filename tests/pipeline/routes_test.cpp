// End to end: archives of every working format, loose modules, modules inside archives,
// the program's own file, unsupported files and unpackers that give nothing.
#include <sys/mount.h>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const std::string kInstalled = "Description successfully installed!";
const std::string kNoMaterial = "No description-material found!";
const std::string kOldUsed = "Old description used";
const std::string kUnsupported = "Quarvo v1.02 does not currently support this filetype";

// The transcript row of a module's echo: padding to column 33, then the line.
std::string EchoAfter(const std::string& upperName, const std::string& moduleLine) {
  const std::size_t head = std::string("Processing ").size() + upperName.size() + 2;
  std::string shown;
  for (char c : moduleLine) shown += (c == '\xFF') ? kNbsp : std::string(1, c);
  return std::string(32 - head, ' ') + shown;
}

using RoutesTest = AreaTest;

TEST_F(RoutesTest, ArchivesOfEveryWorkingFormatGiveTheirDescription) {
  struct Case {
    Format format;
    std::string file;
    Members members;
    std::string entry;
  };
  const std::vector<Case> cases = {
      {Format::kZip, "DEMO.ZIP",
       {{"FILE_ID.DIZ", Crlf({"Cool Utility 2", "Does things"})}, Payload(1)},
       "demo.zip Cool Utility 2@nDoes things   \r\n"},
      {Format::kZip, "LOWER.ZIP",
       {{"file_id.diz", Crlf({"lower-case member name"})}, Payload(2)},
       "lower.zip lower-case member name   \r\n"},
      {Format::kZip, "BOTH.ZIP",
       {{"FILE_ID.DIZ", Crlf({"from the diz"})}, {"DESC.SDI", Crlf({"from the sdi"})},
        Payload(3)},
       "both.zip from the diz   \r\n"},
      {Format::kArj, "TOOLS.ARJ",
       {{"FILE_ID.DIZ", Crlf({"Sysop Tools 4.0", "  indented"})}, Payload(4)},
       "tools.arj Sysop Tools 4.0@n" + kFF + " indented   \r\n"},
      {Format::kLzh, "GAMES.LZH",
       {{"DESC.SDI", Crlf({"Door games, volume 7"})}, Payload(5)},
       "games.lzh Door games, volume 7   \r\n"},
      {Format::kLzh, "WIDE.LZH",
       {{"FILE_ID.DIZ", Crlf({std::string(50, 'A')})}, Payload(6)},
       "wide.lzh " + std::string(46, 'A') + "@nAAAA   \r\n"},
  };
  std::string expected;
  std::set<std::string> files;
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PutArchive(c.format, c.file, c.members);
    files.insert(c.file);
    const RunResult r = Run({c.file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(LineOf(r.out, c.file), kInstalled) << r.out;
    EXPECT_EQ(HasRow(r.out, "DESCRIPT.ION not found. Quarvo making new.."), first);
    first = false;
    expected += c.entry;
    EXPECT_EQ(List(), expected);
  }
  // Zoo by its signature; PAK extends ARC's layout, so a stored ARC-style file named .PAK
  // stands for one when the extension decides.
  const std::string text(1500, 'x');
  MakeByteArchive("zoo", At("OLDIE.ZOO"), {{"FILE_ID.DIZ", Crlf({"Zoo archive"})}, {"DATA.BIN", text}});
  MakeByteArchive("arc", At("PACKED.PAK"), {{"DESC.SDI", Crlf({"Pak archive"})}, {"DATA.BIN", text}});
  for (const auto& [file, ext] : {std::pair<std::string, bool>{"OLDIE.ZOO", false}, {"PACKED.PAK", true}}) {
    SCOPED_TRACE(file);
    files.insert(file);
    std::vector<std::string> args = {file};
    if (ext) args.push_back("/EXT");
    const RunResult r = Run(args);
    EXPECT_EQ(LineOf(r.out, file), kInstalled) << r.out;
  }
  expected += "oldie.zoo Zoo archive   \r\npacked.pak Pak archive   \r\n";
  EXPECT_EQ(List(), expected);

  // Nothing else is left: no work directory, no scratch list, no backup.
  files.insert("descript.ion");
  EXPECT_EQ(Listing(area_.path()), files);
}

TEST_F(RoutesTest, LooseModulesOfEveryFormatAreDescribedFromTheirTitles) {
  struct Case {
    std::string file;
    std::string bytes;
    std::string moduleLine;  // as written to FILE_ID.DIZ and echoed
    std::string entryText;   // as installed
  };
  const std::string full20 = "ABCDEFGHIJKLMNOPQRST";
  const std::vector<Case> cases = {
      {"PLAIN.MOD", ModImage("Deep", "M.K.", "Bass"), ModuleText("mod", "Deep"),
       ModuleText("mod", "Deep")},
      {"SIX.MOD", ModImage("Deep", "6CHN", "Bass"), ModuleText("mod", "DeepBass - 6 channels"),
       ModuleText("mod", "DeepBass - 6 channels")},
      {"AMBIENT.MOD", ModImage(std::string("Ambient\0Waves", 13), "8CHN", "Bass"),
       ModuleText("mod", "AmbientWavesBass - 8 channels"),
       ModuleText("mod", "AmbientWavesBass - 8 channels")},
      // Quirk kept: a MOD with full title and sample fields gives 47 characters, one more
      // than a line takes, so the closing hard space goes to a line of its own.
      {"FULL.MOD", ModImage(full20, "8CHN", "12345678"),
       ModuleText("mod", full20 + "12345678 - 8 channels"),
       "mod:" + kFF + full20 + "12345678 - 8 channels@n" + kFF},
      // The XM tag begins with a space, which the installation turns into a hard space.
      {"TRANCE.XM", XmImage("Trance Gate"), ModuleText(" xm", "Trance Gate"),
       kFF + "xm:" + kFF + "Trance Gate" + kFF},
      {"TUNE.MTM", MtmImage("Multi Tracked"), ModuleText("mtm", "Multi Tracked"),
       ModuleText("mtm", "Multi Tracked")},
      {"TUNE.ULT", UltImage("Ultra Tracker Song Title 32 char"),
       ModuleText("ult", "Ultra Tracker Song Title 32 char"),
       ModuleText("ult", "Ultra Tracker Song Title 32 char")},
      {"TUNE.FAR", FarImage("Farandole"), ModuleText("far", "Farandole"),
       ModuleText("far", "Farandole")},
      {"DANCE.S3M", S3mImage("Dance Floor"), ModuleText("s3m", "Dance Floor"),
       ModuleText("s3m", "Dance Floor")},
      {"TUNE.STM", StmImage("Scream Tracker"), ModuleText("stm", "Scream Tracker"),
       ModuleText("stm", "Scream Tracker")},
      {"TUNE.669", Six69Image("Composer"), ModuleText("669", "Composer"),
       ModuleText("669", "Composer")},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Put(c.file, c.bytes);
    const RunResult r = Run({c.file});
    EXPECT_EQ(r.exitCode, 0);
    // The module route writes no outcome: the echo is all the line holds.
    EXPECT_EQ(LineOf(r.out, c.file), EchoAfter(c.file, c.moduleLine)) << r.out;
    std::string lower = c.file;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    expected += lower + " " + c.entryText + "   \r\n";
    EXPECT_EQ(List(), expected);
    EXPECT_FALSE(fs::exists(At("$$$")));
  }
  // A loose module is read, never changed or removed.
  EXPECT_EQ(ReadFile(At("PLAIN.MOD")), ModImage("Deep", "M.K.", "Bass"));
}

TEST_F(RoutesTest, ArchiveWithTwoModsAndAnS3mGivesThreeLinesInMaskOrder) {
  for (Format f : {Format::kZip, Format::kArj, Format::kLzh}) {
    SCOPED_TRACE(FormatName(f));
    const std::string name = std::string("MUSIC.") + (f == Format::kLzh ? "LZH" : f == Format::kArj ? "ARJ" : "ZIP");
    fs::remove(At("descript.ion"));
    PutArchive(f, name,
               {{"DANCE.S3M", S3mImage("Dance Floor")},
                {"SONG.MOD", ModImage("Deep Blue", "M.K.")},
                {"BEAT.MOD", ModImage("Beat", "M.K.")},
                {"README.TXT", Filler(1500, 21)}});
    const RunResult r = Run({name});
    EXPECT_EQ(r.exitCode, 0);
    const std::string s3m = ModuleText("s3m", "Dance Floor");
    const std::string a = ModuleText("mod", "Deep Blue"), b = ModuleText("mod", "Beat");
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string one = lower + " " + a + "@n" + b + "@n" + s3m + "   \r\n";
    const std::string two = lower + " " + b + "@n" + a + "@n" + s3m + "   \r\n";
    EXPECT_TRUE(List() == one || List() == two) << List();
    // Three echo rows, the outcome on the row after them.
    const auto rows = Rows(r.out);
    auto at = std::find_if(rows.begin(), rows.end(),
                           [&](const std::string& row) { return row.rfind("Processing " + name, 0) == 0; });
    ASSERT_NE(at, rows.end());
    ASSERT_GE(rows.end() - at, 4);
    const std::string firstMod = List() == one ? "Deep Blue" : "Beat";
    const std::string secondMod = List() == one ? "Beat" : "Deep Blue";
    EXPECT_EQ(at[0], "Processing " + name + EchoAfter(name, ModuleText("mod", firstMod)).insert(0, 2, ' '));
    EXPECT_EQ(at[1], std::string(32, ' ') + "mod:" + kNbsp + secondMod + kNbsp);
    EXPECT_EQ(at[2], std::string(32, ' ') + "s3m:" + kNbsp + "Dance Floor" + kNbsp);
    EXPECT_EQ(at[3], kInstalled);
    EXPECT_FALSE(fs::exists(At("$$$")));
  }
}

TEST_F(RoutesTest, TheProgramsOwnFileGetsItsFixedEntryInAnyCase) {
  const std::string own = "quarvo.exe Quarvo  v1.02  - File description util!\r\n";
  for (const std::string name : {"QUARVO.EXE", "Quarvo.Exe", "quarvo.exe"}) {
    SCOPED_TRACE(name);
    fs::remove(At("descript.ion"));
    for (const auto& n : Listing(area_.path())) fs::remove(At(n));
    Put(name, "MZ" + Filler(3000, 30));
    RunResult r = Run({"*.exe"});
    EXPECT_EQ(LineOf(r.out, "QUARVO.EXE"), "") << r.out;
    EXPECT_EQ(List(), own);

    // Its old entry follows the policy like any other.
    PutList("quarvo.exe Old text @d3\r\nother.zip Other\r\n");
    r = Run({"*.exe"});
    EXPECT_EQ(LineOf(r.out, "QUARVO.EXE"), kOldUsed);
    EXPECT_EQ(List(), "quarvo.exe Old text @d3\r\nother.zip Other\r\n");
    r = Run({"*.exe", "/O:Y"});
    EXPECT_EQ(LineOf(r.out, "QUARVO.EXE"), "");
    EXPECT_EQ(List(), "other.zip Other\r\n" + own);
  }
}

TEST_F(RoutesTest, UnsupportedFilesAndNamesThatAreNoModuleExtension) {
  Put("NOTES.TXT", Crlf(std::vector<std::string>(60, "Sysop notes, one line of them")));
  Put("SONGMOD", ModImage("No extension", "M.K."));
  Put("SONG.MO", ModImage("Wrong extension", "M.K."));
  for (const std::string name : {"NOTES.TXT", "SONGMOD", "SONG.MO"}) {
    const RunResult r = Run({name});
    EXPECT_EQ(LineOf(r.out, name), kUnsupported) << r.out;
  }
  EXPECT_FALSE(fs::exists(At("descript.ion")));
}

TEST_F(RoutesTest, AnArchiveThatGivesNothingKeepsItsOldEntry) {
  PutArchive(Format::kZip, "EMPTY.ZIP", {Payload(40)});
  const std::string old = "empty.zip Old text @d4\r\n";
  PutList(old);
  RunResult r = Run({"EMPTY.ZIP", "/O:Y"});
  EXPECT_EQ(LineOf(r.out, "EMPTY.ZIP"), kNoMaterial);
  EXPECT_EQ(List(), old);
  r = Run({"EMPTY.ZIP", "/O:Y", "/MB"});
  EXPECT_EQ(List(), old);
  EXPECT_EQ(Extra({"EMPTY.ZIP", "descript.ion"}), std::set<std::string>{});
}

// Lists written by DOS tools end in 0x1A, and tools that do not strip it append after
// it: the entries after the mark are found, kept and replaced like any other.
TEST_F(RoutesTest, AnEntryAfterAnEndOfFileMarkIsTheFilesEntry) {
  Put("DEMO.MOD", ModImage("Deep", "M.K."));
  const std::string list = "a.zip A\r\n\x1A\r\ndemo.mod Old @d5\r\n";
  PutList(list);
  RunResult r = Run({"DEMO.MOD"});
  EXPECT_EQ(LineOf(r.out, "DEMO.MOD"), kOldUsed);
  EXPECT_EQ(List(), list);
  r = Run({"DEMO.MOD", "/O:Y"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(List(), "a.zip A\r\ndemo.mod " + ModuleText("mod", "Deep") + "   @d5 \r\n");
}

TEST_F(RoutesTest, ALooseModuleReplacedWithOYKeepsItsCodesAndGoesToTheEnd) {
  Put("DANCE.S3M", S3mImage("Dance Floor"));
  PutList("dance.s3m Old tune @d9\r\nother.zip Other\r\n");
  const RunResult r = Run({"DANCE.S3M", "/O:Y"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(List(), "other.zip Other\r\ndance.s3m " + ModuleText("s3m", "Dance Floor") +
                        "   @d9 \r\n");
}

// A WorkDir with no room for the module lines (a small tmpfs): the description cannot be
// made, so the old entry stays, on the module route and on the archive route (where the
// extracted module still fits but its line does not).
TEST_F(RoutesTest, AFullWorkDirKeepsTheOldEntry) {
  TempDir work;
  if (::mount("tmpfs", work.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{work.path()};
  Put("SONG.MOD", ModImage("Deep Blue", "M.K."));
  PutArchive(Format::kZip, "MUSIC.ZIP", {{"BEAT.MOD", ModImage("Beat", "M.K.")}, Payload()});
  const std::string list = "music.zip Old archive entry @d3\r\nsong.mod Old entry of the song @d7\r\n";
  PutList(list);
  struct Case {
    const char* file;
    std::size_t freeBytes;  // what the WorkDir still takes: one page holds the module
  };
  for (const Case c : {Case{"SONG.MOD", 0}, Case{"MUSIC.ZIP", 4096}}) {
    // A dot-name: the DOS view never lists it, so no emptying of the WorkDir erases it.
    WriteFile(work.path() / ".filler", std::string(64 * 1024 - c.freeBytes, 'f'));
    const RunResult r = Run({c.file, "/O:Y", "/TMP:" + work.dos()});
    EXPECT_EQ(r.exitCode, 75);  // not installed because of an error
    EXPECT_EQ(LineOf(r.out, c.file), "Description not installed: could not write file_id.diz (error 101)")
        << r.out;
    // The number in words, with the file it was met on.
    const std::size_t words = r.err.find("quarvo: error 101: disk write error (the disk may be full) on ");
    EXPECT_NE(words, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FILE_ID.DIZ\n", words), std::string::npos) << r.err;
    EXPECT_EQ(List(), list) << c.file;
    EXPECT_EQ(Listing(work.path()), std::set<std::string>{".filler"}) << c.file;
  }
}

// An unpacker that cannot be started, and command processors that report success but
// extract nothing: none of them may cost the old entry.
TEST_F(RoutesTest, NoMaterialWhateverTheCommandProcessorSays) {
  PutArchive(Format::kZip, "DEMO.ZIP", {{"FILE_ID.DIZ", Crlf({"New text"})}, Payload(41)});
  const std::string old = "demo.zip Old text @d4\r\n";
  struct Case {
    std::string comspec;
    std::string line;
    int exitCode;  // an unpacker that cannot be started is an error; no material is none
  };
  const Case cases[] = {
      {"COMSPEC=/nonexistent/command.com", "Could not execute unpacker..." + kNoMaterial, 75},
      {"COMSPEC=/bin/true", kNoMaterial, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec);
    PutList(old);
    const RunResult r = testing_support::RunQuarvo({"DEMO.ZIP", "/O:Y"}, area_.path(), "", {c.comspec});
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), c.line) << r.out;
    EXPECT_EQ(List(), old);
    EXPECT_EQ(Extra({"DEMO.ZIP", "descript.ion"}), std::set<std::string>{});
  }
}

// Description material that a killed run left in its work directory belongs to no file.
TEST_F(RoutesTest, EachFileStartsWithoutLeftoverMaterial) {
  TempDir work;
  WriteFile(work.path() / ".quarvo-workdir", "");  // the killed run's claim made it
  PutArchive(Format::kZip, "EMPTY.ZIP", {Payload(42)});
  PutArchive(Format::kZip, "MUSIC.ZIP", {{"SONG.MOD", ModImage("Deep Blue", "M.K.")}, Payload(43)});
  Put("DANCE.S3M", S3mImage("Dance Floor"));
  struct Case {
    std::string file;
    std::vector<std::string> args;
    std::string line;
    std::string list;
  };
  const std::string old = "empty.zip Old text\r\n";
  const Case cases[] = {
      {"EMPTY.ZIP", {"/O:Y"}, kNoMaterial, old},
      {"DANCE.S3M", {}, EchoAfter("DANCE.S3M", ModuleText("s3m", "Dance Floor")),
       old + "dance.s3m " + ModuleText("s3m", "Dance Floor") + "   \r\n"},
      {"MUSIC.ZIP", {}, "",
       old + "dance.s3m " + ModuleText("s3m", "Dance Floor") + "   \r\n" + "music.zip " +
           ModuleText("mod", "Deep Blue") + "   \r\n"},
  };
  PutList(old);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(work.path() / "FILE_ID.DIZ", Crlf({"Stale text of another file"}));
    WriteFile(work.path() / "DESC.SDI", Crlf({"Stale sdi"}));
    WriteFile(work.path() / "STALE.MOD", ModImage("Stale module", "M.K."));
    std::vector<std::string> args = {c.file, "/TMP:" + work.dos()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    if (!c.line.empty()) {
      EXPECT_EQ(LineOf(r.out, c.file), c.line) << r.out;
    }
    EXPECT_EQ(List(), c.list);
    // The work directory existed before the run: it stays, emptied.
    EXPECT_TRUE(fs::is_directory(work.path()));
    EXPECT_EQ(Listing(work.path()), std::set<std::string>{".quarvo-workdir"});
  }
}

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

// A list that cannot be written (here a directory holds its name): the installation says
// so on the file's line, and no success follows it.
TEST_F(RoutesTest, AFailedInstallationIsNotReportedAsSuccess) {
  PutArchive(Format::kZip, "DEMO.ZIP", {{"FILE_ID.DIZ", Crlf({"New text"})}, Payload(70)});
  fs::create_directories(At("descript.ion"));
  const RunResult r = Run({"DEMO.ZIP"});
  EXPECT_EQ(r.exitCode, 75);
  const std::string line = LineOf(r.out, "DEMO.ZIP");
  EXPECT_NE(line, "<absent>") << r.out;
  EXPECT_EQ(line.find("Description successfully installed!"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_directory(At("descript.ion")));
}

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

// A work directory that is the file area itself: unpacking there would overwrite the
// area's own FILE_ID.DIZ and have its loose modules described and erased as material.
TEST_F(RoutesTest, AWorkDirThatIsTheFileAreaUnpacksNothingAndLosesNothing) {
  PutArchive(Format::kZip, "MUSIC.ZIP", {{"SONG.MOD", ModImage("Deep Blue", "M.K.")}, Payload(60)});
  const std::string looseModule = ModImage("Area Own", "M.K.");
  Put("AREA.MOD", looseModule);
  Put("FILE_ID.DIZ", Crlf({"the area's own description file"}));
  const RunResult r = Run({"MUSIC.ZIP", "/TMP:."});
  EXPECT_EQ(r.exitCode, 75);  // the unpacker is not started
  EXPECT_EQ(LineOf(r.out, "MUSIC.ZIP"), "Could not execute unpacker..." + kNoMaterial) << r.out;
  EXPECT_EQ(ReadFile(area_.path() / "AREA.MOD"), looseModule);
  EXPECT_EQ(ReadFile(area_.path() / "FILE_ID.DIZ"), Crlf({"the area's own description file"}));
  EXPECT_FALSE(fs::exists(area_.path() / "SONG.MOD"));
}

}  // namespace
}  // namespace pipeline_test

namespace pipeline_test {
namespace {

// The start directory, or the file area itself, named as the work directory: no source
// writes there and nothing of it is taken as material or erased. A loose module would
// otherwise have its line appended to the directory's own FILE_ID.DIZ, which then became
// the module's entry and was erased, and the leftover sweep erased the start directory's
// modules and description files.
TEST_F(RoutesTest, AWorkDirThatIsTheUsersDirectoryIsNoScratchSpace) {
  const std::string module = ModImage("Own Tune", "M.K.");
  const std::string diz = Crlf({"the directory's own description file"});
  const std::string sdi = Crlf({"the directory's own sdi"});
  const std::string old = "song.mod Old tune\r\n";
  struct Case {
    const char* what;
    std::string fileArg;
    std::string filesDir;  // the area below the start directory holding the files
  };
  const Case cases[] = {
      {"the file area itself", "*.*", ""},
      {"the start directory", "files\\*.*", "files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir start;
    const fs::path files = start.path() / c.filesDir;
    MakeArchive(Format::kZip, files / "DEMO.ZIP",
                {{"FILE_ID.DIZ", Crlf({"Archive text"})}, Payload(61)});
    WriteFile(files / "SONG.MOD", module);
    WriteFile(files / "descript.ion", old);
    WriteFile(start.path() / "OWN.MOD", module);
    WriteFile(start.path() / "FILE_ID.DIZ", diz);
    WriteFile(start.path() / "DESC.SDI", sdi);
    const RunResult r = testing_support::RunQuarvo({c.fileArg, "/TMP:.", "/O:Y"}, start.path(),
                                                   "", {"-COMSPEC"});
    EXPECT_EQ(r.exitCode, 75);  // the unpacker is not started
    EXPECT_EQ(LineOf(r.out, "DEMO.ZIP"), "Could not execute unpacker..." + kNoMaterial) << r.out;
    EXPECT_EQ(LineOf(r.out, "SONG.MOD"), kNoMaterial) << r.out;
    EXPECT_EQ(ReadFile(files / "descript.ion"), old);
    EXPECT_EQ(ReadFile(start.path() / "OWN.MOD"), module);
    EXPECT_EQ(ReadFile(start.path() / "FILE_ID.DIZ"), diz);
    EXPECT_EQ(ReadFile(start.path() / "DESC.SDI"), sdi);
    EXPECT_EQ(ReadFile(files / "SONG.MOD"), module);
  }
}

}  // namespace
}  // namespace pipeline_test
