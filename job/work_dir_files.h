// The WorkDir's files, named one at a time relative to the WorkDir held open, so that
// a WorkDir renamed or replaced while the pass runs is never the one worked in, and a
// link among its names is never followed: it is no file of ours.
#pragma once

#include <string>
#include <string_view>

#include "env/dir_claim.h"
#include "env/held_directory.h"
#include "job/run_options.h"

// The WorkDir a directory pass uses, all of it in one record, set by the pass for as
// long as it uses it (run/work_dir.h) and cleared at its end.
struct PassWorkDir {
  ShortText path;        // the WorkDir in use, with its trailing backslash
  bool scratch = false;  // none of the user's own directories: unpackers extract into it,
                         // and material (or, in one the run made, anything) is erased from it
  bool made = false;     // the run made it for this pass: it goes at the end of the pass
  bool marked = false;   // an existing one that carries the claim's mark for this pass
  dos::DirectoryClaim claim;     // holds it against other runs (nothing for the user's own)
  dos::HeldDirectory directory;  // what its files are named relative to
};

inline PassWorkDir passWorkDir;

// The directory the pass holds. A caller outside a pass (a test, a tool that works on
// one file) gets the directory runPaths.workDir names, held at the first use until
// passWorkDir is cleared.
inline const dos::HeldDirectory& WorkDirFiles() {
  if (!passWorkDir.directory.IsOpen()) {
    passWorkDir.path = runPaths.workDir;
    (void)passWorkDir.directory.Open(runPaths.workDir);
  }
  return passWorkDir.directory;
}

// The host name under which a DOS name (one component) stands in the WorkDir, by the
// folded rule (the upper-case spelling, what the unpackers write, is asked for first);
// the spelling given for a file still to be made. Asked of the held directory alone:
// its listing is read through the handle, never through the WorkDir's path.
inline std::string WorkFileName(std::string_view name) { return WorkDirFiles().Find(name); }

// A plain file stands in the WorkDir under the name; a link, whatever it points to, is
// taken for no file at all.
inline bool WorkFilePresent(std::string_view name) {
  return WorkDirFiles().Info(WorkFileName(name)).type == dos::EntryType::kFile;
}

// Erases a plain file of the WorkDir by its host name. A read-only one stays, as DOS
// keeps it (kAccessDenied); a link, or anything else that is no plain file, is none of
// ours and stays too (kFileNotFound), whatever it points to.
inline DosError EraseWorkFile(const std::string& name) {
  const dos::HeldDirectory& work = WorkDirFiles();
  const dos::EntryInfo info = work.Info(name);
  if (info.type != dos::EntryType::kFile) return DosError::kFileNotFound;
  if (info.readOnly) return DosError::kAccessDenied;
  return work.Erase(name);
}
