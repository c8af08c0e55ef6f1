// Directory passes: one directory searched for FileMask, each file handed to the
// per-file pipeline, the WorkDir made and removed around it; and the /S walk.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desclist/desclist.h"
#include "desclist/list_batch.h"
#include "dosnames/short_name.h"
#include "env/console.h"
#include "env/dos_attributes.h"
#include "env/dos_files.h"
#include "env/dos_paths.h"
#include "env/dos_search.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "job/work_dir_files.h"
#include "recognise/material.h"
#include "recognise/paths.h"
#include "run/directory_pass.h"
#include "run/hints.h"
#include "run/run.h"
#include "run/run_report.h"
#include "run/work_dir.h"

using namespace std::string_view_literals;

namespace {

// A directory path longer than this is never entered: a cut path would name another
// directory, possibly an existing one.
constexpr std::size_t kDirPathLimit = 79;
constexpr std::uint32_t kTooSmallBytes = 1000;

// Set by CleanWorkDir when an erase failed, read at the end of the pass.
bool eraseFailed = false;

ShortText WithoutTrailingBackslash(ShortText path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The canonical form of a directory without its trailing backslash, so that "C:\X\",
// "C:\X" and "c:\x\." compare alike. A root gives "C:". Empty when DOS refuses.
ShortText DirectoryKey(const ShortText& path) {
  return WithoutTrailingBackslash(CanonicalPath(path));
}

bool IsRootKey(const ShortText& key) { return key.size() == 2 && key[1] == ':'; }

bool Skipped(const ShortText& name) {
  static constexpr std::string_view kSkip[] = {kDizName, "descript.ion", "descript.bak",
                                               kSdiName, "..",           "."};
  for (std::string_view s : kSkip) {
    if (name == s) return true;
  }
  return false;
}

// The WorkDir, or one of the siblings that runs use while another holds it, spelled
// exactly as the run spells it.
bool IsWorkDirName(const ShortText& dir) {
  if (dir == runPaths.workDir) return true;
  for (int n = 1; n <= kWorkDirSiblings; ++n) {
    const ShortText sibling = WorkDirSibling(runPaths.workDir, n);
    if (!sibling.empty() && dir == sibling) return true;
  }
  return false;
}

// Commits the pass's batch; a file whose outcome the commit changed gets a line of its
// own after it, with its name as the pass showed it.
void CommitBatch(desclist::ListBatch& batch) {
  batch.Commit();
  std::vector<LateLine> lines;
  for (const desclist::LateOutcome& late : batch.TakeLate()) {
    con::WriteLn();
    con::WriteLiteral(dosnames::IsShortName(late.name.view()) ? UpperCase(late.name) : late.name);
    con::Write("  "sv);
    con::Write(ShortText(late.line));
    lines.push_back({late.name, late.line});
  }
  SettleHeldRecords(lines);
}

}  // namespace

bool MayEmptyWorkDir(const ShortText& workDir, const ShortText& startDir,
                     const ShortText& targetDir) {
  const ShortText work = DirectoryKey(workDir);
  if (work.empty() || IsRootKey(work)) return false;
  if (work == DirectoryKey(startDir)) return false;
  if (work == DirectoryKey(targetDir)) return false;
  // The text cannot see a link to one of them or a second mount; the host can.
  return !dos::SameDirectory(workDir, "C:\\") && !dos::SameDirectory(workDir, startDir) &&
         !dos::SameDirectory(workDir, targetDir);
}

void CleanWorkDir() {
  // The files of the user's own directories are never treated as scratch (the pass's
  // WorkDir was weighed by that rule when it was taken).
  if (!passWorkDir.scratch) return;
  const dos::HeldDirectory& work = WorkDirFiles();
  for (const std::string& name : work.ShortNames()) {
    // Plain files only: a link is none of ours, and what it points to stays.
    if (work.Info(name).type != dos::EntryType::kFile) continue;
    // From a WorkDir that was there before the run only what the run can have put
    // there goes: the rest is the user's.
    if ((passWorkDir.made || IsMaterialName(ShortText(name))) &&
        !Ok(EraseWorkFile(name))) {
      eraseFailed = true;
    }
  }
}

void ProcessDirectory(const ShortText& dirArg) {
  // A copy: the caller may hand over TargetDir itself, which this pass sets below.
  const ShortText dir = dirArg;
  if (dir.size() > kDirPathLimit) return;
  const RunOptions& options = runOptions;
  // The directory's host path is looked up once for the pass, not again for every
  // file's names in it.
  const dos::DirectoryAnchor anchor(dir);

  // The WorkDir is made for each pass, unless it was there before the run, and held
  // against other runs until the pass ends; runPaths.workDir names the one in use.
  const ShortText namedWorkDir = runPaths.workDir;
  TakeWorkDir(dir);

  runPaths.descListPath = dir + "descript.ion";
  // The pass's list changes go to the list in batches where nothing reads the list
  // between files.
  const ListPolicy policy = RunListPolicy();
  std::optional<desclist::ListBatch> batch;
  if (policy.batch) batch.emplace(dir, policy);
  runPaths.targetDir = dir;

  // Every ordinary file that matches, in the order the search gives them.
  dos::SearchRec rec;
  const dos::NameView view = options.longNames ? dos::NameView::kLong : dos::NameView::kShort;
  DosError e = dos::FindFirst(dir + runPaths.fileMask, dos::kAttrArchive, rec, view);
  while (Ok(e)) {
    ++filesSeen;
    if (filesSeen == 1 && !FileExists(runPaths.descListPath)) {
      con::WriteLn("DESCRIPT.ION not found. Quarvo making new..");
    }
    con::WriteLn();
    // A long name keeps the host's spelling: it is what the list shows and what opens it.
    fileJob.longName = rec.longName;
    fileJob.fileName = rec.longName ? rec.name : LowerCase(rec.name);
    if (!Skipped(fileJob.fileName)) {
      con::Write("Processing "sv);
      con::WriteLiteral(rec.name);
      con::Write("  "sv);
      if (rec.size > kTooSmallBytes) {
        BeginFileRecord();
        ProcessFile(fileJob.fileName, batch ? &*batch : nullptr);
        // An entry waiting in the batch has its outcome once the batch is committed.
        EndFileRecord(dir, fileJob.fileName, batch && batch->Holds(LowerCase(fileJob.fileName)));
      } else {
        con::Write("File too small..."sv);
        RecordTooSmall(dir, fileJob.fileName);
      }
    }
    if (batch && batch->Due()) CommitBatch(*batch);
    e = dos::FindNext(rec);
  }
  if (batch) CommitBatch(*batch);
  NoteLongNamesSkipped(dir, rec.longNamesSkipped);
  NoteNamesPassedOver(dir, rec.skipped);

  // CleanWorkDir refuses the directories it must never empty.
  eraseFailed = false;
  const ShortText& work = runPaths.workDir;
  if (!(work == runPaths.startDir) && !work.empty() && !(work == "\\") && options.cleanUp) {
    CleanWorkDir();
  }

  // A WorkDir the run made goes again.
  const bool removeFailed = !LetWorkDirGo();
  if (removeFailed || eraseFailed) {
    con::WriteLn();
    con::Write("could not remove tempdir; "sv);
    con::WriteLiteral(work);
    con::WriteLn();
  }
  runPaths.workDir = namedWorkDir;
}

void ProcessTree(const ShortText& dirArg) {
  // A copy: each pass sets TargetDir, which the caller may have handed over.
  const ShortText dir = dirArg;
  if (dir.size() > kDirPathLimit) return;

  // The walk stays in the tree and walks it once: it enters no link to a directory and
  // no directory it has entered already (a second mount of one, for one).
  static std::set<dos::DirectoryId> entered;
  static int depth = 0;
  if (depth == 0) {
    entered.clear();
    dos::DirectoryId top;
    bool link = false;
    if (dos::IdentifyDirectory(dir, top, link)) entered.insert(top);
  }

  if (!IsWorkDirName(dir)) {
    con::WriteLn();
    con::WriteLn();
    con::TextColor(15);
    con::Write("Processing dir: "sv);
    con::WriteLiteral(dir);
    con::TextColor(7);
    ProcessDirectory(dir);
  }

  // One search state per level: the recursion below starts searches of its own.
  dos::SearchRec rec;
  DosError e = dos::FindFirst(dir + "*.*", dos::kAttrDirectory, rec);
  while (Ok(e)) {
    if ((rec.attr & dos::kAttrDirectory) != 0 && !rec.name.empty() && rec.name[0] != '.') {
      const ShortText below = dir + rec.name + "\\";
      dos::DirectoryId id;
      bool link = false;
      if (dos::IdentifyDirectory(below, id, link) && !link && entered.insert(id).second) {
        ++depth;
        ProcessTree(below);
        --depth;
      }
    }
    e = dos::FindNext(rec);
  }
}
