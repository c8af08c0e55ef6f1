// The unpacker runner, against a recording command processor: the tails it hands over,
// the directory it runs in, the flags it sets, and the directory it returns to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "env/dos_paths.h"
#include "job/work_dir_files.h"
#include "env/exec.h"
#include "recognise/paths.h"
#include "sources/sources.h"
#include "tests/sources/run_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadCalls;
using testing_support::RecordedCall;
using testing_support::ScopedEnv;

// The eight masks take 46 characters against 20 for "file_id.diz desc.sdi", so with the same
// words, name and WorkDir the module tail is 26 characters longer than the description tail. The
// cut tests below lean on that.
const std::string kMasks = "*.mod *.ult *.far *.mtm *.xm *.s3m *.669 *.stm";

// Runs RunUnpacker with the recorder as COMSPEC, so a test sees the tail and directory of a call
// instead of an unpacking. The members initialise in declared order: record_ needs tmp_, and
// recordFile_ needs record_.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest()
      : record_(tmp_.path() / "record.txt"),
        comspec_("COMSPEC", testing_support::kRecorder),
        recordFile_("RECORD_FILE", record_.string()),
        exits_("RECORD_EXITS", std::nullopt) {
    fs::create_directories(tmp_.path() / "start");
    fs::create_directories(tmp_.path() / "files");
    // The move comes before the next line, which reads startDir back from the process. The tests
    // compare the directory after a run with this value.
    fs::current_path(tmp_.path() / "start");
    runPaths.startDir = dos::CurrentDirectory();
    // The path ends in a backslash, and the directory is not created here: a test that really
    // unpacks creates WORK itself.
    runPaths.workDir = tmp_.dos() + "WORK\\";
    passWorkDir = PassWorkDir{};  // held anew at its first use
    runOptions.dizInArchives = true;
    runOptions.modulesInArchives = true;
  }

  ShortText Archive(const std::string& name) const { return tmp_.dos() + "files\\" + name; }
  std::vector<RecordedCall> Calls() const { return ReadCalls(record_); }
  std::string Work() const { return runPaths.workDir.str(); }

  testing_support::SavedRunState saved_;
  testing_support::TempDir tmp_;
  fs::path record_;
  ScopedEnv comspec_;
  ScopedEnv recordFile_;
  ScopedEnv exits_;
};

TEST_F(RunnerTest, ZipWithADescriptionIsOneCallInTheArchivesDirectory) {
  RunUnpacker(Archive("demo.zip"), 39);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tail, "/c pkunzip -d -o demo.zip file_id.diz desc.sdi " + Work());
  EXPECT_EQ(fs::path(calls[0].cwd), tmp_.path() / "files");
  // One argument, default break handling, no keyboard.
  EXPECT_EQ(calls[0].info, "argc=2 sigint=default stdin=0");
  EXPECT_TRUE(fileJob.unpackerRan);
  EXPECT_TRUE(fileJob.dizExtracted);
  EXPECT_FALSE(fileJob.modulesExtracted);
  EXPECT_EQ(dos::CurrentDirectory(), runPaths.startDir);
}

