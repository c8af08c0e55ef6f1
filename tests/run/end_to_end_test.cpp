// The built quarvo binary on real temporary trees: start-up and usage, the directory
// pass and the /S walk, the WorkDir's life, and the transcript of a mixed directory.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "env/dos_attributes.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunQuarvo;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kBanner = "Quarvo v1.02, file descriptions for BBBS and 4DOS lists";
const std::string kSamples = std::string(QUARVO_SOURCE_DIR) + "/samples/files/";

const std::vector<std::string> kUsage = {
    "Syntax: quarvo.exe archive [option]",
    "",
    "Options :  /O:[YNA] Overwrite? Yes, No (default), Ask",
    "           /MB      Makes descript.bak",
    "           /B       Uses BBBS-mode (default)",
    "           /4       Uses 4DOS-mode",
    "           /SIM     ZozEZIR (tm) Mode",
    "           /T       To screen also",
    "           /E       Edit FILE_ID.DIZ before installing",
    "           /S       Scan and process subdirectories",
    "           /UL      Add uploaders name to description",
    "           /NOMOD   Do not process MOD/FAR/ULT/S3M/STM/etc in archives",
    "           /NODIZ   Do not process file_id.diz or desc.sdi in archives",
    "           /EXT     Use extension for file recognition",
    "           /TMP:dir Where dir is the temporary dir to use",
    "           /NOCUP   No CleanUp!",
};

// The plain transcript of a run: each line given here ended by a line end. A line longer
// than the screen's 80 columns fills several rows there, but stays one line here.
std::string Rows(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The rows of a run that got past start-up: the banner block, then `body`, then the
// two line ends of the end of the run.
std::string RunTranscript(const std::vector<std::string>& body) {
  std::vector<std::string> rows = {"", kBanner, ""};
  rows.insert(rows.end(), body.begin(), body.end());
  rows.push_back("");
  return Rows(rows);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Filler(std::size_t n, char c = 'x') { return std::string(n, c); }

// A text file of n bytes with CR LF line ends.
std::string Text(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "Some text for the sysop.\r\n";
  s.resize(n);
  return s;
}

void CopySample(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(kSamples + name, to, fs::copy_options::overwrite_existing);
}

// ---- Start-up -----------------------------------------------------------------

TEST(StartUp, UsageWithoutArgumentsOrWithOnlySwitches) {
  TempDir tmp;
  std::vector<std::string> rows = {"", kBanner, ""};
  rows.insert(rows.end(), kUsage.begin(), kUsage.end());
  rows.push_back("");
  const std::string expected = Rows(rows);

  const std::vector<std::vector<std::string>> argSets = {
      {}, {"/s"}, {"/O:Y", "/tmp:x", "/nonsense"}};
  for (const auto& args : argSets) {
    const RunResult r = RunQuarvo(args, tmp.path());
    EXPECT_EQ(r.out, expected) << args.size();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(fs::is_empty(tmp.path()));  // no WorkDir was made
  }
}

// ---- Hints on standard error ------------------------------------------------------

// Each hint is one line on standard error after the run; the DOS transcript and the exit
// code are those of the same run without it.
TEST(Hints, LinuxHabitsGetALineOnStandardError) {
  TempDir tmp;
  const std::string dir = Upper(tmp.dos());
  const std::string host = tmp.path().string();
  WriteFile(tmp.path() / "descript.ion", "");
  WriteFile(tmp.path() / "a.txt", Text(10));
  WriteFile(tmp.path() / "b.txt", Text(10));
  std::vector<std::string> usage = {"", kBanner, ""};
  usage.insert(usage.end(), kUsage.begin(), kUsage.end());
  usage.push_back("");
  const std::string usageOut = Rows(usage);
  const std::string nothing = RunTranscript({""});
  const std::string bSmall = RunTranscript({"", "Processing B.TXT  File too small..."});
  const std::string quote = "; quote wildcards ('*.zip') so that the shell does not expand them";
  // The run's summary, the last line of standard error when a file was met.
  const std::string oneSmall = "quarvo: 1 file: 1 too small\n";
  std::vector<std::string> twelve(12, "a.txt");
  twelve[9] = "b.txt";

  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"a.txt", "b.txt"}, bSmall,
       "quarvo: 2 file names were given and only the last is used" + quote + "\n" + oneSmall},
      {{"/mb", "a.txt", "b.txt", "/o:y"}, bSmall,
       "quarvo: 2 file names were given and only the last is used" + quote + "\n" + oneSmall},
      {twelve, bSmall,
       "quarvo: 12 file names were given and only the last of the first ten arguments is used" +
           quote + "\n" + oneSmall},
      {{host + "/*.txt"}, usageOut,
       "quarvo: \"" + host + "/*.txt\" was taken for a switch; write " + tmp.dos() +
           "*.txt or C:" + host + "/*.txt\n"},
      {{"/s", "/tmp:" + host + "/work", "/nosuchdir/files/*.zip"}, usageOut, ""},
      {{"nomatch*.zip"}, nothing, "quarvo: no file matches " + dir + "NOMATCH*.ZIP\n"},
      {{"/s", "*.zip"}, RunTranscript({"", "", "Processing dir: " + tmp.dos()}),
       "quarvo: no file matches " + dir + "*.ZIP\n"},
      {{"D:\\files\\*.zip"}, nothing, "quarvo: no file matches D:\\FILES\\*.ZIP\n"},
      {{"-h"}, nothing, "quarvo: for the usage, run quarvo /?\n"},
      {{"--help"}, nothing, "quarvo: for the usage, run quarvo /?\n"},
      {{"--version"}, nothing, "quarvo: for the usage, run quarvo /?\n"},
      {{"b.txt"}, bSmall, oneSmall},
      // Quoted for the shell, split by the DOS command line all the same; the words are
      // not also counted as file names.
      {{"/lfn", "Amiga Demos 1994.zip"}, nothing,
       "quarvo: \"Amiga Demos 1994.zip\" was split at its blanks into several words, as a DOS "
       "command line is; write ? for each blank: 'Amiga?Demos?1994.zip'\n"
       "quarvo: no file matches " + dir + "1994.ZIP\n"},
      {{"a.txt", " "}, RunTranscript({"", "Processing A.TXT  File too small..."}), oneSmall},
      // The shell's names are counted as the shell gave them, a spaced one among them.
      {{"a.txt", "Amiga Demos 1994.zip", "b.txt"}, bSmall,
       "quarvo: \"Amiga Demos 1994.zip\" was split at its blanks into several words, as a DOS "
       "command line is; write ? for each blank: 'Amiga?Demos?1994.zip'\n"
       "quarvo: 3 file names were given and only the last is used" + quote + "\n" + oneSmall},
      // A long name without /LFN: named as typed, with the command that finds it.
      {{"Explzh_723-h0_lh5.lzh", "/o:y"}, nothing,
       "quarvo: no file matches Explzh_723-h0_lh5.lzh: it is no DOS 8.3 name, so DOS looked for "
       "EXPLZH_7.LZH; long names are found with /LFN: quarvo Explzh_723-h0_lh5.lzh /o:y /LFN\n"},
      {{"Explzh_723-h0_lh5.lzh", "/lfn"}, nothing,
       "quarvo: no file matches " + dir + "EXPLZH_723-H0_LH5.LZH\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = RunQuarvo(c.args, tmp.path());
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
    EXPECT_EQ(r.exitCode, 0) << c.args.back();
  }
}

