// Program start-up: banner, command line, the run-wide paths, and the hand-over to the
// directory passes; EndOfRun is the one normal way out.
#include "run/startup.h"

#include <string_view>

#include "desclist/list_batch.h"
#include "desclist/list_update.h"
#include "env/console.h"
#include "env/dos_attributes.h"
#include "env/dos_environment.h"
#include "env/dos_paths.h"
#include "env/multitasker.h"
#include "env/version.h"
#include "job/run_options.h"
#include "recognise/paths.h"
#include "env/host_notes.h"
#include "run/hints.h"
#include "run/run_report.h"
#include "run/run.h"
#include "run/work_dir.h"

using namespace std::string_view_literals;

const char* const kBanner = "Quarvo v" QUARVO_VERSION ", file descriptions for BBBS and 4DOS lists";

const char* MultitaskerMessage(int code) {
  static constexpr const char* kMessages[] = {
      "", "DesqView detected.", "DoubleDOS detected.", "Windows detected.",
      "OS/2 detected.", "NetWare detected."};
  if (code < 1 || code > 5) return "";
  return kMessages[code];
}

namespace {

// One switch: its text after the slash (lower case) and what it does.
struct Switch {
  std::string_view text;
  void (*apply)(RunOptions& options);
};

constexpr Switch kSwitches[] = {
    {"o:a", [](RunOptions& o) { o.keepOld = false; o.overwrite = false; }},
    {"o:n", [](RunOptions& o) { o.keepOld = true; o.overwrite = false; }},
    {"o:y", [](RunOptions& o) { o.keepOld = false; o.overwrite = true; }},
    {"mb", [](RunOptions& o) { o.makeBackup = true; }},
    {"b", [](RunOptions& o) { o.bbbsMode = true; }},
    // /4 selects the 4DOS line settings, so it clears the BBBS mode that /B sets.
    {"4", [](RunOptions& o) { o.fourDosMode = true; o.bbbsMode = false; }},
    {"sim", [](RunOptions& o) { o.simMode = true; }},
    {"t", [](RunOptions& o) { o.toScreen = true; }},
    {"e", [](RunOptions& o) { o.editFirst = true; }},
    {"s", [](RunOptions& o) { o.recurse = true; }},
    {"nomod", [](RunOptions& o) { o.modulesInArchives = false; }},
    {"ul", [](RunOptions& o) { o.addUploader = true; }},
    {"nodiz", [](RunOptions& o) { o.dizInArchives = false; }},
    {"nocup", [](RunOptions& o) { o.cleanUp = false; }},
    {"ext", [](RunOptions& o) { o.byExtension = true; }},
    // For Linux tools that match list names with their case; the usage does not show
    // it, so the DOS screen stays as it was.
    {"names:host", [](RunOptions& o) { o.hostNames = true; }},
    // Long host names in the passes; hidden from the usage for the same reason.
    {"lfn", [](RunOptions& o) { o.longNames = true; }},
};

constexpr const char* kUsage[] = {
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

void ApplySwitch(const ShortText& rest) {
  // Every switch text is compared; none stops the others.
  for (const Switch& s : kSwitches) {
    if (rest == s.text) s.apply(runOptions);
  }
  // /WAIT:seconds, a whole number up to a day; any other text is no switch of ours.
  if (rest.view().substr(0, 5) == "wait:") {
    const std::string_view digits = rest.view().substr(5);
    int seconds = 0;
    bool whole = !digits.empty() && digits.size() <= 5;
    for (char c : digits) {
      whole = whole && c >= '0' && c <= '9';
      if (whole) seconds = seconds * 10 + (c - '0');
    }
    if (whole && seconds <= 24 * 60 * 60) runOptions.lockWaitSeconds = seconds;
  }
  if (rest.view().substr(0, 4) == "tmp:") {
    ShortText dir = rest.substr(4);
    if (dir.empty() || dir.back() != '\\') dir += '\\';
    runPaths.workDir = dir;
  }
  // The JSON Lines report of the run, for scripts; a DOS path, as /TMP: takes one.
  if (rest.view().substr(0, 7) == "report:") runOptions.reportPath = rest.substr(7);
}

}  // namespace

void ReadArguments(const std::vector<ShortText>& arguments) {
  std::vector<ShortText> slots;
  for (const ShortText& argument : arguments) {
    if (static_cast<int>(slots.size()) == kArgumentSlots) break;
    slots.push_back(LowerCase(argument));
  }

  runOptions = RunOptions{};
  runPaths.workDir = "$$$\\";

  for (const ShortText& slot : slots) {
    if (!slot.empty() && slot[0] == '/') {
      ApplySwitch(slot.substr(1));
    } else {
      runOptions.haveFileArg = true;
      // DOS's file services take "/" inside a path for "\", so "C:/srv/files/*.zip"
      // names C:\srv\files\*.ZIP; only a leading "/" makes a switch.
      runOptions.fileArg = ReplaceChar(slot, '/', '\\', false);
    }
  }
}

namespace {

bool DirectoryExists(const ShortText& path) {
  // IsDirectory looks at kMaxDirLength characters only; the cut text of a longer path
  // can name one of its parents, and a WorkDir taken for existing would never be made.
  if (path.size() <= kMaxDirLength) return IsDirectory(path);
  std::uint8_t attributes = 0;
  return Ok(dos::GetAttributes(path + ".", attributes)) && (attributes & dos::kAttrDirectory) != 0;
}

}  // namespace

void SettleWorkDir() {
  runPaths.workDir = CanonicalPath(runPaths.workDir);
  // The fallback is tested for existence like any other WorkDir, so a "C:\$$$" that a
  // user keeps is never created or removed by the run.
  if (runPaths.workDir.empty()) runPaths.workDir = "C:\\$$$\\";
  runOptions.workDirExisted = DirectoryExists(runPaths.workDir);
  runOptions.workDirSiblingsExisted = 0;
  for (int n = 1; n <= kWorkDirSiblings; ++n) {
    const ShortText sibling = WorkDirSibling(runPaths.workDir, n);
    if (!sibling.empty() && DirectoryExists(sibling)) {
      runOptions.workDirSiblingsExisted |= static_cast<std::uint16_t>(1u << n);
    }
  }
}

ShortText FileMaskFor(const ShortText& fileArg) {
  if (!fileArg.empty() && fileArg.back() == '.') return NamePart(fileArg);
  return NamePart(fileArg) + "." + ExtPart(fileArg);
}

ShortText LongFileMaskFor(const ShortText& fileArg) {
  const std::string_view text = fileArg.view();
  const std::size_t last = text.find_last_of("\\:");
  std::string_view name = last == std::string_view::npos ? text : text.substr(last + 1);
  if (!name.empty() && name.back() == '.') {
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return ShortText(name);
  }
  if (name.find('.') == std::string_view::npos) return ShortText(name) + ".";
  return ShortText(name);
}

ShortText TargetDirFor(const ShortText& fileArg, const ShortText& currentDir) {
  ShortText drive = DriveLetter(fileArg);
  ShortText dir = DirPart(fileArg);
  // The split keeps kMaxDirLength characters of a directory; a longer one is taken
  // whole, with the same rules, for its cut text would name another directory.
  const std::size_t last = fileArg.view().find_last_of("\\:");
  if (last != std::string_view::npos && last + 1 > kMaxDirLength) {
    ShortText whole = fileArg.substr(0, last + 1);
    drive.clear();
    if (whole.view().find(':') == 1) {
      drive = ShortText(std::string(1, static_cast<char>(UpCaseChar(whole.at(0)))));
      whole = whole.substr(2);
    }
    if (!whole.empty() && whole.back() == '\\' && !(whole == "\\")) whole.pop_back();
    dir = whole;
  }

  ShortText target = drive;
  if (!target.empty()) target += ':';
  if (!dir.empty()) target += dir + "\\";
  if (target.empty()) target = currentDir + "\\";
  // A root directory part ("C:\*.ZIP", "\*.ZIP") or a root as the current directory
  // would leave two backslashes (or more, when typed so) at the end.
  while (target.size() >= 2 && target.view().substr(target.size() - 2) == "\\\\") {
    target.pop_back();
  }
  return target;
}

bool SettleRun(const std::vector<ShortText>& arguments) {
  ReadArguments(arguments);
  SettleWorkDir();
  if (!runOptions.haveFileArg) return false;
  runPaths.fileMask = runOptions.longNames ? LongFileMaskFor(runOptions.fileArg)
                                           : FileMaskFor(runOptions.fileArg);
  runPaths.targetDir = TargetDirFor(runOptions.fileArg, dos::CurrentDirectory());
  return true;
}

void ShowBanner(int multitasker) {
  con::WriteLn();
  con::WriteLn(kBanner);
  con::WriteLn();
  if (multitasker != 0) {
    con::WriteLn(MultitaskerMessage(multitasker));
    env::ReleaseTimeSlice();
  }
}

void ShowUsage() {
  constexpr std::size_t kLines = std::size(kUsage);
  for (std::size_t i = 0; i + 1 < kLines; ++i) con::WriteLn(kUsage[i]);
  // The last line is ended by whatever follows (EndOfRun's two line ends).
  con::Write(std::string_view(kUsage[kLines - 1]));
}

void EndOfRun() {
  con::WriteLn();
  con::WriteLn();
  (void)dos::ChangeDirectory(runPaths.startDir);
  // The summary is the last line on standard error.
  if (const std::string summary = SummaryLine(); !summary.empty()) host::Note(summary);
  con::Exit(RunExitCode());
}

void QuarvoMain(int argc, char** argv) {
  desclist::ListBatch::CommitAtExit();
  ListUpdate::CompleteRemovalsAtExit();
  dos::SetCommandLine(argc, argv);
  runOptions = RunOptions{};
  runPaths = RunPaths{};

  const int multitasker = env::DetectMultitasker();
  // Everything built on the start directory (the default WorkDir, a TargetDir relative
  // to it) names it in upper case; the anchor keeps such names on this very directory.
  (void)dos::AnchorStartDirectory();
  runPaths.startDir = dos::CurrentDirectory();

  ShowBanner(multitasker);

  const int count = dos::ParamCount();
  if (count == 0) {
    ShowUsage();
    EndOfRun();
  }
  std::vector<ShortText> arguments;
  for (int i = 1; i <= count; ++i) arguments.push_back(dos::ParamStr(i));
  NoteArgumentHints(arguments, std::vector<std::string>(argv + 1, argv + argc));

  if (!SettleRun(arguments)) {
    ShowUsage();
    EndOfRun();
  }

  if (!runOptions.reportPath.empty()) OpenRunReport(runOptions.reportPath);

  // The passes set TargetDir to each directory they enter.
  const ShortText searched = runPaths.targetDir + runPaths.fileMask;
  if (runOptions.recurse) {
    ProcessTree(runPaths.targetDir);
  } else {
    ProcessDirectory(runPaths.targetDir);
  }
  if (filesSeen == 0) NoteNothingMatched(runOptions.fileArg, searched);
  EndOfRun();
}
