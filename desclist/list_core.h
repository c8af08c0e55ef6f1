// The stream cores of the lookup, the removal and the preview (so that tests and fuzz
// targets can drive them from memory), and the list replacement that a removal
// prepares and the installation completes.
#pragma once

#include <cstdint>

#include "desclist/desclist.h"
#include "desclist/entry_reader.h"
#include "env/short_text.h"

namespace desclist {

// Finds the first entry of `name` (lower case) and collects its codes. keptCodes and
// uploader are added to, not reset.
bool LookupEntry(ListReader& reader, const ShortText& name, ShortText& keptCodes,
                 ShortText& uploader);

// Copies the list's text to `out` without the lines of `name`; gives how many lines
// were dropped. Errors: reader.error() and out.error().
std::uint64_t CopyWithoutEntries(ListReader& reader, const ShortText& name, OutBuffer& out);

// Writes the description of `name`'s entry from the cursor on (the preview's steps 6
// and 7); `firstRow` is the entry's first screen row, moved up as the screen scrolls.
void ShowEntryText(ListReader& reader, const ShortText& name, int& firstRow);

// ---- The list replacement ----------------------------------------------------------
//
// A removal builds the new list in newdes.ion and keeps it open; the installation of
// the same file appends the new entry to it and puts it in place with one atomic
// rename, so that descript.ion always holds either the old entry or the new one.

// True when a removal for `name` (lower case) in the list at `listPath` has built
// newdes.ion and waits for its entry.
bool ReplacementPending(const ShortText& listPath, const ShortText& name);
// True when the removal for `name` in the list at `listPath` failed (the list was
// left as it was).
bool ReplacementFailed(const ShortText& listPath, const ShortText& name);

// The open newdes.ion of the pending replacement, and the last byte written to it
// (-1 when none).
dos::File& PendingFile();
int PendingLastByte();

// Starts a replacement record: built (file open) or failed.
void SetPendingBuilt(const ShortText& dir, const ShortText& name, RemovalMode mode, dos::File file,
                     int lastByte);
void SetPendingFailed(const ShortText& dir, const ShortText& name);

// Syncs and closes the pending newdes.ion and puts it in place: the older backup
// erased, under RemovalMode::kBackup descript.bak made a second name of the current
// list, then one atomic rename. hidden: the new list is made hidden before it takes
// the list's name. On an error newdes.ion is gone and descript.ion is as it was.
DosError CommitPending(bool hidden);
// Drops the pending replacement: closes and erases newdes.ion.
void AbandonPending();
// Forgets a failed record.
void ClearPending();

// The file's line messages of a list that could not be written.
void ReportInstallFailure(DosError error);
void ReportRemovalFailure(DosError error);

// The file names in a directory.
inline ShortText ListPath(const ShortText& dir) { return dir + "descript.ion"; }
inline ShortText ScratchPath(const ShortText& dir) { return dir + "newdes.ion"; }
inline ShortText BackupPath(const ShortText& dir) { return dir + "descript.bak"; }

}  // namespace desclist