TEST(Hints, FilesWithLongHostNamesAreCountedPerDirectory) {
  TempDir tmp;
  WriteFile(tmp.path() / "descript.ion", "");
  WriteFile(tmp.path() / "ok.txt", Text(10));
  WriteFile(tmp.path() / "Long Name.txt", Text(2000));
  WriteFile(tmp.path() / "release.notes.txt", Text(2000));
  WriteFile(tmp.path() / "other.doc", Text(2000));        // another extension
  WriteFile(tmp.path() / ".hidden-notes.txt", Text(2000));  // a dot-name: hidden, not counted
  fs::create_directories(tmp.path() / "long-directory.txt");  // not a file
  WriteFile(tmp.path() / "sub" / "descript.ion", "");
  WriteFile(tmp.path() / "sub" / "one more.txt", Text(2000));
  const RunResult r = RunQuarvo({"/s", "*.txt"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"", "", "Processing dir: " + tmp.dos(),
                                  "Processing OK.TXT  File too small...", "",
                                  "Processing dir: " + tmp.dos() + "SUB\\"}));
  // Each line names the command that lists them.
  const std::string lfn = "; or list long names: quarvo /s '*.txt' /LFN)\n";
  EXPECT_EQ(r.err, "quarvo: 2 files in " + Upper(tmp.dos()) +
                       " were skipped: their names are not DOS 8.3 names (rename them" + lfn +
                       "quarvo: 1 file in " + Upper(tmp.dos()) +
                       "SUB\\ was skipped: its name is not a DOS 8.3 name (rename it" + lfn +
                       "quarvo: 1 file: 1 too small\n");
  EXPECT_EQ(r.exitCode, 0);
}

