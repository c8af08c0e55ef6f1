// The description list DESCRIPT.ION: old-entry lookup, installation, removal, preview.
// Each works on the list update of the file being processed (list_update.h).
#pragma once

#include "desclist/list_update.h"
#include "env/short_text.h"

// The list policy the run's options decide (/O, /MB, /WAIT:), for each file's update.
ListPolicy RunListPolicy();

// A long name's spelling on the host (its UTF-8 name), for the file whose key (lower
// case, as the pass matches it) is `key`: a UTF-8 list's entry may name it so.
void NoteHostSpelling(const ShortText& key, const ShortText& hostName);

// Matching rule and lookup: sets fileJob.keptCodes and fileJob.uploader in every case.
bool FindOldEntry(ListUpdate& update);

// Adds the entry made from the WorkDir's material to the update's list and commits the
// update. Sets fileJob.dizPresent/sdiPresent; sets fileJob.installFailed when the entry
// could not be written in full (the failure is reported on the file's line).
void InstallDescription(ListUpdate& update);

// The BBBS file-list preview of the update's file.
void ShowSimListing(ListUpdate& update);