// Runs seven kinds with two names, fourteen runs in total. Exit code 1 from the description call
// must lead to a second call with the module masks, whose 0 sets modulesExtracted.
TEST_F(RunnerTest, EveryKindMakesBothCallsWhenTheFirstFails) {
  struct KindCase {
    FileKind kind;
    std::string name, prefix, modulePrefix;
  };
  const KindCase cases[] = {
      {39, "demo.zip", "/c pkunzip -d -o ", "/e:1024 /c pkunzip -d -o "},
      {13, "demo.arj", "/c arj e -y ", "/c arj e -y "},
      {25, "demo.lzh", "/c lha e -m -a ", "/c lha e -m -a "},
      {40, "demo.zoo", "/c zoo -e:o ", "/c zoo -e:o "},
      {28, "demo.pak", "/c pkunpak -r ", "/c pkunpak -r "},
      {19, "demo.hpk", "/c hpack x -oa -zs ", "/c hpack x -oa -zs "},
      {37, "demo.uc2", "/c uc e ", "/c uc e "},
  };
  ScopedEnv exits("RECORD_EXITS", "1,0");
  for (const KindCase& c : cases) {
    // A long name with spaces reaches the tail whole, in quotes.
    const std::string spaced = "Amiga Demos 1994" + c.name.substr(4);
    // Pairs the name handed in with its form in the tail. substr(4) drops "demo", so demo.zip
    // gives Amiga Demos 1994.zip.
    for (const auto& [name, word] : {std::pair{c.name, c.name}, std::pair{spaced, '"' + spaced + '"'}}) {
      fs::remove(record_);
      RunUnpacker(Archive(name), c.kind);
      const auto calls = Calls();
      ASSERT_EQ(calls.size(), 2u) << name;
      if (c.kind == 39) {
        EXPECT_EQ(calls[0].tail, c.prefix + word + " file_id.diz desc.sdi " + Work());
        EXPECT_EQ(calls[1].tail, c.modulePrefix + word + " " + kMasks + " " + Work());
      } else {
        EXPECT_EQ(calls[0].tail, c.prefix + word + " " + Work() + " file_id.diz desc.sdi");
        EXPECT_EQ(calls[1].tail, c.modulePrefix + word + " " + Work() + " " + kMasks);
      }
      EXPECT_EQ(fs::path(calls[1].cwd), tmp_.path() / "files");
      EXPECT_TRUE(fileJob.unpackerRan);
      EXPECT_FALSE(fileJob.dizExtracted);
      EXPECT_TRUE(fileJob.modulesExtracted) << name;
    }
  }
}

struct FlagCase {
  const char* label;
  const char* exits;  // per call; "k9" kills the call with signal 9
  bool dizInArchives, modulesInArchives;
  std::size_t calls;
  bool ran, diz, modules;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.label; }

class RunnerFlags : public RunnerTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(RunnerFlags, FollowTheExitCodes) {
  const FlagCase& c = GetParam();
  ScopedEnv exits("RECORD_EXITS", c.exits);
  runOptions.dizInArchives = c.dizInArchives;
  runOptions.modulesInArchives = c.modulesInArchives;
  fileJob.unpackerRan = fileJob.dizExtracted = fileJob.modulesExtracted = true;  // cleared first
  RunUnpacker(Archive("demo.arj"), 13);
  const auto calls = Calls();
  EXPECT_EQ(calls.size(), c.calls);
  EXPECT_EQ(fileJob.unpackerRan, c.ran);
  EXPECT_EQ(fileJob.dizExtracted, c.diz);
  EXPECT_EQ(fileJob.modulesExtracted, c.modules);
  // With the description call switched off, the first recorded call is already the module call.
  // The empty check keeps calls[0] valid for the case where both options are off.
  if (!c.dizInArchives && !calls.empty()) {
    EXPECT_EQ(calls[0].tail, "/c arj e -y demo.arj " + Work() + " " + kMasks);
  }
  EXPECT_EQ(dos::CurrentDirectory(), runPaths.startDir);
}