// DOS's file services take "/" inside a path as "\"; a path that begins with one is a
// switch all the same (see the hints above).
TEST(Hints, ForwardSlashesInAPathWorkAsBackslashes) {
  TempDir tmp;
  WriteFile(tmp.path() / "sub" / "descript.ion", "");
  WriteFile(tmp.path() / "sub" / "notes.txt", Text(10));
  const std::string back = RunTranscript({"", "Processing NOTES.TXT  File too small..."});
  for (const std::string& arg :
       {tmp.dos() + "sub\\*.txt", "C:" + tmp.path().string() + "/sub/*.txt", std::string("sub/*.txt"),
        std::string("./sub/notes.txt")}) {
    const RunResult r = RunQuarvo({arg}, tmp.path());
    EXPECT_EQ(r.out, back) << arg;
    EXPECT_EQ(r.err, "quarvo: 1 file: 1 too small\n") << arg;
  }
}

// ---- The directory pass -----------------------------------------------------------

TEST(DirectoryPass, ThousandBytesIsTooSmallThousandAndOneIsProcessed) {
  TempDir tmp;
  WriteFile(tmp.path() / "a.txt", Text(1000));
  WriteFile(tmp.path() / "b.txt", Text(1001));
  WriteFile(tmp.path() / "descript.ion", "");
  const RunResult r = RunQuarvo({"*.txt"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"", "Processing A.TXT  File too small...",
                                  "Processing B.TXT  Quarvo v1.02 does not currently support "
                                  "this filetype"}));
  EXPECT_EQ(r.exitCode, 0);
}

TEST(DirectoryPass, OwnListFilesAreSkippedWhateverTheirSize) {
  TempDir tmp;
  for (const char* name : {"FILE_ID.DIZ", "DESC.SDI", "DESCRIPT.BAK", "DESCRIPT.ION"}) {
    WriteFile(tmp.path() / name, Text(3000));
  }
  WriteFile(tmp.path() / "z.txt", Text(1500));
  const std::string list = ReadFile(tmp.path() / "DESCRIPT.ION");
  const RunResult r = RunQuarvo({"*.*"}, tmp.path());
  // DESC.SDI, DESCRIPT.BAK, DESCRIPT.ION, FILE_ID.DIZ: a line end each, nothing more.
  EXPECT_EQ(r.out, RunTranscript({"", "", "", "", "",
                                  "Processing Z.TXT  Quarvo v1.02 does not currently support "
                                  "this filetype"}));
  EXPECT_EQ(ReadFile(tmp.path() / "DESCRIPT.ION"), list);
}

TEST(DirectoryPass, EmptyPassWritesNothing) {
  TempDir tmp;
  WriteFile(tmp.path() / "notes.txt", Text(2000));
  const std::vector<std::vector<std::string>> argSets = {
      {"*.zip"}, {"nodir\\*.*"}, {"readme"}, {"/s", "*.arj"}};
  for (const auto& args : argSets) {
    const RunResult r = RunQuarvo(args, tmp.path());
    const std::string expected =
        args[0] == "/s" ? RunTranscript({"", "", "Processing dir: " + tmp.dos()})
                        : RunTranscript({""});
    EXPECT_EQ(r.out, expected) << args.back();
    EXPECT_EQ(r.exitCode, 0);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "$$$"));
  EXPECT_FALSE(fs::exists(tmp.path() / "descript.ion"));
}

TEST(DirectoryPass, HiddenFilesAreNotFound) {
  TempDir tmp;
  WriteFile(tmp.path() / "seen.txt", Text(2000));
  WriteFile(tmp.path() / "hidden.txt", Text(2000));
  ASSERT_TRUE(Ok(dos::SetAttributes(tmp.dos() + "HIDDEN.TXT", dos::kAttrHidden | dos::kAttrArchive)));
  WriteFile(tmp.path() / "descript.ion", "");
  const RunResult r = RunQuarvo({"*.txt"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"", "Processing SEEN.TXT  Quarvo v1.02 does not currently support "
                                  "this filetype"}));
}

