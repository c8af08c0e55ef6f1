// Run control: start-up, directory passes, and the per-file pipeline.
#pragma once

#include "env/short_text.h"

class ListUpdate;

// Program entry after the console is bound; returns only through con::Exit.
[[noreturn]] void QuarvoMain(int argc, char** argv);

void ShowUsage();
[[noreturn]] void EndOfRun();

void ProcessDirectory(const ShortText& dir);
void ProcessTree(const ShortText& dir);
void CleanWorkDir();

void ProcessFile(const ShortText& name);
// The old-description policy for the update's file: sets fileJob.oldFound and useOld.
void DecideOldEntry(ListUpdate& update);

inline long filesSeen = 0;