// Exits are listed per call: "1,0" fails the description call and lets the module call succeed. A
// killed call counts as run but not as successful, so "k9,0" gives the same flags. The labels
// become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerFlags,
    ::testing::Values(
        FlagCase{"DescriptionFound", "0", true, true, 1, true, true, false},
        FlagCase{"ModulesFound", "1,0", true, true, 2, true, false, true},
        FlagCase{"NothingFound", "3,1", true, true, 2, true, false, false},
        FlagCase{"KilledDescriptionCallFailed", "k9,0", true, true, 2, true, false, true},
        FlagCase{"KilledModuleCallFailed", "1,k15", true, true, 2, true, false, false},
        FlagCase{"NoModWithoutDescription", "1", true, false, 1, true, false, false},
        FlagCase{"NoModWithDescription", "0", true, false, 1, true, true, false},
        // /NODIZ: the module call alone, its start deciding unpackerRan.
        FlagCase{"NoDizModulesFound", "0", false, true, 1, true, false, true},
        FlagCase{"NoDizModulesMissing", "1", false, true, 1, true, false, false},
        FlagCase{"NoDizNoMod", "0", false, false, 0, false, false, false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(RunnerTest, ACommandProcessorThatCannotStartRunsNothing) {
  fs::create_directories(tmp_.path() / "adir");
  testing_support::WriteFile(tmp_.path() / "plain", "not a program");
  for (const std::string& comspec :
       {(tmp_.path() / "missing").string(), (tmp_.path() / "adir").string(),
        (tmp_.path() / "plain").string(), std::string("D:\\COMMAND.COM"), std::string()}) {
    ScopedEnv env("COMSPEC", comspec);
    // Both settings are tried because a different call comes first in each: the description call
    // with true, the module call with false. Neither may set unpackerRan.
    for (bool dizInArchives : {true, false}) {
      runOptions.dizInArchives = dizInArchives;
      RunUnpacker(Archive("demo.arj"), 13);
      EXPECT_FALSE(fileJob.unpackerRan) << comspec;
      EXPECT_FALSE(fileJob.dizExtracted);
      EXPECT_FALSE(fileJob.modulesExtracted);
      EXPECT_EQ(dos::CurrentDirectory(), runPaths.startDir);
    }
  }
  EXPECT_TRUE(Calls().empty());
}

// The runner works in the archive's directory: a relative COMSPEC would name an upload.
TEST_F(RunnerTest, ACommandProcessorNamedRelativelyIsNotRun) {
  // The recorder sits under the very name in the directory the runner changes to, so a relative
  // lookup there would succeed and leave a record.
  fs::copy_file(testing_support::kRecorder, tmp_.path() / "files" / "COMMAND.COM");
  for (const char* comspec : {"COMMAND.COM", "command.com", "C:COMMAND.COM", ".\\COMMAND.COM"}) {
    ScopedEnv env("COMSPEC", comspec);
    RunUnpacker(Archive("demo.arj"), 13);
    EXPECT_FALSE(fileJob.unpackerRan) << comspec;
  }
  EXPECT_TRUE(Calls().empty());
}

TEST_F(RunnerTest, TheCommandProcessorMayBeNamedByADosPath) {
  std::string dosPath = "C:" + testing_support::kRecorder;
  for (char& ch : dosPath) if (ch == '/') ch = '\\';
  ScopedEnv env("COMSPEC", dosPath);
  RunUnpacker(Archive("demo.arj"), 13);
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_TRUE(fileJob.dizExtracted);
}

TEST_F(RunnerTest, DirectoryOfTheArchive) {
  fs::create_directories(tmp_.path() / "start" / "rel");
  // Longer than a DOS directory part (67): the whole of it is entered, not a cut one.
  const std::string longName(70, 'L');
  fs::create_directories(tmp_.path() / longName);
  struct DirCase {
    ShortText archive;
    fs::path cwd;
  };
  const DirCase cases[] = {
      {"rel\\demo.arj", tmp_.path() / "start" / "rel"},            // against StartDir
      {"demo.arj", tmp_.path() / "start"},                          // no directory at all
      {"C:\\demo.arj", "/"},                                        // a root directory
      {Archive("demo.arj"), tmp_.path() / "files"},
      {ShortText(UpperCase(Archive("demo.arj"))), tmp_.path() / "files"},  // folded lookup
      {tmp_.dos() + longName + "\\demo.arj", tmp_.path() / longName},
  };
  for (const DirCase& c : cases) {
    fs::remove(record_);
    RunUnpacker(c.archive, 13);
    const auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u) << c.archive.str();
    EXPECT_EQ(fs::path(calls[0].cwd), c.cwd) << c.archive.str();
    // A runner left in rel after the first case would be noticed here, before the next relative
    // path is tried.
    EXPECT_EQ(dos::CurrentDirectory(), runPaths.startDir);
  }
}

// Running NAME in another directory would unpack another file of the same name.
TEST_F(RunnerTest, AnArchiveDirectoryThatCannotBeEnteredRunsNothing) {
  RunUnpacker(tmp_.dos() + "gone\\demo.arj", 13);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(fileJob.unpackerRan);
  EXPECT_EQ(dos::CurrentDirectory(), runPaths.startDir);
}

TEST_F(RunnerTest, ANameWithoutExtensionEndsInADot) {
  // The kind comes from the argument 13, not from the extension, so a name without one still gets
  // an arj call.
  RunUnpacker(Archive("readme"), 13);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tail, "/c arj e -y readme. " + Work() + " file_id.diz desc.sdi");
}