TEST(DirectoryPass, NotFoundMessageOncePerRunAtTheFirstEntry) {
  TempDir tmp;
  // The top directory has no entries; the first entry of the run lies in A.
  WriteFile(tmp.path() / "a" / "one.txt", Text(1200));
  WriteFile(tmp.path() / "a" / "b" / "two.txt", Text(1200));
  WriteFile(tmp.path() / "c" / "three.txt", Text(1200));
  const std::string top = tmp.dos();
  const std::string unsupported = "Quarvo v1.02 does not currently support this filetype";
  const RunResult r = RunQuarvo({"/s", "*.txt"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"", "",
                                  "Processing dir: " + top,
                                  "",
                                  "Processing dir: " + top + "A\\DESCRIPT.ION not found. Quarvo "
                                  "making new..",
                                  "",
                                  "Processing ONE.TXT  " + unsupported,
                                  "",
                                  "Processing dir: " + top + "A\\B\\",
                                  "Processing TWO.TXT  " + unsupported,
                                  "",
                                  "Processing dir: " + top + "C\\",
                                  "Processing THREE.TXT  " + unsupported}));
  EXPECT_EQ(r.exitCode, 0);
}

TEST(DirectoryPass, NoNotFoundMessageWhenTheFirstDirectoryHasItsList) {
  TempDir tmp;
  WriteFile(tmp.path() / "descript.ion", "");
  WriteFile(tmp.path() / "one.txt", Text(1200));
  WriteFile(tmp.path() / "sub" / "two.txt", Text(1200));
  const RunResult r = RunQuarvo({"/s", "*.txt"}, tmp.path());
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Processing TWO.TXT"), std::string::npos) << r.out;
}

TEST(DirectoryPass, WalkIsDepthFirstInSearchOrder) {
  TempDir tmp;
  for (const char* d : {"b/y", "a/z", "a/x/deep", "c"}) fs::create_directories(tmp.path() / d);
  fs::create_directories(tmp.path() / "LongHostName");  // no 8.3 name: never listed
  const std::string top = tmp.dos();
  const RunResult r = RunQuarvo({"/S", "*.zip"}, tmp.path());
  std::vector<std::string> body = {""};
  for (const char* d : {"", "A\\", "A\\X\\", "A\\X\\DEEP\\", "A\\Z\\", "B\\", "B\\Y\\", "C\\"}) {
    body.push_back("");
    body.push_back("Processing dir: " + top + d);
  }
  EXPECT_EQ(r.out, RunTranscript(body));
}

TEST(DirectoryPass, WalkEntersNoLinkAndNoDirectoryTwice) {
  TempDir tmp, outside;
  const fs::path top = tmp.path() / "top";
  for (const char* d : {"a", "b", "c"}) fs::create_directories(top / d);
  WriteFile(outside.path() / "OUT.TXT", Text(1500));
  fs::create_directory_symlink(".", top / "loop");                 // the walk's own directory
  fs::create_directory_symlink("..", top / "b" / "back");          // its parent
  fs::create_directory_symlink(outside.path(), top / "out");        // out of the tree
  // A second mount of A is A again: entered once, by its first name in search order.
  const bool bound = ::mount((top / "a").c_str(), (top / "c").c_str(), nullptr, MS_BIND, nullptr) == 0;
  const std::string dos = "top\\";
  const RunResult r = RunQuarvo({"/s", "top\\*.txt"}, tmp.path());
  if (bound) ::umount2((top / "c").c_str(), MNT_DETACH);
  std::vector<std::string> body = {""};
  std::vector<std::string> entered = {"", "A\\", "B\\"};
  if (!bound) entered.push_back("C\\");
  for (const std::string& d : entered) {
    body.push_back("");
    body.push_back("Processing dir: " + dos + d);
  }
  EXPECT_EQ(r.out, RunTranscript(body));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(outside.path() / "descript.ion"));
}

TEST(DirectoryPass, DirectoriesBeyondSeventyNineCharactersAreNotEntered) {
  TempDir tmp;
  const std::string top = tmp.dos();
  // A chain of directories whose DOS paths grow by nine characters a level.
  std::vector<std::string> dirs;
  std::string rel, dos = top;
  while (dos.size() + 9 <= 79 + 9 * 2) {
    rel += "dddddddd/";
    dos += "DDDDDDDD\\";
    dirs.push_back(dos);
  }
  fs::create_directories(tmp.path() / rel);
  WriteFile(tmp.path() / rel / "deep.txt", Text(1500));
  const RunResult r = RunQuarvo({"/s", "*.txt"}, tmp.path());
  std::vector<std::string> body = {"", "", "Processing dir: " + top};
  for (const auto& d : dirs) {
    if (d.size() > 79) break;
    body.push_back("");
    body.push_back("Processing dir: " + d);
  }
  EXPECT_EQ(r.out, RunTranscript(body));
  EXPECT_FALSE(fs::exists(tmp.path() / rel / "descript.ion"));
}

