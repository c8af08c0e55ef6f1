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

// Completes a removal that no installation followed (the removal leaves the new list
// ready for the installation of the same file, which puts list and entry in place in
// one step). Every other list call does this first; call it at the end of a pass.
void FinishListUpdate();
