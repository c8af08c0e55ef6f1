// The list policy of the run: what its options say a file's list update does.
#include "desclist/desclist.h"
#include "job/run_options.h"

ListPolicy RunListPolicy() {
  ListPolicy policy;
  policy.replaceNewEntries = OldEntryPolicyOf(runOptions) == OldEntryPolicy::kReplace;
  policy.backup = runOptions.makeBackup ? RemovalMode::kBackup : RemovalMode::kNoBackup;
  policy.lockWaitSeconds = runOptions.lockWaitSeconds;
  return policy;
}
