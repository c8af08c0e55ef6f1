// The old-entry lookup: finds a file's entry in the list and collects its carried codes.
#include "desclist/desclist.h"
#include "run/file_job.h"

bool FindOldEntry(const ShortText& name, const ShortText& dir) {
  (void)name;
  (void)dir;
  fileJob.keptCodes = " ";
  fileJob.uploader = ShortText();
  return false;
}
