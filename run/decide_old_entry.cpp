// The old-description policy for one file: keep, replace, or ask.
#include "desclist/desclist.h"
#include "env/console.h"
#include "job/file_job.h"
#include "run/run.h"
#include "job/run_options.h"

void DecideOldEntry(ListUpdate& update) {
  fileJob.oldFound = FindOldEntry(update);
  fileJob.useOld = false;

  // Neither keep nor replace: show the old entry and ask.
  if (fileJob.oldFound && !runOptions.overwrite && !runOptions.keepOld) {
    ShowSimListing(update);
    con::WriteLn();
    con::TextColor(7);
    con::WriteLn();
    con::Write(std::string_view("Use old description? (Y/n) "));
    const std::uint8_t key = con::ReadKey();
    // An extended key is one key too: its scan code must not answer a later question.
    if (key == 0) con::ReadKey();
    fileJob.useOld = key != 'n' && key != 'N';
  }

  // Keeping is tested last, so it wins when both keep and overwrite are set.
  if (runOptions.keepOld && fileJob.oldFound) fileJob.useOld = true;

  if (fileJob.useOld && !runOptions.simMode) con::Write(std::string_view("Old description used"));
}
