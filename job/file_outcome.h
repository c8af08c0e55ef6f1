// What became of the file being processed, for the run's summary, its report and its
// exit code. The per-file route and the installation set it; the directory pass takes
// it when the file is done.
#pragma once

#include <string>
#include <string_view>

enum class FileOutcome {
  kDescribed,     // a new entry is in the list
  kKept,          // the old entry stays (the policy, the answer, or another run's entry)
  kNoMaterial,    // nothing to describe the file with
  kNotSupported,  // a kind the program does not describe
  kTooSmall,      // 1000 bytes or less: not looked at
  kNotInstalled,  // a description was there, but an error kept it out of the list
  kPreviewed,     // ZozEZIR mode showed the file and went on without a description
  kNotFound,      // the listed file could not be found when its turn came
};

// Where the entry's text came from (kEditor: a FILE_ID.DIZ the user wrote afresh).
enum class DescriptionSource { kNone, kFileIdDiz, kDescSdi, kModules, kEditor, kSelf };

// The start of the file's line message that says its description did not reach the
// list; whatever path wrote it, the file counts as not installed.
inline constexpr std::string_view kNotInstalledMessage = "Description not installed: ";

struct FileRecord {
  FileOutcome outcome = FileOutcome::kNoMaterial;
  DescriptionSource source = DescriptionSource::kNone;
  bool edited = false;       // the editor was opened on the material
  bool reportEntry = false;  // keep a copy of the entry written (a report is made)
  std::string entry;         // the entry as installed, without its line end
  bool entryUtf8 = false;    // the entry is UTF-8 (a list that begins with a byte-order mark)
  std::string error;         // the error on the file's line, as the screen shows it
};

inline FileRecord fileRecord;