TEST(DirectoryPass, ATypedDirectoryIsNeverCut) {
  TempDir tmp;
  // Directories of 70 and 88 characters (with their backslash); the 70 is past what the
  // path split keeps, the 88 past what a pass enters. Each has a 67-character prefix
  // that names an existing directory.
  const std::string top = tmp.dos();
  const std::string a(67 - top.size(), 'a');
  const fs::path shorter = tmp.path() / a;
  const fs::path longer = tmp.path() / a / "bb" / std::string(16, 'c');
  WriteFile(shorter / "prefix.txt", Text(1200));
  WriteFile(tmp.path() / (a + "bb") / "x.txt", Text(1200));
  WriteFile(longer / "deep.txt", Text(1200));
  WriteFile(shorter / "bb" / "mid.txt", Text(1200));
  const std::string midDos = top + a + "\\bb";
  ASSERT_EQ(midDos.size() + 1, 71u);
  const RunResult mid = RunQuarvo({midDos + "\\*.txt"}, tmp.path());
  EXPECT_EQ(mid.out, RunTranscript({"DESCRIPT.ION not found. Quarvo making new..", "",
                                    "Processing MID.TXT  Quarvo v1.02 does not currently support "
                                    "this filetype"}));
  const std::string deepDos = midDos + "\\" + std::string(16, 'c');
  const RunResult deep = RunQuarvo({deepDos + "\\*.txt"}, tmp.path());
  EXPECT_EQ(deep.out, RunTranscript({""}));
  EXPECT_EQ(deep.exitCode, 0);
}

// ---- The WorkDir ------------------------------------------------------------------

TEST(WorkDir, BelowTheTopDirectoryIsMadeAndRemovedAndNotWalked) {
  TempDir tmp;
  CopySample("DEMO.ZIP", tmp.path() / "sub" / "DEMO.ZIP");
  const std::string top = tmp.dos();
  const RunResult r = RunQuarvo({"/s", "/tmp:work", "*.zip"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"", "",
                                  "Processing dir: " + top,
                                  "",
                                  "Processing dir: " + top + "SUB\\DESCRIPT.ION not found. Quarvo "
                                  "making new..",
                                  "",
                                  "Processing DEMO.ZIP  Description successfully installed!"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "WORK"));
  EXPECT_FALSE(fs::exists(tmp.path() / "work"));
}

// The mark a run's claim leaves in a WorkDir it made (or used), as a killed run leaves it.
constexpr const char* kWorkDirMark = ".quarvo-workdir";

TEST(WorkDir, OneThatExistedBeforeLosesOnlyMaterialAndIsKept) {
  // Only what an unpacker call or the module describer can have put there is erased
  // from a WorkDir the run did not make, and only from one that a run of ours made
  // (a leftover of a killed run): the rest is the user's.
  struct File {
    const char* name;
    bool kept;
  };
  const File files[] = {{"LEFT.TXT", true},     {"README", true},     {"SONG.MODX", true},
                        {"NOTES.DIZ", true},    {"FILE_ID.DIZ", false}, {"desc.sdi", false},
                        {"OLD.MOD", false},     {"TUNE.s3m", false},  {"X.669", false}};
  TempDir tmp;
  CopySample("DEMO.ZIP", tmp.path() / "files" / "DEMO.ZIP");
  for (const File& f : files) WriteFile(tmp.path() / "scratch" / f.name, "the user's");
  WriteFile(tmp.path() / "scratch" / kWorkDirMark, "");
  fs::create_directory(tmp.path() / "scratch" / "SUB.MOD");
  const RunResult r = RunQuarvo({"/tmp:scratch", "files\\*.zip"}, tmp.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Processing DEMO.ZIP  Description successfully installed!"),
            std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("could not remove"), std::string::npos) << r.out;
  for (const File& f : files) {
    EXPECT_EQ(fs::exists(tmp.path() / "scratch" / f.name), f.kept) << f.name;
  }
  EXPECT_TRUE(fs::is_directory(tmp.path() / "scratch" / "SUB.MOD"));
  // The archive's own description, not the FILE_ID.DIZ that lay in the WorkDir.
  EXPECT_EQ(ReadFile(tmp.path() / "files" / "descript.ion").find("the user's"), std::string::npos);
}