// A WorkDir of the given length, under the test's directory, ending with "\".
std::string LongWorkDir(const testing_support::TempDir& tmp, std::size_t length) {
  // tmp.dos() already ends in a backslash, so the padding forms one directory name of W's. For
  // length 80 the loop stops at 79 characters and the closing backslash makes 80. The length must
  // exceed that of tmp.dos(), or the result comes out longer than asked.
  std::string dir = tmp.dos();
  while (dir.size() + 1 < length) dir += 'W';
  return dir + "\\";
}

TEST_F(RunnerTest, ALongWorkDirCutsTheModuleTailAtItsEnd) {
  ScopedEnv exits("RECORD_EXITS", "1,0");
  runPaths.workDir = LongWorkDir(tmp_, 80);
  passWorkDir = PassWorkDir{};  // held anew at its first use
  RunUnpacker(Archive("demo.arj"), 13);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].tail, "/c arj e -y demo.arj " + Work() + " file_id.diz desc.sdi");
  const std::string full = "/c arj e -y demo.arj " + Work() + " " + kMasks;
  // The words and name take 21 characters, the WorkDir 80 and a space 1, which leaves 126 - 102 =
  // 24 for the masks: *.mod, *.ult, *.far and *.mtm with the space after it. The description tail
  // needs 122 and is not cut.
  EXPECT_EQ(calls[1].tail, full.substr(0, 126));
  EXPECT_TRUE(fileJob.modulesExtracted);
}

TEST_F(RunnerTest, ACutInsideTheWorkDirIsNotRun) {
  // 21 characters before a WorkDir of 110 make 131, so the cut at 126 falls inside the path in
  // both tails. Unpacking to a shortened path would put files somewhere else, so neither call is
  // made.
  runPaths.workDir = LongWorkDir(tmp_, 110);
  passWorkDir = PassWorkDir{};  // held anew at its first use
  RunUnpacker(Archive("demo.arj"), 13);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(fileJob.unpackerRan);
  EXPECT_FALSE(fileJob.modulesExtracted);
}

// The archive's name must arrive whole: a call whose cut would break it is not made,
// and without the description call the archive counts as one no unpacker could take.
TEST_F(RunnerTest, ACutThatBreaksTheArchiveNameIsNotRun) {
  ScopedEnv exits("RECORD_EXITS", "1,0");
  // A spaced zip name whose quoted form is `quoted` characters long.
  const auto nameQuotedTo = [](std::size_t quoted) {
    // Takes off the two quotes, the 12 characters of "Amiga Demos " and the 4 of .zip: 57 asks for
    // 39 x's. quoted must be at least 18, or the unsigned subtraction wraps.
    return "Amiga Demos " + std::string(quoted - 2 - 12 - 4, 'x') + ".zip";
  };
  // "/c pkunzip -d -o " (17), the name, " file_id.diz desc.sdi " (22), the WorkDir.
  const std::size_t fitsExactly = 126 - 17 - 22 - Work().size();
  // With a WorkDir of 30 characters, fitsExactly is 57, as 17 + 57 + 22 + 30 = 126. One more makes
  // 127, and the module tail is longer still, so neither call fits.
  RunUnpacker(Archive(nameQuotedTo(fitsExactly + 1)), 39);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(fileJob.unpackerRan);
  // The description call fits to the last character; the module call, with 34 more
  // characters, does not.
  const std::string fits = nameQuotedTo(fitsExactly);
  RunUnpacker(Archive(fits), 39);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tail, "/c pkunzip -d -o \"" + fits + "\" file_id.diz desc.sdi " + Work());
  EXPECT_EQ(calls[0].tail.size(), 126u);
  EXPECT_TRUE(fileJob.unpackerRan);
  EXPECT_FALSE(fileJob.dizExtracted);
  EXPECT_FALSE(fileJob.modulesExtracted);
}

// A global, since the console vector takes a plain function pointer that can carry no state.
int screenBytes = 0;
void CountScreenByte(std::uint8_t) { ++screenBytes; }

