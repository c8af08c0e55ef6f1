// Run control: start-up, directory passes, and the per-file pipeline.
#pragma once

#include "env/short_text.h"

class ListUpdate;
namespace desclist {
class ListBatch;
}

// Program entry after the console is bound; returns only through con::Exit.
[[noreturn]] void QuarvoMain(int argc, char** argv);

void ShowUsage();
[[noreturn]] void EndOfRun();

void ProcessDirectory(const ShortText& dir);
void ProcessTree(const ShortText& dir);
void CleanWorkDir();

// With `batch`, the file's list change joins the pass's batch (desclist/list_batch.h).
void ProcessFile(const ShortText& name, desclist::ListBatch* batch = nullptr);
// The old-description policy for the update's file: sets fileJob.oldFound and useOld.
void DecideOldEntry(ListUpdate& update);

inline long filesSeen = 0;
