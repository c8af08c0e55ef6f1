// The shared steps of changing a list under its lock.
#include "desclist/list_routes.h"

#include <algorithm>

#include "dosnames/fold.h"

namespace desclist {

// Holds the steps for two ways of changing a locked list. For an append in place, ReadListEnd
// finds where the text stops, MayAppendInPlace decides whether the journal can cover the change,
// JournalOf records the bytes to be replaced and WriteUnderJournal writes over them. Otherwise the
// list is copied into a scratch list, by CopyAroundCut or by CopyListWithout followed by
// PlaceAfterCopy. Offsets into a tail are file offsets less the tail's start, so text end, tail
// and place must come from the same read.
DosError ReadListEnd(dos::File& list, ListEnd& end) {
  std::uint64_t textEnd = kNoTextEnd;
  DosError e = FindFileTextEnd(list, textEnd, end.size);
  end.text = textEnd < end.size ? static_cast<std::uint32_t>(textEnd) : end.size;
  end.tailStart = end.text > kTailKept ? end.text - static_cast<std::uint32_t>(kTailKept) : 0;
  if (Ok(e)) e = ReadAt(list, end.tailStart, end.text - end.tailStart, end.tail);
  // ReadAt returns fewer bytes without an error at the end of the file; a short tail would shift
  // each offset PlaceEntry works out from it.
  if (Ok(e) && end.tail.size() != end.text - end.tailStart) e = DosError::kDiskReadError;
  if (Ok(e)) end.place = PlaceEntry(end.text, end.tail);
  return e;
}

// A cut that ends before the text does would mean moving the bytes behind it, which an append
// cannot do. The removed bytes run from `keep` to the file's end, closing marks included: size 101
// and keep 99 make 2.
bool MayAppendInPlace(const ListEnd& end, const LockedList& step, std::size_t added) {
  return !(end.place.cut.any() && end.place.cut.end < end.text) && !step.journalBlocked() &&
         added <= kJournalAddedLimit && end.size - end.place.keep <= kJournalRemovedLimit;
}

namespace {

// The name field that `entries` begin with (after the line end written first where the
// text lacked one): a quoted one with its quotes, else up to its separator.
std::string_view FirstNameField(std::string_view entries) {
  if (entries.substr(0, 2) == "\r\n") entries.remove_prefix(2);
  if (!entries.empty() && entries[0] == '"') {
    const std::size_t close = entries.find('"', 1);
    return close == std::string_view::npos ? entries : entries.substr(0, close + 1);
  }
  const std::size_t end = entries.find_first_of(std::string_view(" \xFF\r\n", 4));
  return entries.substr(0, end);
}

}  // namespace

DosError JournalOf(dos::File& list, const ListEnd& end, const dos::EntryInfo& info, std::string entries,
                   AppendJournal& journal) {
  // The name is taken before `entries` is moved into the journal below.
  journal.name = dosnames::LowerAscii(FirstNameField(entries));
  journal.keep = static_cast<std::uint32_t>(end.place.keep);
  // The context cannot reach back past the tail: with keep 500 and tailStart 490, at most 10 bytes
  // are kept.
  const std::size_t context = std::min<std::size_t>(kJournalContext, journal.keep - end.tailStart);
  journal.before = end.tail.substr(journal.keep - end.tailStart - context, context);
  journal.identity = dos::FileIdentity(info);
  journal.added = std::move(entries);
  return ReadAt(list, journal.keep, end.size - journal.keep, journal.removed);
}

DosError WriteUnderJournal(const dos::HeldDirectory& dir, dos::File& list, const AppendJournal& journal,
                           std::uint32_t size, std::uint32_t permissions) {
  DosError e = WriteJournal(dir, journal, permissions);
  if (!Ok(e)) return e;
  e = list.Seek(journal.keep);
  if (Ok(e) && journal.keep < size) e = list.Truncate();
  if (Ok(e)) e = list.Write(journal.added);
  if (Ok(e)) e = list.Sync();
  // The journal goes only after the sync; erased earlier, a crash could leave a half-written list
  // with nothing to restore it from. A failed erase also counts as a failure and undoes the
  // append.
  if (Ok(e)) e = dir.Erase(kJournalName);
  // Back to the bytes the list had.
  if (!Ok(e) && Ok(RestoreList(list, journal))) dir.Erase(kJournalName);
  return e;
}

DosError CopyAroundCut(const dos::HeldDirectory& dir, const LockedList& step, ScratchList& out, const MarkCut& cut,
                       std::uint32_t textLength, int lastByte, const EntriesWriter& write) {
  dos::File list;
  DosError e = dir.OpenFile(step.listName(), dos::HeldDirectory::Access::kRead, list);
  if (Ok(e)) e = out.error();
  if (Ok(e)) {
    FileSink sink(out.file());
    OutBuffer buffer(sink);
    // With a text of 100 bytes and a cut from 40 to 41, bytes 0 to 40 and 41 to 100 are copied,
    // then the entries follow.
    e = CopyRange(list, 0, static_cast<std::uint32_t>(cut.start), buffer);
    if (Ok(e)) e = CopyRange(list, static_cast<std::uint32_t>(cut.end), textLength, buffer);
    if (Ok(e)) e = write(buffer, lastByte);
  }
  if (list.IsOpen()) list.Close();
  return e;
}

DosError CopyListWithout(const dos::HeldDirectory& dir, const LockedList& step, ScratchList& out,
                         const LinesCopier& copy, std::uint64_t& length, std::string& tail) {
  FileSink fileSink(out.file());
  TailSink tailSink(fileSink);
  OpenList list;
  DosError e = dir.OpenFile(step.listName(), dos::HeldDirectory::Access::kRead, list.file);
  if (Ok(e)) e = StartReading(list);
  if (!Ok(e)) return e;
  OutBuffer buffer(tailSink);
  copy(*list.reader, buffer);
  e = list.reader->error();
  // The flush comes before `length` and `tail` are taken, since the sink counts only bytes that
  // have left the buffer. A read error takes precedence over a flush error.
  DosError flushed = buffer.Flush();
  if (Ok(flushed)) flushed = out.file().Flush();
  if (Ok(e)) e = flushed;
  length = tailSink.total();
  tail = std::move(tailSink.tail());
  return e;
}

DosError PlaceAfterCopy(ScratchList& out, std::uint64_t length, std::string& tail, const EntriesWriter& write) {
  const EntryPlace place = PlaceEntry(length, tail);
  DosError e = DosError::kNone;
  if (place.cut.any()) {
    const std::uint64_t tailStart = length - tail.size();
    // With length 1000, a 10-byte tail and a cut from 995 to 996, the 4 bytes from 996 on are
    // written at 995, the file is truncated at 999, and `tail` and `length` shrink by one to
    // match.
    const std::string_view after = std::string_view(tail).substr(place.cut.end - tailStart);
    e = out.file().Seek(static_cast<std::uint32_t>(place.cut.start));
    if (Ok(e)) e = out.file().Write(after);
    if (Ok(e)) e = out.file().Truncate();
    tail.erase(place.cut.start - tailStart, place.cut.end - place.cut.start);
    length -= place.cut.end - place.cut.start;
  }
  if (!Ok(e)) return e;
  FileSink sink(out.file());
  OutBuffer buffer(sink);
  // The place is worked out again because the cut may have changed which byte the entries follow.
  return write(buffer, PlaceEntry(length, tail).lastByte);
}

namespace {

// A byte-for-byte copy of the list as the backup, for hosts without hard links.
DosError CopyToBackup(const dos::HeldDirectory& dir, LockedList& step, const std::string& backup) {
  dos::File in;
  DosError e = dir.OpenFile(step.listName(), dos::HeldDirectory::Access::kRead, in);
  if (!Ok(e)) return e;
  ScratchList out(dir, step, step.list().permissions);
  if (!Ok(out.error())) return out.error();
  FileSource source(in);
  FileSink sink(out.file());
  std::string block(64 * 1024, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
  for (;;) {
    std::size_t done = 0;
    e = source.Read(bytes, block.size(), done);
    if (!Ok(e) || done == 0) break;
    e = sink.Write(bytes, done);
    if (!Ok(e)) break;
  }
  // The copy takes the backup's name only once it is complete, so a failed read or write never
  // leaves a partial backup under that name.
  return Ok(e) ? out.Keep(backup, ScratchList::Put::kReplace, std::nullopt) : e;
}

}  // namespace

// Any failed link leads to the copy. A linked backup shares the list's bytes, so the list must
// then be replaced by a new file, not written in place, or the backup would change with it.
DosError MakeBackup(const dos::HeldDirectory& dir, LockedList& step, const std::string& backup) {
  const DosError e = dir.Link(step.listName(), backup);
  return Ok(e) ? e : CopyToBackup(dir, step, backup);
}

}  // namespace desclist
