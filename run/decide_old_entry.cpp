// The old-description policy for one file: keep, replace, or ask.
#include "desclist/desclist.h"
#include "env/console.h"
#include "env/yes_no.h"
#include "job/file_job.h"
#include "job/file_outcome.h"
#include "run/run.h"
#include "job/run_options.h"

// Leaves its answer in fileJob: both routes return at once on useOld, and otherwise remove the old
// entry later only if oldFound.
void DecideOldEntry(ListUpdate& update) {
  fileJob.oldFound = FindOldEntry(update);
  // Reset here because fileJob is shared and still holds the previous file's answer.
  fileJob.useOld = false;

  const OldEntryPolicy policy = OldEntryPolicyOf(runOptions);
  if (fileJob.oldFound && policy == OldEntryPolicy::kAsk) {
    ShowSimListing(update);
    con::WriteLn();
    con::TextColor(7);
    con::WriteLn();
    con::Write(std::string_view("Use old description? (Y/n) "));
    fileJob.useOld = ReadYesNoAnswer(con::ReadAnswerKey);
  }

  // Without an old entry, kKeep leaves useOld false and the route goes on.
  if (fileJob.oldFound && policy == OldEntryPolicy::kKeep) fileJob.useOld = true;

  if (fileJob.useOld) fileRecord.outcome = FileOutcome::kKept;
  if (fileJob.useOld && !runOptions.simMode) con::Write(std::string_view("Old description used"));
}