// A /TMP: directory that no run of ours made is the user's: one that holds material is
// passed over for its sibling (a line on standard error says so), one without material
// is used and left as it was; no file of the user's goes either way.
TEST(WorkDir, NoTmpErasesTheUsersFiles) {
  struct Case {
    const char* tmpArg;                     // the /TMP: text
    const char* dir;                        // the existing directory it names (host)
    const char* sibling;                    // the sibling used instead, or nullptr
    std::vector<const char*> userFiles;
  };
  const Case cases[] = {
      {"/tmp:sibling", "sibling", "SIBLIN1", {"S.MOD"}},
      {"/tmp:sibling\\", "sibling", "SIBLIN1", {"S.MOD"}},
      {"/tmp:other", "other", "OTHE1", {"S.MOD", "NOTES.TXT"}},
      {"/tmp:work", "work", "WOR1", {"FILE_ID.DIZ", "DESC.SDI", "SONG.MOD"}},
      {"/tmp:plain", "plain", nullptr, {"NOTES.TXT", "README"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpArg);
    TempDir tmp;
    CopySample("DEMO.ZIP", tmp.path() / "files" / "DEMO.ZIP");
    for (const char* f : c.userFiles) WriteFile(tmp.path() / c.dir / f, std::string("the user's ") + f);
    const RunResult r = RunQuarvo({c.tmpArg, "files\\*.zip"}, tmp.path());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Processing DEMO.ZIP  Description successfully installed!"), std::string::npos)
        << r.out;
    for (const char* f : c.userFiles) {
      EXPECT_EQ(ReadFile(tmp.path() / c.dir / f), std::string("the user's ") + f) << f;
    }
    // Left as it was found: no mark, no material of the run.
    EXPECT_FALSE(fs::exists(tmp.path() / c.dir / kWorkDirMark));
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / c.dir), fs::directory_iterator()),
              static_cast<long>(c.userFiles.size()));
    const std::string line = std::string("work directory ") + Upper(tmp.dos()) + Upper(c.dir) +
                             "\\ not used: holds files that are not Quarvo's";
    EXPECT_EQ(r.err.find(line) != std::string::npos, c.sibling != nullptr) << r.err;
    if (c.sibling != nullptr) {
      // Made for the pass, removed after it.
      EXPECT_FALSE(fs::exists(tmp.path() / c.sibling));
      EXPECT_FALSE(fs::exists(tmp.path() / Upper(c.sibling)));
    }
    EXPECT_EQ(ReadFile(tmp.path() / "files" / "descript.ion").find("the user's"), std::string::npos);
  }
}

TEST(WorkDir, AFileThatCannotBeErasedIsReported) {
  TempDir tmp;
  WriteFile(tmp.path() / "descript.ion", "");
  WriteFile(tmp.path() / "notes.txt", Text(1200));
  WriteFile(tmp.path() / "scratch" / "LOCKED.MOD", "read-only");
  WriteFile(tmp.path() / "scratch" / kWorkDirMark, "");  // a leftover of a run of ours
  fs::permissions(tmp.path() / "scratch" / "LOCKED.MOD", fs::perms::owner_read);
  const RunResult r = RunQuarvo({"/tmp:scratch", "*.txt"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"", "Processing NOTES.TXT  Quarvo v1.02 does not currently "
                                  "support this filetype",
                                  "could not remove tempdir; " + Upper(tmp.dos()) + "SCRATCH\\",
                                  ""}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(fs::exists(tmp.path() / "scratch" / "LOCKED.MOD"));
}

TEST(WorkDir, NoCleanUpLeavesFilesAndTheMessage) {
  // The program's own file gets its fixed entry and leaves the extracted material behind.
  TempDir tmp;
  CopySample("DEMO.ZIP", tmp.path() / "QUARVO.EXE");
  WriteFile(tmp.path() / "descript.ion", "");
  const std::string work = Upper(tmp.dos()) + "$$$\\";

  const RunResult kept = RunQuarvo({"/nocup", "*.exe"}, tmp.path());
  EXPECT_EQ(kept.out, RunTranscript({"", "Processing QUARVO.EXE  Description successfully installed!",
                                     "could not remove tempdir; " + work, ""}));
  EXPECT_EQ(kept.exitCode, 0);
  EXPECT_TRUE(fs::exists(tmp.path() / "$$$" / "FILE_ID.DIZ") ||
              fs::exists(tmp.path() / "$$$" / "file_id.diz"));

  fs::remove_all(tmp.path() / "$$$");
  const RunResult cleaned = RunQuarvo({"/o:y", "*.exe"}, tmp.path());
  EXPECT_EQ(cleaned.out,
            RunTranscript({"", "Processing QUARVO.EXE  Description successfully installed!"}));
  EXPECT_FALSE(fs::exists(tmp.path() / "$$$"));
}

TEST(WorkDir, NoCleanUpWithWalkStopsAtTheNextPass) {
  TempDir tmp;
  CopySample("DEMO.ZIP", tmp.path() / "QUARVO.EXE");
  WriteFile(tmp.path() / "descript.ion", "");
  fs::create_directories(tmp.path() / "sub");
  const std::string top = tmp.dos();
  const std::string work = Upper(top) + "$$$\\";
  const RunResult r = RunQuarvo({"/s", "/nocup", "*.exe"}, tmp.path());
  // The kept WorkDir is the first directory below the top (its host name is lower case, so
  // its path is not spelled as WorkDir), and its pass cannot make the WorkDir.
  EXPECT_EQ(r.out, Rows({"", kBanner, "", "", "",
                         "Processing dir: " + top,
                         "Processing QUARVO.EXE  Description successfully installed!",
                         "could not remove tempdir; " + work,
                         "", "",
                         "Processing dir: " + top + "$$$\\Unable to create temp-dir " + work +
                             " ! Halting.."}));
  EXPECT_EQ(r.exitCode, 1);
}

TEST(WorkDir, OneThatCannotBeMadeStopsTheRun) {
  TempDir tmp;
  WriteFile(tmp.path() / "notes.txt", Text(2000));
  WriteFile(tmp.path() / "afile", "x");
  const std::string upper = Upper(tmp.dos());
  for (const std::string dir : {"nodir\\deeper", "afile"}) {
    const RunResult r = RunQuarvo({"/tmp:" + dir, "*.txt"}, tmp.path());
    EXPECT_EQ(r.out, Rows({"", kBanner, "",
                           "Unable to create temp-dir " + upper + Upper(dir) + "\\ ! Halting.."}));
    EXPECT_EQ(r.exitCode, 1);
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "descript.ion"));
  EXPECT_FALSE(fs::exists(tmp.path() / "nodir"));
}

