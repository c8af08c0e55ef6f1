// The routes that add an entry at the end of the list without taking an old one out.
// An append that needs no more than a cut at the list's end writes in place, under a
// journal beside the list; on a failed or short write the list gets its bytes back at
// once, after a kill at the next lock. A mark that must go from the middle of the list,
// a journal's name taken by a file not ours, or more bytes than a journal of ours holds
// take a new list, which replaces the list in one step; the first entry of a directory
// is a list of its own.
#include <algorithm>
#include <string>

#include "desclist/append_journal.h"
#include "desclist/entry_format.h"
#include "desclist/list_failure.h"
#include "desclist/list_text.h"
#include "desclist/list_update.h"
#include "desclist/scratch_list.h"
#include "dosnames/fold.h"
#include "env/dos_attributes.h"

using namespace desclist;

namespace {

// The end of the list as an append finds it: where its text ends, its last bytes, and
// where the entry goes.
struct ListEnd {
  std::uint32_t size = 0;       // the file's bytes
  std::uint32_t text = 0;       // its text's, without the closing marks
  std::uint32_t tailStart = 0;  // where `tail` begins
  std::string tail;             // the text's last bytes (kTailKept of them at most)
  EntryPlace place;
};

DosError ReadListEnd(dos::File& list, ListEnd& end) {
  std::uint64_t textEnd = kNoTextEnd;
  DosError e = FindFileTextEnd(list, textEnd, end.size);
  end.text = textEnd < end.size ? static_cast<std::uint32_t>(textEnd) : end.size;
  end.tailStart = end.text > kTailKept ? end.text - static_cast<std::uint32_t>(kTailKept) : 0;
  if (Ok(e)) e = ReadAt(list, end.tailStart, end.text - end.tailStart, end.tail);
  if (Ok(e) && end.tail.size() != end.text - end.tailStart) e = DosError::kDiskReadError;
  if (Ok(e)) end.place = PlaceEntry(end.text, end.tail);
  return e;
}

// The journal of an append of `entry` at the list's end, as the list stands.
DosError JournalOf(dos::File& list, const ListEnd& end, std::string_view nameField, const dos::EntryInfo& info,
                   std::string entry, AppendJournal& journal) {
  journal.name = dosnames::LowerAscii(nameField);
  journal.keep = static_cast<std::uint32_t>(end.place.keep);
  const std::size_t context = std::min<std::size_t>(kJournalContext, journal.keep - end.tailStart);
  journal.before = end.tail.substr(journal.keep - end.tailStart - context, context);
  journal.identity = dos::FileIdentity(info);
  journal.added = std::move(entry);
  return ReadAt(list, journal.keep, end.size - journal.keep, journal.removed);
}

// Writes the journaled entry over the list's end: the journal is on the disk before the
// list changes, and goes once the entry is (a journal that a crash brings back finds
// the entry complete and keeps it); on a failure the list gets its bytes back.
DosError WriteUnderJournal(const dos::HeldDirectory& dir, dos::File& list, const AppendJournal& journal,
                           std::uint32_t size, std::uint32_t permissions) {
  DosError e = WriteJournal(dir, journal, permissions);
  if (!Ok(e)) return e;
  e = list.Seek(journal.keep);
  if (Ok(e) && journal.keep < size) e = list.Truncate();
  if (Ok(e)) e = list.Write(journal.added);
  if (Ok(e)) e = list.Sync();
  if (Ok(e)) e = dir.Erase(kJournalName);
  // Back to the bytes the list had.
  if (!Ok(e) && Ok(RestoreList(list, journal))) dir.Erase(kJournalName);
  return e;
}

}  // namespace

ListUpdate::Outcome ListUpdate::AppendInPlace(LockedList& step, const EntryWriter& write, const EntryCodes* codes) {
  if (step.list().type != dos::EntryType::kFile) return AppendToNewList(step, write, codes);
  const auto fail = [](DosError e) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  };
  dos::File list;
  ListEnd end;
  DosError e = held_.OpenFile(step.listName(), dos::HeldDirectory::Access::kReadWrite, list);
  if (Ok(e)) e = ReadListEnd(list, end);
  // The entry, whole, before anything changes: the journal records the bytes it writes.
  std::string entry;
  if (Ok(e)) {
    StringSink sink(entry);
    OutBuffer out(sink);
    e = write(out, end.place.lastByte, codes);
  }
  if (!Ok(e)) {
    if (list.IsOpen()) list.Close();
    return fail(e);
  }
  if ((end.place.cut.any() && end.place.cut.end < end.text) || step.journalBlocked() ||
      entry.size() > kJournalAddedLimit || end.size - end.place.keep > kJournalRemovedLimit) {
    list.Close();
    return AppendByReplacement(step, write, codes, end.place.cut, end.text, end.place.lastByte);
  }
  AppendJournal journal;
  e = JournalOf(list, end, NameFieldOf(name_.view()), step.list(), std::move(entry), journal);
  if (Ok(e)) e = WriteUnderJournal(held_, list, journal, end.size, step.list().permissions);
  const DosError closed = list.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) return fail(e);
  held_.SetAttributes(step.listName(), dos::kAttrHidden);
  return Outcome::kInstalled;
}

// The first entry of a directory: a list of its own. It is written under a name of our
// own and the list appears whole, with its entry, or not at all: a run killed while
// writing leaves a scratch file that the next lock holder erases, never a list with a
// torn entry.
ListUpdate::Outcome ListUpdate::AppendToNewList(LockedList& step, const EntryWriter& write, const EntryCodes* codes) {
  ScratchList list(held_, step, std::nullopt);
  DosError e = list.error();
  if (Ok(e)) {
    FileSink sink(list.file());
    OutBuffer out(sink);
    e = write(out, -1, codes);
  }
  // A second name never replaces a list that a tool without the lock made meanwhile.
  if (Ok(e)) e = list.Keep(step.listName(), ScratchList::Put::kLinkIfAbsent, dos::kAttrHidden);
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  return Outcome::kInstalled;
}

// The list's text without `cut` (and without its closing marks) as a new list, the
// entry after it, put in place. descript.bak is not touched: no entry was removed.
ListUpdate::Outcome ListUpdate::AppendByReplacement(LockedList& step, const EntryWriter& write,
                                                    const EntryCodes* codes, const MarkCut& cut,
                                                    std::uint32_t textLength, int lastByte) {
  dos::File list;
  DosError e = held_.OpenFile(step.listName(), dos::HeldDirectory::Access::kRead, list);
  ScratchList out(held_, step, step.list().permissions);
  if (Ok(e)) e = out.error();
  if (Ok(e)) {
    FileSink sink(out.file());
    OutBuffer buffer(sink);
    e = CopyRange(list, 0, static_cast<std::uint32_t>(cut.start), buffer);
    if (Ok(e)) e = CopyRange(list, static_cast<std::uint32_t>(cut.end), textLength, buffer);
    if (Ok(e)) e = write(buffer, lastByte, codes);
  }
  if (list.IsOpen()) list.Close();
  if (Ok(e)) e = out.Keep(step.listName(), ScratchList::Put::kReplace, dos::kAttrHidden);
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  return Outcome::kInstalled;
}
