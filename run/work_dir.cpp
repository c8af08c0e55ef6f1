// The pass's WorkDir: claimed against other runs for as long as the pass uses it, so two
// runs never extract into, install from or empty one directory.
#include "run/work_dir.h"

#include <cstdio>
#include <string_view>

#include "env/console.h"
#include "env/dos_paths.h"
#include "job/run_options.h"
#include "job/work_dir_files.h"
#include "recognise/module_formats.h"
#include "recognise/paths.h"
#include "run/directory_pass.h"
#include "run/hints.h"

using namespace std::string_view_literals;

namespace {

// How long a run whose ten WorkDirs are all held sleeps before it looks again.
constexpr int kHeldWaitMs = 200;

ShortText WithoutTrailingBackslash(ShortText path) {
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

[[noreturn]] void CannotMake(const ShortText& path) {
  con::Write("Unable to create temp-dir "sv);
  con::WriteLiteral(path);
  con::WriteLn(" ! Halting..");
  con::Exit(1);
}

// Whether a plain file named as material stands in the directory.
bool HoldsMaterial(const dos::HeldDirectory& directory) {
  for (const std::string& name : directory.ShortNames()) {
    if (directory.Info(name).type == dos::EntryType::kFile && IsWorkDirMaterial(ShortText(name))) return true;
  }
  return false;
}

bool ExistedAtStart(int n) {
  if (n == 0) return runOptions.workDirExisted;
  return ((runOptions.workDirSiblingsExisted >> n) & 1) != 0;
}

}  // namespace

ShortText WorkDirSibling(const ShortText& workDir, int n) {
  const ShortText bare = WithoutTrailingBackslash(workDir);
  if (n < 1 || n > kWorkDirSiblings || bare.empty()) return {};
  const char last = static_cast<char>(bare.back());
  const char digit = static_cast<char>('0' + n);
  if (last == '\\' || last == ':' || last == digit) return {};
  ShortText sibling = bare;
  sibling.pop_back();
  sibling += digit;
  return sibling + "\\";
}

bool IsWorkDirMaterial(const ShortText& name) {
  const ShortText lower = LowerCase(name);
  return lower == "file_id.diz" || lower == "desc.sdi" ||
         FindModuleFormat(LowerCase(ExtPart(name))) != nullptr;
}

PassWorkDir TakeWorkDir(const ShortText& dir) {
  using Outcome = dos::DirectoryClaim::Outcome;
  const ShortText named = runPaths.workDir;
  PassWorkDir work;
  work.path = named;

  // Nothing is extracted into or erased from a WorkDir that is one of the user's own
  // directories, so such a one is used as it is, without a claim and without siblings.
  if (!MayEmptyWorkDir(named, runPaths.startDir, dir)) {
    if (!runOptions.workDirExisted) {
      if (!Ok(dos::MakeDirectory(WithoutTrailingBackslash(named)))) CannotMake(named);
      work.made = true;
    }
    runPaths.workDirIsScratch = MayEmptyWorkDir(named, runPaths.startDir, dir);
    runPaths.workDirMadeByRun = work.made;
    heldWorkDir.path = named;
    (void)heldWorkDir.directory.Open(named);
    return work;
  }

  bool told = false;
  for (;;) {
    bool anyHeld = false;
    for (int n = 0; n <= kWorkDirSiblings; ++n) {
      const ShortText path = n == 0 ? named : WorkDirSibling(named, n);
      if (path.empty()) continue;
      dos::DirectoryClaim claim = dos::DirectoryClaim::Take(WithoutTrailingBackslash(path));
      switch (claim.outcome()) {
        case Outcome::kHeld:
          anyHeld = true;
          continue;
        case Outcome::kLink:
          NoteWorkDirNotUsed(path, WorkDirRefusal::kLink);
          continue;
        case Outcome::kNotOwned:
          NoteWorkDirNotUsed(path, WorkDirRefusal::kNotOwned);
          continue;
        case Outcome::kOpenToOthers:
          NoteWorkDirNotUsed(path, WorkDirRefusal::kOpenToOthers);
          continue;
        case Outcome::kNotDirectory:
          if (n == 0) CannotMake(path);
          continue;
        case Outcome::kFailed:
          CannotMake(path);
        case Outcome::kExisting:
          // One that appeared during the run and that nobody holds is left over from
          // a pass that could not remove it: the run would have had to make it.
          if (!ExistedAtStart(n)) CannotMake(path);
          break;
        case Outcome::kMade:
        case Outcome::kNone:
          break;
      }
      const bool made = claim.outcome() == Outcome::kMade;
      if (n > 0 && !MayEmptyWorkDir(path, runPaths.startDir, dir)) {
        if (made) (void)claim.RemoveAndRelease();
        continue;
      }
      // Its files are named relative to the directory the claim found from here on.
      heldWorkDir.path = path;
      if (!Ok(claim.Hold(heldWorkDir.directory))) {
        if (made) (void)claim.RemoveAndRelease();
        CannotMake(path);
      }
      // A directory that a run of ours made has the mark; one without it is the user's,
      // and what it holds is the user's too.
      bool marked = false;
      if (!made && !claim.Marked()) {
        if (HoldsMaterial(heldWorkDir.directory)) {
          heldWorkDir = HeldWorkDir{};
          claim.Release();
          NoteWorkDirNotUsed(path, WorkDirRefusal::kNotOurs);
          continue;
        }
        // Marked while the pass uses it, so that a killed pass leaves it ours.
        if (!Ok(claim.Mark())) CannotMake(path);
        marked = true;
      }
      work.path = path;
      work.made = made;
      work.marked = marked;
      work.claim = std::move(claim);
      runPaths.workDir = path;
      runPaths.workDirIsScratch = true;
      runPaths.workDirMadeByRun = made;
      return work;
    }
    if (!anyHeld) CannotMake(named);
    if (!told) {
      std::fprintf(stderr, "quarvo: waiting for a work directory: %s and its siblings are in use\n",
                   named.str().c_str());
      std::fflush(stderr);
      told = true;
    }
    dos::WaitForReleasedClaims(kHeldWaitMs);
    con::Write(std::string_view());  // a break during the wait ends the run here
  }
}
