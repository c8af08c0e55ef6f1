// The list policy of the run: what its options say a file's list update does.
#include "desclist/desclist.h"
#include "job/run_options.h"

ListPolicy RunListPolicy() {
  ListPolicy policy;
  policy.replaceNewEntries = OldEntryPolicyOf(runOptions) == OldEntryPolicy::kReplace;
  policy.backup = runOptions.makeBackup ? RemovalMode::kBackup : RemovalMode::kNoBackup;
  policy.lockWaitSeconds = runOptions.lockWaitSeconds;
  // A question, the editor and the previews read the list between files: there each
  // file's change goes to the list before the next file.
  policy.batch = OldEntryPolicyOf(runOptions) != OldEntryPolicy::kAsk && !runOptions.editFirst &&
                 !runOptions.toScreen && !runOptions.simMode;
  return policy;
}
