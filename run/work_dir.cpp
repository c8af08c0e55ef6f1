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
#include "recognise/material.h"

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
  NoteWorkDirCannotBeMade(path);
  con::Exit(1);
}

// Whether a plain file named as material stands in the directory.
bool HoldsMaterial(const dos::HeldDirectory& directory) {
  for (const std::string& name : directory.ShortNames()) {
    if (directory.Info(name).type == dos::EntryType::kFile && IsMaterialName(ShortText(name))) return true;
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

namespace {

// The WorkDir is one of the user's own directories: nothing is extracted into it or
// erased from it, so it is used as it is, without a claim and without siblings.
void TakeUsersOwnWorkDir(const ShortText& named, const ShortText& dir) {
  PassWorkDir& work = passWorkDir;
  work = PassWorkDir{};
  work.path = named;
  if (!runOptions.workDirExisted) {
    if (!Ok(dos::MakeDirectory(WithoutTrailingBackslash(named)))) CannotMake(named);
    work.made = true;
  }
  work.scratch = MayEmptyWorkDir(named, runPaths.startDir, dir);
  (void)work.directory.Open(named);
}

enum class Candidate { kTaken, kHeld, kPassedOver };

// Tries sibling n (0: the WorkDir itself) of the WorkDir `path` names: taken into
// passWorkDir when it is free and usable.
Candidate TryWorkDir(int n, const ShortText& path, const ShortText& dir) {
  using Outcome = dos::DirectoryClaim::Outcome;
  dos::DirectoryClaim claim = dos::DirectoryClaim::Take(WithoutTrailingBackslash(path));
  switch (claim.outcome()) {
    case Outcome::kHeld:
      return Candidate::kHeld;
    case Outcome::kLink:
      NoteWorkDirNotUsed(path, WorkDirRefusal::kLink);
      return Candidate::kPassedOver;
    case Outcome::kNotOwned:
      NoteWorkDirNotUsed(path, WorkDirRefusal::kNotOwned);
      return Candidate::kPassedOver;
    case Outcome::kOpenToOthers:
      NoteWorkDirNotUsed(path, WorkDirRefusal::kOpenToOthers);
      return Candidate::kPassedOver;
    case Outcome::kNotDirectory:
      if (n == 0) CannotMake(path);
      return Candidate::kPassedOver;
    case Outcome::kFailed:
      CannotMake(path);
    case Outcome::kExisting:
      // One that appeared during the run and that nobody holds is left over from a pass
      // that could not remove it: the run would have had to make it.
      if (!ExistedAtStart(n)) CannotMake(path);
      break;
    case Outcome::kMade:
    case Outcome::kNone:
      break;
  }
  const bool made = claim.outcome() == Outcome::kMade;
  if (n > 0 && !MayEmptyWorkDir(path, runPaths.startDir, dir)) {
    if (made) (void)claim.RemoveAndRelease();
    return Candidate::kPassedOver;
  }
  // Its files are named relative to the directory the claim found from here on.
  dos::HeldDirectory directory;
  if (!Ok(claim.Hold(directory))) {
    if (made) (void)claim.RemoveAndRelease();
    CannotMake(path);
  }
  // A directory that a run of ours made has the mark; one without it is the user's,
  // and what it holds is the user's too.
  bool marked = false;
  if (!made && !claim.Marked()) {
    if (HoldsMaterial(directory)) {
      NoteWorkDirNotUsed(path, WorkDirRefusal::kNotOurs);
      return Candidate::kPassedOver;
    }
    // Marked while the pass uses it, so that a killed pass leaves it ours.
    if (!Ok(claim.Mark())) CannotMake(path);
    marked = true;
  }
  passWorkDir = PassWorkDir{path, true, made, marked, std::move(claim), std::move(directory)};
  runPaths.workDir = path;
  return Candidate::kTaken;
}

}  // namespace

void TakeWorkDir(const ShortText& dir) {
  const ShortText named = runPaths.workDir;
  if (!MayEmptyWorkDir(named, runPaths.startDir, dir)) return TakeUsersOwnWorkDir(named, dir);

  bool told = false;
  for (;;) {
    bool anyHeld = false;
    for (int n = 0; n <= kWorkDirSiblings; ++n) {
      const ShortText path = n == 0 ? named : WorkDirSibling(named, n);
      if (path.empty()) continue;
      const Candidate candidate = TryWorkDir(n, path, dir);
      if (candidate == Candidate::kTaken) return;
      anyHeld = anyHeld || candidate == Candidate::kHeld;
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

bool LetWorkDirGo() {
  PassWorkDir& work = passWorkDir;
  work.directory = dos::HeldDirectory();
  bool removed = true;
  if (work.made) {
    removed = work.claim.Holds() ? Ok(work.claim.RemoveAndRelease())
                                 : Ok(dos::RemoveDirectory(WithoutTrailingBackslash(work.path)));
  }
  // An existing WorkDir is left as it was found, without the mark it carried for the pass.
  if (work.marked) work.claim.Unmark();
  work = PassWorkDir{};
  return removed;
}
