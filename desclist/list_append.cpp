// The routes that add an entry at the end of the list without taking an old one out.
// An append that needs no more than a cut at the list's end writes in place, under a
// journal beside the list; on a failed or short write the list gets its bytes back at
// once, after a kill at the next lock. A mark that must go from the middle of the list,
// a journal's name taken by a file not ours, or more bytes than a journal of ours holds
// take a new list, which replaces the list in one step; the first entry of a directory
// is a list of its own.
#include <algorithm>
#include <string>

#include "desclist/list_failure.h"
#include "desclist/list_routes.h"
#include "desclist/list_update.h"
#include "env/dos_attributes.h"

using namespace desclist;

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
  if (!MayAppendInPlace(end, step, entry.size())) {
    list.Close();
    return AppendByReplacement(step, write, codes, end.place.cut, end.text, end.place.lastByte);
  }
  AppendJournal journal;
  e = JournalOf(list, end, step.list(), std::move(entry), journal);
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
  ScratchList out(held_, step, step.list().permissions);
  const auto entry = [&](OutBuffer& to, int last) { return write(to, last, codes); };
  DosError e = CopyAroundCut(held_, step, out, cut, textLength, lastByte, entry);
  if (Ok(e)) e = out.Keep(step.listName(), ScratchList::Put::kReplace, dos::kAttrHidden);
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  return Outcome::kInstalled;
}