TEST(WorkDir, TheCurrentOrTheProcessedDirectoryAsWorkDirLosesNoFile) {
  struct Case {
    const char* tmpSwitch;
    bool runInFiles;  // else run from the parent with "files\*.*"
  };
  // A link to the file area names it under another path: "lnk" below is one.
  for (const Case c : {Case{"/TMP:.", true}, Case{"/tmp:.\\", true}, Case{"/tmp:files", false},
                       Case{"/TMP:FILES\\", false}, Case{"/tmp:lnk", false},
                       Case{"/tmp:..\\lnk", true}}) {
    TempDir tmp;
    const fs::path files = tmp.path() / "files";
    fs::create_directories(files);
    fs::create_directory_symlink("files", tmp.path() / "lnk");
    CopySample("DEMO.ZIP", files / "DEMO.ZIP");
    CopySample("NOTES.TXT", files / "NOTES.TXT");
    WriteFile(files / "SMALL.DAT", "tiny");
    WriteFile(files / "KEEP.BIN", Filler(3000));
    const RunResult r = RunQuarvo({c.tmpSwitch, c.runInFiles ? "*.*" : "files\\*.*"},
                                  c.runInFiles ? files : tmp.path());
    EXPECT_EQ(r.exitCode, 75) << c.tmpSwitch;  // the archive's unpacker is not started
    // No unpacker runs into the file area itself: its own files would be taken as material.
    EXPECT_NE(r.out.find("Processing DEMO.ZIP  Could not execute unpacker...No description-material found!"),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("could not remove"), std::string::npos) << r.out;
    for (const char* name : {"DEMO.ZIP", "NOTES.TXT", "SMALL.DAT", "KEEP.BIN"}) {
      EXPECT_TRUE(fs::exists(files / name)) << c.tmpSwitch << " lost " << name;
    }
    EXPECT_EQ(ReadFile(files / "KEEP.BIN"), Filler(3000));
    EXPECT_EQ(ReadFile(files / "SMALL.DAT"), "tiny");
  }
}

