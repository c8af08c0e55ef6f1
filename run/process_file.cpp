// The per-file pipeline: from a file's name to an installed description or a message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desclist/desclist.h"
#include "editor/editor.h"
#include "dosnames/long_name.h"
#include "env/console.h"
#include "env/dos_attributes.h"
#include "env/dos_files.h"
#include "env/dos_paths.h"
#include "env/host_notes.h"
#include "env/version.h"
#include "env/yes_no.h"
#include "job/file_job.h"
#include "job/file_outcome.h"
#include "job/run_options.h"
#include "job/work_dir_files.h"
#include "recognise/module_formats.h"
#include "recognise/paths.h"
#include "recognise/recognise.h"
#include "run/run.h"
#include "run/work_dir.h"
#include "sources/sources.h"
#include "recognise/material.h"

namespace {

bool IsModuleExtension(const ShortText& ext) { return FindModuleFormat(ext) != nullptr; }

// How an entry's lines are laid out in each list form: the width a line is broken at,
// and the text put between lines (BBBS joins them into one list line).
struct LineSettings {
  std::int16_t width;
  const char* lineBreak;
};
constexpr LineSettings kBbbsLines{46, "@n"};
constexpr LineSettings kFourDosLines{40, ""};

void SetLineSettings(const LineSettings& settings) {
  fileJob.lineWidth = settings.width;
  fileJob.lineBreak = settings.lineBreak;
}

void SetModeLineSettings() { SetLineSettings(runOptions.bbbsMode ? kBbbsLines : kFourDosLines); }


ShortText WorkFile(std::string_view name) { return runPaths.workDir + name; }

bool DescriptionMaterialPresent() {
  return WorkFilePresent(kDizName) || WorkFilePresent(kSdiName);
}

// The WorkDir's plain files by their host names, one listing for all of them (a search
// per module mask would read the directory eight times for every file processed).
template <typename Visit>
void ForEachWorkFile(Visit visit) {
  const dos::HeldDirectory& work = WorkDirFiles();
  for (const std::string& name : work.ShortNames()) {
    if (work.Info(name).type != dos::EntryType::kFile) continue;
    if (!visit(ShortText(name))) return;
  }
}

bool IsModuleFile(const ShortText& name) { return IsModuleExtension(LowerCase(ExtPart(name))); }

bool ModuleFilesPresent() {
  bool present = false;
  ForEachWorkFile([&](const ShortText& name) {
    present = IsModuleFile(name);
    return !present;
  });
  return present;
}

// Material left by an earlier file, a failed unpacker or a work directory that existed
// before the run would otherwise end up in this file's entry.
void EraseLeftoverMaterial() {
  if (!passWorkDir.scratch) return;
  ForEachWorkFile([](const ShortText& name) {
    if (IsMaterialName(name)) (void)EraseWorkFile(name.str());
    return true;
  });
}

// A description file's bytes, enough of them to tell whether the editor saved it: the
// editor holds at most 16383 bytes, so a saved file is never longer than the cap.
constexpr std::size_t kCompareCap = 32768;

std::optional<std::string> ReadForCompare(std::string_view name) {
  dos::File file;
  const dos::HeldDirectory& work = WorkDirFiles();
  if (!Ok(work.OpenFile(WorkFileName(name), dos::HeldDirectory::Access::kReadNoLink, file))) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  while (bytes.size() <= kCompareCap) {
    std::size_t done = 0;
    if (!Ok(file.Read(buffer, sizeof buffer, done)) || done == 0) break;
    bytes.append(buffer, done);
  }
  file.Close();
  return bytes;
}

// A dumb terminal shows no full screen: the description goes in as it is.
bool EditorUsable() {
  if (con::HasScreen()) return true;
  host::Note("quarvo: /E needs a screen, which TERM=dumb does not give: descriptions were "
             "installed unedited");
  return false;
}

// The editor on a description file; the report says the text was edited.
void OpenEditorOn(const ShortText& path) {
  if (!EditorUsable()) return;
  fileRecord.edited = true;
  OpenEditor(path);
}

void PressEnter() {
  con::WriteLn();
  con::WriteLn();
  con::TextColor(7);
  con::Write(std::string_view("Press <enter>"));
  con::ReadLine();
}

// ZozEZIR mode: the file as the board lists it. False when the file is done.
bool ShowBoardPreview(ListUpdate& update) {
  const bool keep = OldEntryPolicyOf(runOptions) == OldEntryPolicy::kKeep;
  if (FindOldEntry(update)) {
    ShowSimListing(update);
    PressEnter();
  } else if (!keep) {
    con::Write(std::string_view("No old description found..."));
    PressEnter();
  }
  if (keep || runOptions.editFirst) {
    // The line settings of the mode, not those another file left behind.
    SetModeLineSettings();
    return true;
  }
  if (runOptions.toScreen) {
    SetLineSettings(kBbbsLines);
    return true;
  }
  return false;
}

// A module description that could not be made: the old entry stays.
void ReportUnwrittenDescription(DosError e) {
  fileRecord.outcome = FileOutcome::kNotInstalled;
  con::Write(ShortText("Description not installed: could not write file_id.diz (error " +
                       std::to_string(Code(e)) + ")"));
}

// Music modules and the program's own file.
void ModuleRoute(ListUpdate& update) {
  const ShortText& name = update.name();
  DecideOldEntry(update);
  if (fileJob.useOld) return;
  const bool module = IsModuleExtension(fileJob.extension);
  // A module's line would go into the user's own file_id.diz, and that file would then
  // be installed and erased: no description, and the old entry stays.
  if (module && !passWorkDir.scratch) {
    con::Write(std::string_view("No description-material found!"));
    return;
  }
  // The old entry goes only once the new description lies in full in the WorkDir.
  if (module) {
    fileRecord.source = DescriptionSource::kModules;
    if (const DosError e = DescribeModule(name, runPaths.targetDir, fileJob.extension); !Ok(e)) {
      ReportUnwrittenDescription(e);
      return;
    }
  }
  if (fileJob.oldFound) update.Remove(update.policy().backup);
  if (runOptions.editFirst && passWorkDir.scratch && WorkFilePresent(kDizName)) {
    OpenEditorOn(WorkFile(kDizDosName));
  }
  InstallDescription(update);
}

// The user may write a description for an archive that gave none. True when a new
// file_id.diz was saved.
bool OfferNewDescription() {
  if (!EditorUsable()) return false;
  con::Write(std::string_view("Do you want to make a new FILE_ID.DIZ? (Y/n) "));
  if (!ReadYesNoAnswer(con::ReadAnswerKey)) return false;
  const std::optional<std::string> before = ReadForCompare(kDizName);
  OpenEditorOn(WorkFile(kDizName));
  const std::optional<std::string> after = ReadForCompare(kDizName);
  return after.has_value() && (!before.has_value() || *after != *before);
}

void ArchiveRoute(ListUpdate& update) {
  const ShortText& name = update.name();
  DecideOldEntry(update);
  if (fileJob.useOld) return;

  if (passWorkDir.scratch) {
    RunUnpacker(runPaths.targetDir + name, fileJob.kind);
  } else {
    // The unpackers would extract over the user's own files, which would then be taken
    // as material and erased: the unpacker is not started.
    fileJob.unpackerRan = false;
    fileJob.dizExtracted = false;
    fileJob.modulesExtracted = false;
  }

  if (runOptions.editFirst && passWorkDir.scratch) {
    if (WorkFilePresent(kDizName)) {
      OpenEditorOn(WorkFile(kDizDosName));
    } else if (WorkFilePresent(kSdiName)) {
      OpenEditorOn(WorkFile(kSdiDosName));
    }
  }

  // A call counts only when its members lie in the WorkDir: an exit code of 0 alone
  // is no description.
  const bool ran = fileJob.unpackerRan;
  const bool dizMaterial = ran && fileJob.dizExtracted && DescriptionMaterialPresent();
  const bool moduleMaterial = ran && fileJob.modulesExtracted && ModuleFilesPresent();

  // The old entry goes only when something new replaces it, and only once that new
  // description lies in full in the WorkDir.
  bool installed = false;
  if (dizMaterial) {
    if (fileJob.oldFound) update.Remove(update.policy().backup);
    InstallDescription(update);
    installed = true;
  } else if (moduleMaterial) {
    fileRecord.source = DescriptionSource::kModules;
    if (const DosError e = DescribeArchiveModules(); !Ok(e)) {
      ReportUnwrittenDescription(e);
      return;
    }
    if (fileJob.oldFound) update.Remove(update.policy().backup);
    if (runOptions.editFirst && WorkFilePresent(kDizName)) {
      OpenEditorOn(WorkFile(kDizName));
    }
    InstallDescription(update);
    installed = true;
  } else if (ran && runOptions.editFirst) {
    if (OfferNewDescription()) {
      fileRecord.source = DescriptionSource::kEditor;
      if (fileJob.oldFound) update.Remove(update.policy().backup);
      InstallDescription(update);
      installed = true;
    }
  }

  if (!ran) {
    // No unpacker, no description: the error is the run's, not the archive's.
    fileRecord.outcome = FileOutcome::kNotInstalled;
    con::Write(std::string_view("Could not execute unpacker..."));
  } else if (installed && !fileJob.installFailed) {
    con::Write(std::string_view("Description successfully installed!"));
  }
  if (!installed) {
    if (ran) fileRecord.outcome = FileOutcome::kNoMaterial;
    con::Write(std::string_view("No description-material found!"));
  }
}

// The extension recognition goes by: a long name's is what follows its last dot, whole
// ("song.mod2" is no module).
ShortText ExtensionOf(const ShortText& name) {
  if (fileJob.longName) return LowerCase(ShortText(dosnames::LongExtension(name.view())));
  ShortText ext = ExtPart(name);
  if (!ext.empty()) ext = LowerCase(ext);
  return ext;
}

// A long name as the host spells it (its UTF-8 name, say), when that is not how the
// pass listed it; empty otherwise. A UTF-8 list names the file so.
ShortText HostSpelling(const ShortText& spelled) {
  if (!fileJob.longName) return {};
  const std::optional<std::string> host = dos::HostPath(runPaths.targetDir + spelled);
  if (!host) return {};
  const std::string base = host->substr(host->find_last_of('/') + 1);
  if (base == spelled.view() || base.size() > ShortText::kMaxLength) return {};
  return ShortText(base);
}

// The file's route by its kind; an update it does not end with an installation is
// abandoned by the caller.
void RouteFile(ListUpdate& update, const ShortText& spelled) {
  // Line settings.
  if (runOptions.simMode) {
    if (!ShowBoardPreview(update)) {
      fileRecord.outcome = FileOutcome::kPreviewed;
      return;
    }
  } else {
    SetModeLineSettings();
  }

  fileJob.extension = ExtensionOf(spelled);
  fileJob.kind = runOptions.byExtension ? KindFromExtension(fileJob.extension)
                                        : RecogniseFile(runPaths.targetDir + spelled);

  EraseLeftoverMaterial();

  if (IsArchiveKind(fileJob.kind)) {
    ArchiveRoute(update);
  } else if (IsModuleExtension(fileJob.extension) || spelled == "quarvo.exe") {
    ModuleRoute(update);
  } else {
    fileRecord.outcome = FileOutcome::kNotSupported;
    con::Write(
        std::string_view("Quarvo v" QUARVO_VERSION " does not currently support this filetype"));
  }
}

}  // namespace

void ProcessFile(const ShortText& name, desclist::ListBatch* batch) {
  // A long name keeps its spelling in every path it is part of; the list folds it.
  const ShortText spelled = fileJob.longName ? name : LowerCase(name);
  fileJob.installFailed = false;
  fileJob.hostName = HostSpelling(spelled);
  NoteHostSpelling(LowerCase(spelled), fileJob.hostName);

  const bool missing = !FileExists(runPaths.targetDir + spelled);
  if (missing) {
    con::Write(std::string_view("Could not find the file "));
    con::WriteLiteral(fileJob.fileName);
    con::WriteLn();
  }

  // Every read and write of the list for this file goes through its update, under the
  // policy the run's options decide. An installation puts what it holds in place; a
  // route that ends without one (an old entry kept, no material, a file of no kind we
  // describe) leaves the list as it is.
  ListUpdate update(runPaths.targetDir, spelled, RunListPolicy(), batch);
  RouteFile(update, spelled);
  update.Abandon();
  // A file gone before its turn is not found, whatever its route said of it then.
  if (missing && fileRecord.outcome != FileOutcome::kDescribed) {
    fileRecord.outcome = FileOutcome::kNotFound;
  }
}
