// The steps that change a list under its lock, shared by one file's update and a
// pass's batch: the end of the list as an append finds it, the journaled write over
// it, the copy of the list into a scratch list without some lines, the entries after
// such a copy, and the backup.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "desclist/append_journal.h"
#include "desclist/entry_reader.h"
#include "desclist/list_text.h"
#include "desclist/locked_list.h"
#include "desclist/scratch_list.h"
#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/held_directory.h"

namespace desclist {

// Writes entries after the list text whose last byte is `lastByte` (-1: none).
using EntriesWriter = std::function<DosError(OutBuffer& out, int lastByte)>;

// The end of the list as an append finds it: where its text ends, its last bytes, and
// where the entry goes.
struct ListEnd {
  std::uint32_t size = 0;       // the file's bytes
  std::uint32_t text = 0;       // its text's, without the closing marks
  std::uint32_t tailStart = 0;  // where `tail` begins
  std::string tail;             // the text's last bytes (kTailKept of them at most)
  EntryPlace place;
};
DosError ReadListEnd(dos::File& list, ListEnd& end);

// Whether bytes `added` over the end `end` may go in place under a journal: no mark to
// take out of the middle, a journal's name of ours free, and no more bytes than a
// journal of ours holds.
bool MayAppendInPlace(const ListEnd& end, const LockedList& step, std::size_t added);

// The journal of an append of `entries` over the end `end` of the list `info`; it names
// the first entry by its name field as written (in a UTF-8 list, the host's spelling).
DosError JournalOf(dos::File& list, const ListEnd& end, const dos::EntryInfo& info, std::string entries,
                   AppendJournal& journal);

// Writes the journal's bytes over the list's end: the journal is on the disk before the
// list changes, and goes once the entries are (a journal that a crash brings back
// finds them complete and keeps them); on a failure the list gets its bytes back.
DosError WriteUnderJournal(const dos::HeldDirectory& dir, dos::File& list, const AppendJournal& journal,
                           std::uint32_t size, std::uint32_t permissions);

// The list's text without `cut`, and then the entries, into `out`.
DosError CopyAroundCut(const dos::HeldDirectory& dir, const LockedList& step, ScratchList& out, const MarkCut& cut,
                       std::uint32_t textLength, int lastByte, const EntriesWriter& write);

// Copies the list into `out` through `copy` (which drops the lines to go); `length` and
// `tail` are the copy's size and last bytes. The copy reaches the host, so that a full
// disk shows as a failed removal.
using LinesCopier = std::function<void(ListReader& reader, OutBuffer& out)>;
DosError CopyListWithout(const dos::HeldDirectory& dir, const LockedList& step, ScratchList& out,
                         const LinesCopier& copy, std::uint64_t& length, std::string& tail);

// Writes the entries after the copy of `length` bytes ending in `tail`: the end-of-file
// mark goes out of the text first (the removal itself copies lines as they are).
DosError PlaceAfterCopy(ScratchList& out, std::uint64_t length, std::string& tail, const EntriesWriter& write);

// Makes the current list descript.bak (`backup`, its name in the directory) as a second
// name (a copy where the host has no hard links).
DosError MakeBackup(const dos::HeldDirectory& dir, LockedList& step, const std::string& backup);

}  // namespace desclist