TEST(WorkDir, TheRootAsWorkDirLosesNoFile) {
  // A file of the root with a DOS name: emptying the root as a WorkDir would erase it.
  const fs::path sentinel = "/QVSENTNL.TMP";
  if (fs::exists(sentinel)) GTEST_SKIP() << "sentinel left from an earlier run";
  WriteFile(sentinel, "root file");
  if (!fs::exists(sentinel)) GTEST_SKIP() << "the root is not writable here";
  TempDir tmp;
  WriteFile(tmp.path() / "NOTES.TXT", Text(2000));
  WriteFile(tmp.path() / "SMALL.DAT", "tiny");
  // The root by its name, and by a link to it.
  fs::create_directory_symlink("/", tmp.path() / "rootlnk");
  const RunResult r = RunQuarvo({"/tmp:", "*.*"}, tmp.path());
  const RunResult linked = RunQuarvo({"/tmp:rootlnk", "*.*"}, tmp.path());
  const bool kept = fs::exists(sentinel);
  fs::remove(sentinel);
  EXPECT_TRUE(kept);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(linked.exitCode, 0);
  EXPECT_EQ(r.out.find("could not remove"), std::string::npos) << r.out;
  EXPECT_EQ(linked.out.find("could not remove"), std::string::npos) << linked.out;
  EXPECT_TRUE(fs::exists(tmp.path() / "NOTES.TXT"));
  EXPECT_TRUE(fs::exists(tmp.path() / "SMALL.DAT"));
}

// ---- The start directory ----------------------------------------------------------

// Every path under dir with its kind, so a tree can be compared before and after a run.
std::vector<std::string> TreeOf(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    out.push_back(fs::relative(e.path(), dir).string() + (e.is_directory() ? "/" : ""));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StartDirectory, ACaseTwinBesideItIsNeverTaken) {
  // Started in T/bbs with T/BBS beside it: the upper-case DOS names of the start
  // directory (the default WorkDir, a TargetDir relative to it) look up T/BBS first.
  struct Case {
    std::vector<std::string> args;
    std::string listDir;  // below T/bbs
    std::string workDir;  // below T/bbs, made and removed by the run
  };
  const Case cases[] = {
      {{"*.zip"}, ".", "$$$"},
      {{"sub\\*.zip"}, "sub", "$$$"},
      {{"/tmp:work", "*.zip"}, ".", "work"},
      {{"/s", "*.zip"}, "sub", "$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    TempDir tmp;
    const fs::path start = tmp.path() / "T" / "bbs";
    const fs::path twin = tmp.path() / "T" / "BBS";
    CopySample("DEMO.ZIP", start / c.listDir / "DEMO.ZIP");
    // Material in the twin's work directories: a run that took one would erase it.
    WriteFile(twin / "$$$" / "FILE_ID.DIZ", "the twin's own file");
    WriteFile(twin / "work" / "FILE_ID.DIZ", "the twin's own file");
    fs::create_directories(twin / "sub");
    const std::vector<std::string> twinBefore = TreeOf(twin);

    const RunResult r = RunQuarvo(c.args, start);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Processing DEMO.ZIP  Description successfully installed!"),
              std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(start / c.listDir / "descript.ion"));
    EXPECT_FALSE(fs::exists(start / c.workDir));
    EXPECT_EQ(TreeOf(twin), twinBefore);
    EXPECT_EQ(ReadFile(twin / "$$$" / "FILE_ID.DIZ"), "the twin's own file");
    EXPECT_EQ(ReadFile(twin / "work" / "FILE_ID.DIZ"), "the twin's own file");
  }
}

// ---- A whole run ------------------------------------------------------------------

TEST(Transcript, MixedDirectory) {
  TempDir tmp;
  CopySample("DEMO.ZIP", tmp.path() / "DEMO.ZIP");
  CopySample("DEMO.ZIP", tmp.path() / "ZIPPED.DAT");  // a zip by its signature alone
  CopySample("GAMES.LZH", tmp.path() / "GAMES.LZH");
  CopySample("TOOLS.ARJ", tmp.path() / "TOOLS.ARJ");
  CopySample("NOTES.TXT", tmp.path() / "NOTES.TXT");
  CopySample("TINY.ZIP", tmp.path() / "TINY.ZIP");
  WriteFile(tmp.path() / "PIC.GIF", "GIF89a" + Filler(1500, '\0'));
  const std::string unsupported = "Quarvo v1.02 does not currently support this filetype";
  const RunResult r = RunQuarvo({"*.*"}, tmp.path());
  EXPECT_EQ(r.out, RunTranscript({"DESCRIPT.ION not found. Quarvo making new..",
                                  "",
                                  "Processing DEMO.ZIP  Description successfully installed!",
                                  "Processing GAMES.LZH  Description successfully installed!",
                                  "Processing NOTES.TXT  " + unsupported,
                                  "Processing PIC.GIF  " + unsupported,
                                  "Processing TINY.ZIP  File too small...",
                                  "Processing TOOLS.ARJ  Description successfully installed!",
                                  "Processing ZIPPED.DAT  Description successfully installed!"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "$$$"));
}

}  // namespace
