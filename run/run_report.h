// What the run did, file by file, for the ones who script it: the count of each
// outcome (the summary line on standard error), the exit code that tells a run with a
// failed installation from a good one, and the /REPORT: file, one JSON object a line.
#pragma once

#include <string>
#include <vector>

#include "env/short_text.h"
#include "job/file_outcome.h"

// The exit code of a run that ended normally: 75 ("try again later", EX_TEMPFAIL of
// sysexits.h) when a file's description could not be installed because of an error,
// 0 otherwise.
inline constexpr int kExitNotInstalled = 75;
int RunExitCode();

// Makes the report file afresh (a DOS path; an existing file is emptied, a link is
// never written through). A file that cannot be made ends the run with a run-time
// error, before any file is processed.
void OpenRunReport(const ShortText& dosPath);

// A file's turn begins: its record starts afresh and the console keeps its line.
void BeginFileRecord();
// The file `name` of the directory `dir` is done: its outcome is taken from the record
// and from its line (any "Description not installed: " on it counts), counted, and
// written to the report. With `held` its entry waits in the pass's batch: it is counted
// and written once the batch is committed (SettleHeldRecords).
void EndFileRecord(const ShortText& dir, const ShortText& name, bool held = false);
// The batch was committed: each file held for it gets its final outcome, from the line
// the commit gave it (`lines`: the file's name and the line), or as described.
struct LateLine {
  ShortText name;
  std::string line;
};
void SettleHeldRecords(const std::vector<LateLine>& lines);
// A file too small to be looked at.
void RecordTooSmall(const ShortText& dir, const ShortText& name);

// The summary for standard error, "quarvo: 3 files: 2 described, 1 not installed";
// empty when no file was counted.
std::string SummaryLine();

// Pure pieces, for the tests: the words for a count of one outcome, the outcome's name
// in the report, and the explanation of a DOS error code ("permission denied").
std::string OutcomeCount(FileOutcome outcome, long count);
const char* OutcomeName(FileOutcome outcome);
const char* DosErrorWords(int code);