TEST_F(RunnerTest, ChildOutputNeverReachesTheConsoleVectorsOwner) {
  ScopedEnv output("RECORD_OUTPUT", "chatter ");
  ScopedEnv count("RECORD_OUTPUT_COUNT", "5000");
  // Failing both calls makes the runner go through both, so the output of the module call is
  // covered too.
  ScopedEnv exits("RECORD_EXITS", "1,1");
  dos::SetConsoleOutputVector(&CountScreenByte);
  screenBytes = 0;
  RunUnpacker(Archive("demo.arj"), 13);
  EXPECT_EQ(Calls().size(), 2u);
  EXPECT_EQ(screenBytes, 0);
  EXPECT_EQ(dos::GetConsoleOutputVector(), &CountScreenByte);
  dos::SetConsoleOutputVector(nullptr);
}

// The real command processor and stand-in, found beside this test binary as beside quarvo.
TEST_F(RunnerTest, AnUnpackerNamedFileInTheArchivesDirectoryIsNotRun) {
  ScopedEnv noComspec("COMSPEC", std::nullopt);
  // The leading dot makes a plain PATH search look in the current directory first, which is where
  // the planted files lie during the run. getenv is checked because a std::string cannot be built
  // from null.
  ScopedEnv path("PATH", ".:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
  const fs::path files = tmp_.path() / "files";
  const fs::path marker = tmp_.path() / "ran";
  for (const char* name : {"pkunzip", "PKUNZIP", "pkunzip.exe", "PKUNZIP.EXE"}) {
    // The planted script exits 0, so its exit code would pass for a successful unpacking. The
    // marker and the extracted FILE_ID.DIZ tell the two apart.
    testing_support::WriteFile(files / name, "#!/bin/sh\ntouch " + marker.string() + "\nexit 0\n");
    fs::permissions(files / name, fs::perms::owner_all);
  }
  fs::create_directories(tmp_.path() / "WORK");
  // FILE_ID.DIZ is removed after zipping, so the copy read at the end must have come out of the
  // archive. DEMO.ZIP is stored in capitals while the runner is asked for demo.zip.
  ASSERT_EQ(std::system(("cd " + files.string() +
                         " && printf 'Hello\\r\\n' > FILE_ID.DIZ && zip -q DEMO.ZIP FILE_ID.DIZ && rm FILE_ID.DIZ")
                            .c_str()),
            0);
  RunUnpacker(Archive("demo.zip"), 39);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fileJob.unpackerRan);
  EXPECT_TRUE(fileJob.dizExtracted);
  EXPECT_EQ(testing_support::ReadFile(tmp_.path() / "WORK" / "FILE_ID.DIZ"), "Hello\r\n");
}

// A spaced name through our own command processor and stand-in: the member lands in
// the WorkDir under its 8.3 name.
TEST_F(RunnerTest, ASpacedArchiveNameThroughOurCommandProcessor) {
  ScopedEnv noComspec("COMSPEC", std::nullopt);
  const fs::path files = tmp_.path() / "files";
  fs::create_directories(tmp_.path() / "WORK");
  // Two archives, so that both calls are seen: the first holds a description, the second a module
  // alone, which makes the description call fail and the module call follow.
  ASSERT_EQ(std::system(("cd " + files.string() +
                         " && printf 'Hi\\r\\n' > FILE_ID.DIZ && echo m > 'A Long Song Title.mod'"
                         " && zip -q 'Amiga Demos 1994.zip' FILE_ID.DIZ && zip -q 'My Songs.zip' 'A Long Song Title.mod'"
                         " && rm FILE_ID.DIZ 'A Long Song Title.mod'")
                            .c_str()),
            0);
  RunUnpacker(Archive("Amiga Demos 1994.zip"), 39);
  EXPECT_TRUE(fileJob.dizExtracted);
  EXPECT_EQ(testing_support::ReadFile(tmp_.path() / "WORK" / "FILE_ID.DIZ"), "Hi\r\n");
  RunUnpacker(Archive("my songs.zip"), 39);  // found as the program finds it, by folding
  EXPECT_TRUE(fileJob.unpackerRan);
  EXPECT_FALSE(fileJob.dizExtracted);
  EXPECT_TRUE(fileJob.modulesExtracted);
  // Spaces become underscores, and the base is put in capitals and cut to eight characters: "A
  // Long Song Title" gives A_LONG_S.
  EXPECT_EQ(testing_support::ReadFile(tmp_.path() / "WORK" / "A_LONG_S.MOD"), "m\n");
}

}  // namespace
