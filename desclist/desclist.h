// The description list DESCRIPT.ION: old-entry lookup, installation, removal, preview.
#pragma once

#include "env/short_text.h"

// Matching rule and lookup: sets fileJob.keptCodes and fileJob.uploader in every case.
bool FindOldEntry(const ShortText& name, const ShortText& dir);

// Appends the entry made from the WorkDir's material to runPaths.descListPath.
// Sets fileJob.dizPresent/sdiPresent; sets fileJob.installFailed when the entry could
// not be written in full (the failure is reported on the file's line).
void InstallDescription();

enum class RemovalMode { kBackup, kNoBackup };  // "back" and "noback"
void RemoveOldEntry(const ShortText& name, RemovalMode mode, const ShortText& dir);

// The BBBS file-list preview of one file.
void ShowSimListing(const ShortText& name, const ShortText& dir);
