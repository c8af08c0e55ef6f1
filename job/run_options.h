// RunOptions and the run-wide paths: filled once at start-up (paths per pass), read by all.
#pragma once

#include <cstdint>

#include "env/short_text.h"

struct RunOptions {
  bool overwrite = true;
  bool keepOld = true;
  bool makeBackup = false;
  bool bbbsMode = true;
  bool fourDosMode = false;
  bool simMode = false;
  bool toScreen = false;
  bool editFirst = false;
  bool recurse = false;
  bool modulesInArchives = true;
  bool addUploader = false;
  bool dizInArchives = true;
  bool cleanUp = true;
  bool byExtension = false;
  bool hostNames = false;  // /NAMES:HOST: entries name the file in its host spelling
  bool longNames = false;  // /LFN: the passes list long host names too
  // /WAIT:seconds: how long a file waits for another run's lock on its list (0: not
  // at all); past it the file's description is not installed.
  int lockWaitSeconds = 60;
  ShortText reportPath;    // /REPORT:file: the JSON Lines report (empty: none)
  bool haveFileArg = false;
  ShortText fileArg;
  bool workDirExisted = false;
  // Bit n: sibling n of WorkDir (1 to 9, see run/work_dir.h) was a directory at start-up.
  std::uint16_t workDirSiblingsExisted = 0;
};

// What happens to a file's old entry, from the two switches /O sets.
enum class OldEntryPolicy { kKeep, kReplace, kAsk };

// Keeping wins: with both keepOld and overwrite set (the default) the old entry stays.
inline OldEntryPolicy OldEntryPolicyOf(const RunOptions& options) {
  if (options.keepOld) return OldEntryPolicy::kKeep;
  if (options.overwrite) return OldEntryPolicy::kReplace;
  return OldEntryPolicy::kAsk;
}

struct RunPaths {
  ShortText startDir;      // current directory at start, as DOS reports it
  ShortText workDir;       // canonical, ends with "\"; during a pass, the one it uses
  ShortText fileMask;      // name pattern of each pass
  ShortText targetDir;     // directory being processed, ends with "\" or is a bare drive
  ShortText descListPath;  // targetDir + "descript.ion"
};

inline RunOptions runOptions;
inline RunPaths runPaths;
