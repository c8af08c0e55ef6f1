// One file's update of its directory's list. Each step that reads or changes the list
// takes the list's lock for that step alone. The changing step looks the entry up
// again and then either appends the entry to the list (taken back when it cannot be
// written in full) or builds the list without the file's lines, with the new entry, in
// a new file of our own that takes the list's name in one atomic rename, with
// descript.bak made a second name of the list it replaces.
#include "desclist/list_update.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "desclist/append_journal.h"
#include "desclist/entry_format.h"
#include "desclist/list_core.h"
#include "dosnames/fold.h"
#include "env/console.h"
#include "env/dos_attributes.h"
#include "env/host_notes.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "recognise/paths.h"

using namespace desclist;

namespace {

// The updates that have begun and not ended, most recent first, for the end of the
// run; a run has one at a time.
ListUpdate* openUpdates = nullptr;

constexpr std::string_view kListName = "descript.ion";
constexpr std::string_view kBackupName = "descript.bak";
// Our own files beside the list have dot-names, which the DOS view never lists, so no
// upload can be taken for one of them.
constexpr std::string_view kLockName = ".descript.ion.lock";
constexpr std::string_view kScratchPrefix = ".descript.ion.new-";
constexpr std::size_t kScratchNameLength = kScratchPrefix.size() + 10;
constexpr int kLockNotice_ms = 2000;

// The directory whose list's lock a wait ran out on: the rest of its pass only tries
// the lock, so that one stalled holder costs the pass one wait, not one per file.
ShortText lockWaitRanOutIn;

// The file's line messages of a list that could not be changed.
void WriteFailure(std::string_view what, std::string_view why) {
  con::Write(ShortText(std::string(what) + ": " + std::string(why)));
}
std::string WhyError(std::string_view doing, DosError error) {
  return "could not " + std::string(doing) + " descript.ion (error " + std::to_string(Code(error)) + ")";
}

enum class Change { kInstall, kRemoval };

void ReportFailure(Change change, std::string_view why) {
  WriteFailure(change == Change::kInstall ? "Description not installed" : "Old description not removed",
               why);
}
void ReportWriteFailure(Change change, DosError error) { ReportFailure(change, WhyError("write", error)); }

// Scratch files that a killed holder of the lock left behind are named in the lock
// file; the next holder erases them. Only names of our own form are taken from it.
bool IsOurScratchName(std::string_view name) {
  return name.size() == kScratchNameLength && name.substr(0, kScratchPrefix.size()) == kScratchPrefix &&
         name.find('/') == std::string_view::npos;
}

void EraseStaleScratch(const dos::HeldDirectory& dir, const dos::RecordLock& lock) {
  std::string note;
  if (!Ok(lock.ReadNote(note)) || note.empty()) return;
  std::size_t start = 0;
  while (start < note.size()) {
    std::size_t end = note.find('\n', start);
    if (end == std::string::npos) end = note.size();
    const std::string_view name = std::string_view(note).substr(start, end - start);
    if (IsOurScratchName(name)) dir.Erase(name);
    start = end + 1;
  }
  lock.WriteNote("");
}

// Up to `count` bytes from `at` (fewer at the end of the file).
DosError ReadAt(dos::File& file, std::uint32_t at, std::size_t count, std::string& bytes) {
  bytes.resize(count);
  DosError e = file.Seek(at);
  std::size_t have = 0;
  while (Ok(e) && have < count) {
    std::size_t done = 0;
    e = file.Read(bytes.data() + have, count - have, done);
    if (done == 0) break;
    have += done;
  }
  bytes.resize(have);
  return e;
}

// Puts bytes `from` to `to` of `in` out.
DosError CopyRange(dos::File& in, std::uint32_t from, std::uint32_t to, OutBuffer& out) {
  DosError e = in.Seek(from);
  std::string block(64 * 1024, '\0');
  while (Ok(e) && from < to) {
    std::size_t done = 0;
    e = in.Read(block.data(), std::min<std::size_t>(block.size(), to - from), done);
    if (!Ok(e)) break;
    if (done == 0) return DosError::kDiskReadError;  // the list shrank under us
    out.Put(std::string_view(block.data(), done));
    from += static_cast<std::uint32_t>(done);
  }
  return Ok(e) ? out.error() : e;
}

// The bytes kept at the end of a text: the cut window and the byte before it.
constexpr std::size_t kTailKept = kEofWindow + 1;

// Where the new entry goes after a text of `length` bytes whose last bytes are `tail`:
// what is cut from the text (see InstallCut), and the byte the entry follows.
struct EntryPlace {
  MarkCut cut;
  std::uint64_t keep = 0;  // the text's bytes before the cut; all of them without one
  int lastByte = -1;       // -1 when no text stays before the entry
};

EntryPlace PlaceEntry(std::uint64_t length, std::string_view tail) {
  EntryPlace place;
  place.cut = InstallCut(length, tail);
  const bool atTheEnd = !place.cut.any() || place.cut.end == length;
  place.keep = place.cut.any() && atTheEnd ? place.cut.start : length;
  const std::uint64_t last = atTheEnd ? place.keep : length;
  const std::uint64_t tailStart = length - tail.size();
  if (last > tailStart) place.lastByte = static_cast<std::uint8_t>(tail[last - 1 - tailStart]);
  // A byte-order mark that is all the text stays in front; the entry starts the first line.
  if (last == kUtf8ByteOrderMark.size() && tail.substr(0, last) == kUtf8ByteOrderMark) {
    place.lastByte = -1;
  }
  return place;
}

// Passes bytes on to `next` and keeps the last ones seen.
class TailSink final : public ByteSink {
 public:
  explicit TailSink(ByteSink& next) : next_(next) {}
  DosError Write(const std::uint8_t* bytes, std::size_t count) override {
    const auto* chars = reinterpret_cast<const char*>(bytes);
    if (count >= kTailKept) {
      tail_.assign(chars + count - kTailKept, kTailKept);
    } else {
      tail_.append(chars, count);
      if (tail_.size() > kTailKept) tail_.erase(0, tail_.size() - kTailKept);
    }
    total_ += count;
    return next_.Write(bytes, count);
  }
  std::uint64_t total() const { return total_; }
  std::string& tail() { return tail_; }

 private:
  ByteSink& next_;
  std::string tail_;
  std::uint64_t total_ = 0;
};

}  // namespace

// One locked step: the lock, the list's name and what stands under it, and the
// scratch files made in it (named in the lock file until they are in place or gone).
struct ListUpdate::Step {
  dos::RecordLock lock;
  std::string listName;
  dos::EntryInfo list;
  std::vector<std::string> scratch;
  // The journal's name is taken by something not ours: no append in place, which would
  // need it; the entry goes in by a new list.
  bool journalBlocked = false;
  std::string lockRefusal;  // why the lock was not had, for the file's line

  void Note(const std::string& name) {
    scratch.push_back(name);
    std::string note;
    for (const std::string& s : scratch) note += s + "\n";
    lock.WriteNote(note);
  }
};

ListUpdate::ListUpdate(const ShortText& dir, const ShortText& name)
    : dir_(dir), name_(name), key_(LowerCase(name)), listPath_(dir + "descript.ion"), nextOpen_(openUpdates) {
  heldError_ = held_.Open(dir_);
  openUpdates = this;
}

ListUpdate::~ListUpdate() { End(); }

bool ListUpdate::HasList() const { return FileExists(listPath_); }

bool ListUpdate::Lock(dos::RecordLock& lock, Report report, Step* step) const {
  // A lock file made now gets the list's permission bits, so that every account that
  // may write the list may lock it.
  const dos::EntryInfo list = held_.Info(held_.Find(kListName));
  const bool waited = report != Report::kSilent && !(lockWaitRanOutIn == dir_);
  const int wait_ms = waited ? runOptions.lockWaitSeconds * 1000 : 0;
  dos::RecordLock::Outcome outcome;
  if (wait_ms == 0) {
    // The end of the run waits for no one, nor does a pass that has waited once.
    outcome = lock.TakeIfFree(held_, kLockName, list);
  } else {
    outcome = lock.Take(held_, kLockName, list, wait_ms, kLockNotice_ms, [] {
      con::Write(std::string_view("Waiting for descript.ion..."));
      con::ShowPending();
    });
  }
  using Taken = dos::RecordLock::Outcome;
  std::string refusal;
  switch (outcome) {
    case Taken::kHeld:
      break;
    case Taken::kTimedOut:
      if (waited) lockWaitRanOutIn = dir_;
      refusal = "descript.ion is locked by another process";
      break;
    case Taken::kNotOurs:
      refusal = std::string(kLockName) + " is not Quarvo's";
      host::Note("quarvo: " + UpperCase(dir_).str() + std::string(kLockName) + " is not Quarvo's (" +
                 dos::WhyNotOurs(lock.notOurs(), lock.found()) + "): remove it");
      break;
    case Taken::kBreak:
    case Taken::kFailed:
      refusal = WhyError("lock", Ok(lock.error()) ? DosError::kAccessDenied : lock.error());
      break;
  }
  if (step != nullptr) step->lockRefusal = refusal;
  if (outcome != Taken::kHeld) return false;
  EraseStaleScratch(held_, lock);
  // Before anything reads or writes the list: an append that a killed run left half
  // done is taken back.
  const desclist::JournalState journal = RollBackUnfinishedAppend(held_, held_.Find(kListName), UpperCase(dir_).view());
  if (step != nullptr) step->journalBlocked = journal != desclist::JournalState::kNone;
  return true;
}

DosError ListUpdate::OpenForReading(OpenList& list) const {
  if (!held_.IsOpen()) return OpenListForReading(listPath_, list);
  // A list that cannot be locked (a directory this account may not write, say) is
  // still read, as the board reads it.
  if (!Lock(list.lock, Report::kOnTheFilesLine)) list.lock.Release();
  const DosError e = held_.OpenFile(held_.Find(kListName), dos::HeldDirectory::Access::kRead, list.file);
  if (!Ok(e)) return e;
  return StartReading(list);
}

void ListUpdate::NoteLookup(bool found, const OpenList* list) {
  lookedUp_ = found ? Answer::kFound : Answer::kNotFound;
  lookedUpStampValid_ = list != nullptr && list->lock.Held() && held_.IsOpen();
  if (lookedUpStampValid_) lookedUpStamp_ = held_.Info(held_.Find(kListName));
}

void ListUpdate::Remove(RemovalMode mode) {
  if (done_) return;
  removalMarked_ = true;
  mode_ = mode;
}

ListUpdate::Outcome ListUpdate::Append(const EntryWriter& write) {
  if (done_) return Outcome::kFailed;
  done_ = true;
  Step step;
  return Rewrite(step, &write, Report::kOnTheFilesLine);
}

ListUpdate::Outcome ListUpdate::Rewrite(Step& step, const EntryWriter* write, Report report) {
  const Change change = write != nullptr ? Change::kInstall : Change::kRemoval;
  const bool loud = report == Report::kOnTheFilesLine;
  const auto fail = [&](const std::string& why) {
    if (loud) ReportFailure(change, why);
    return Outcome::kFailed;
  };
  const auto failWrite = [&](DosError error) { return fail(WhyError("write", error)); };

  if (!held_.IsOpen()) return fail(WhyError("lock", heldError_));
  if (!Lock(step.lock, report, &step)) return fail(step.lockRefusal);
  step.listName = held_.Find(kListName);
  step.list = held_.Info(step.listName);
  if (step.list.type == dos::EntryType::kLink) return fail("descript.ion is a link");
  const bool hasList = step.list.type != dos::EntryType::kMissing;
  if (hasList && step.list.type != dos::EntryType::kFile) return failWrite(DosError::kAccessDenied);

  // The entry as it is now, under the lock: another run may have added or removed it
  // since the lookup the policy was decided on.
  bool found = false;
  if (hasList && lookedUpStampValid_ && dos::SameStamp(step.list, lookedUpStamp_)) {
    // Nobody has written the list since the locked lookup: its answer and the codes it
    // collected still hold, and a large list is not read a second time.
    found = lookedUp_ == Answer::kFound;
  } else if (hasList) {
    OpenList list;
    DosError e = held_.OpenFile(step.listName, dos::HeldDirectory::Access::kRead, list.file);
    if (Ok(e)) e = StartReading(list);
    ShortText kept = " ";
    ShortText uploader;
    if (Ok(e)) {
      found = LookupEntry(*list.reader, key_, kept, uploader);
      e = list.reader->error();
    }
    if (!Ok(e)) return fail(WhyError("read", e));
    if (change == Change::kInstall && lookedUp_ != Answer::kNotYet) {
      fileJob.keptCodes = kept;
      fileJob.uploader = uploader;
    }
  }
  const bool changed = lookedUp_ != Answer::kNotYet && found != (lookedUp_ == Answer::kFound);
  if (changed && loud) con::Write(std::string_view("(entry changed by another run) "));

  bool drop = found;
  if (change == Change::kInstall) {
    if (changed && found) {
      // An entry made meanwhile: replaced only when the policy replaces old entries
      // without asking; a question cannot be asked under the lock, and its answer
      // without a key is to keep.
      if (!runOptions.overwrite || runOptions.keepOld) {
        if (loud) con::Write(std::string_view("Old description used"));
        return Outcome::kKept;
      }
      if (!removalMarked_) mode_ = runOptions.makeBackup ? RemovalMode::kBackup : RemovalMode::kNoBackup;
    }
    // Without a lookup before (a caller that appends only), only a marked removal
    // takes lines out.
    if (lookedUp_ == Answer::kNotYet) drop = found && removalMarked_;
    if (!drop) return AppendInPlace(step, *write);
  }
  if (!drop) return Outcome::kInstalled;  // nothing of the file's to take out
  if (step.list.readOnly) return failWrite(DosError::kAccessDenied);

  // The list without the file's lines, and the new entry, in a new file of our own.
  const std::string scratch = dos::HeldDirectory::RandomName(kScratchPrefix);
  step.Note(scratch);
  dos::File out;
  DosError e = held_.OpenFile(scratch, dos::HeldDirectory::Access::kCreateNew, out, step.list.permissions);
  if (!Ok(e)) {
    if (loud) ReportWriteFailure(Change::kRemoval, e);
    return Outcome::kFailed;
  }
  const auto dropScratch = [&] {
    if (out.IsOpen()) out.Close();
    held_.Erase(scratch);
  };
  FileSink fileSink(out);
  TailSink tailSink(fileSink);
  {
    OpenList list;
    e = held_.OpenFile(step.listName, dos::HeldDirectory::Access::kRead, list.file);
    if (Ok(e)) e = StartReading(list);
    if (Ok(e)) {
      OutBuffer buffer(tailSink);
      CopyWithoutEntries(*list.reader, key_, buffer);
      e = list.reader->error();
      // The copy reaches the host now, so that a full disk shows as a failed removal.
      DosError flushed = buffer.Flush();
      if (Ok(flushed)) flushed = out.Flush();
      if (Ok(e)) e = flushed;
    }
  }
  if (!Ok(e)) {
    dropScratch();
    if (loud) ReportWriteFailure(Change::kRemoval, e);
    return Outcome::kFailed;
  }
  if (write != nullptr) {
    // The end-of-file mark goes out of the text before the entry (the removal itself
    // copies lines as they are).
    std::uint64_t length = tailSink.total();
    std::string& tail = tailSink.tail();
    const EntryPlace place = PlaceEntry(length, tail);
    if (place.cut.any()) {
      const std::uint64_t tailStart = length - tail.size();
      const std::string_view after = std::string_view(tail).substr(place.cut.end - tailStart);
      e = out.Seek(static_cast<std::uint32_t>(place.cut.start));
      if (Ok(e)) e = out.Write(after);
      if (Ok(e)) e = out.Truncate();
      tail.erase(place.cut.start - tailStart, place.cut.end - place.cut.start);
      length -= place.cut.end - place.cut.start;
    }
    if (Ok(e)) {
      OutBuffer buffer(fileSink);
      e = (*write)(buffer, PlaceEntry(length, tail).lastByte);
    }
    if (!Ok(e)) {
      dropScratch();
      return failWrite(e);
    }
  }
  // The new list is complete on the disk before anything else changes.
  e = out.Sync();
  const DosError closed = out.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) {
    dropScratch();
    return failWrite(e);
  }
  if (write != nullptr) held_.SetAttributes(scratch, dos::kAttrHidden);

  // The older backup goes; under "back" the current list gets the backup's name as a
  // second name (a copy where the host has no hard links).
  const std::string backup = held_.Find(kBackupName);
  if (held_.Info(backup).type != dos::EntryType::kMissing) held_.Erase(backup);
  if (mode_ == RemovalMode::kBackup) {
    e = held_.Link(step.listName, backup);
    if (!Ok(e)) e = CopyToBackup(step, backup);
    if (!Ok(e)) {
      dropScratch();
      return failWrite(e);
    }
  }

  // One atomic step from the old complete list to the new one, made to last.
  e = held_.Replace(scratch, step.listName);
  if (!Ok(e)) {
    dropScratch();
    return failWrite(e);
  }
  // The backup is the previous list's file: visible, archive only.
  if (mode_ == RemovalMode::kBackup) held_.SetAttributes(backup, dos::kAttrArchive);
  // The new name must last too; a list that may not survive a power cut is not reported
  // as installed.
  e = held_.Sync();
  if (!Ok(e)) return failWrite(e);
  step.lock.WriteNote("");
  return Outcome::kInstalled;
}

// A byte-for-byte copy of the list as the backup, for hosts without hard links.
DosError ListUpdate::CopyToBackup(Step& step, const std::string& backup) {
  const std::string scratch = dos::HeldDirectory::RandomName(kScratchPrefix);
  step.Note(scratch);
  dos::File in;
  DosError e = held_.OpenFile(step.listName, dos::HeldDirectory::Access::kRead, in);
  if (!Ok(e)) return e;
  dos::File out;
  e = held_.OpenFile(scratch, dos::HeldDirectory::Access::kCreateNew, out, step.list.permissions);
  if (!Ok(e)) return e;
  FileSource source(in);
  FileSink sink(out);
  std::string block(64 * 1024, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
  for (;;) {
    std::size_t done = 0;
    e = source.Read(bytes, block.size(), done);
    if (!Ok(e) || done == 0) break;
    e = sink.Write(bytes, done);
    if (!Ok(e)) break;
  }
  if (Ok(e)) e = out.Sync();
  const DosError closed = out.Close();
  if (Ok(e)) e = closed;
  if (Ok(e)) e = held_.Replace(scratch, backup);
  if (!Ok(e)) held_.Erase(scratch);
  return e;
}

// The entry at the end of the list. An append that needs no more than a cut at the
// list's end writes in place, under a journal beside the list; on a failed or short
// write the list gets its bytes back at once, after a kill at the next lock.
// A mark that must go from the middle of the list is taken out on the way to a new
// list, which replaces the list in one step.
ListUpdate::Outcome ListUpdate::AppendInPlace(Step& step, const EntryWriter& write) {
  if (step.list.type != dos::EntryType::kFile) return AppendToNewList(step, write);
  dos::File list;
  DosError e = held_.OpenFile(step.listName, dos::HeldDirectory::Access::kReadWrite, list);
  std::uint64_t textEnd = kNoTextEnd;
  std::uint32_t size = 0;
  if (Ok(e)) e = FindFileTextEnd(list, textEnd, size);
  const std::uint32_t text = textEnd < size ? static_cast<std::uint32_t>(textEnd) : size;
  std::string tail;
  const std::uint32_t tailStart = text > kTailKept ? text - static_cast<std::uint32_t>(kTailKept) : 0;
  if (Ok(e)) e = ReadAt(list, tailStart, text - tailStart, tail);
  if (Ok(e) && tail.size() != text - tailStart) e = DosError::kDiskReadError;
  if (!Ok(e)) {
    if (list.IsOpen()) list.Close();
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  const EntryPlace place = PlaceEntry(text, tail);
  // The entry, whole, before anything changes: the journal records the bytes it writes.
  std::string entry;
  {
    StringSink sink(entry);
    OutBuffer out(sink);
    e = write(out, place.lastByte);
  }
  if (!Ok(e)) {
    list.Close();
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  // A mark to take out of the middle, a journal's name taken by a file not ours, or
  // more bytes than a journal of ours holds: a new list, which needs no journal.
  if ((place.cut.any() && place.cut.end < text) || step.journalBlocked || entry.size() > kJournalAddedLimit ||
      size - place.keep > kJournalRemovedLimit) {
    list.Close();
    return AppendByReplacement(step, write, place.cut, text, place.lastByte);
  }

  // The journal is on the disk before the list changes, and goes once the entry is (a
  // journal that a crash brings back finds the entry complete and keeps it).
  AppendJournal journal;
  journal.name = dosnames::LowerAscii(desclist::NameFieldOf(name_.view()));
  journal.keep = static_cast<std::uint32_t>(place.keep);
  const std::size_t context = std::min<std::size_t>(kJournalContext, journal.keep - tailStart);
  journal.before = tail.substr(journal.keep - tailStart - context, context);
  e = ReadAt(list, journal.keep, size - journal.keep, journal.removed);
  journal.identity = dos::FileIdentity(step.list);
  journal.added = entry;
  if (Ok(e)) e = WriteJournal(held_, journal, step.list.permissions);
  if (!Ok(e)) {
    list.Close();
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  e = list.Seek(journal.keep);
  if (Ok(e) && journal.keep < size) e = list.Truncate();
  if (Ok(e)) e = list.Write(entry);
  if (Ok(e)) e = list.Sync();
  if (Ok(e)) e = held_.Erase(kJournalName);
  // Back to the bytes the list had.
  if (!Ok(e) && Ok(RestoreList(list, journal))) held_.Erase(kJournalName);
  const DosError closed = list.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  held_.SetAttributes(step.listName, dos::kAttrHidden);
  return Outcome::kInstalled;
}

// The first entry of a directory: a list of its own.
ListUpdate::Outcome ListUpdate::AppendToNewList(Step& step, const EntryWriter& write) {
  // The first entry is written under a name of our own and the list appears whole,
  // with its entry, or not at all: a run killed while writing leaves a scratch file
  // that the next lock holder erases, never a list with a torn entry.
  const std::string scratch = dos::HeldDirectory::RandomName(kScratchPrefix);
  step.Note(scratch);
  dos::File list;
  DosError e = held_.OpenFile(scratch, dos::HeldDirectory::Access::kCreateNew, list);
  if (Ok(e)) {
    FileSink sink(list);
    OutBuffer out(sink);
    e = write(out, -1);
  }
  if (Ok(e)) e = list.Sync();
  if (list.IsOpen()) {
    const DosError closed = list.Close();
    if (Ok(e)) e = closed;
  }
  if (Ok(e)) held_.SetAttributes(scratch, dos::kAttrHidden);
  if (Ok(e)) {
    // A second name never replaces a list that a tool without the lock made
    // meanwhile; a host without hard links gets the rename.
    e = held_.Link(scratch, step.listName);
    if (!Ok(e) && e != DosError::kFileExists) e = held_.Replace(scratch, step.listName);
  }
  held_.Erase(scratch);
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  e = held_.Sync();
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  step.lock.WriteNote("");
  return Outcome::kInstalled;
}

// The list's text without `cut` (and without its closing marks) as a new list, the
// entry after it, put in place. descript.bak is not touched: no entry was removed.
ListUpdate::Outcome ListUpdate::AppendByReplacement(Step& step, const EntryWriter& write,
                                                    const MarkCut& cut, std::uint32_t textLength,
                                                    int lastByte) {
  const std::string scratch = dos::HeldDirectory::RandomName(kScratchPrefix);
  step.Note(scratch);
  dos::File list;
  DosError e = held_.OpenFile(step.listName, dos::HeldDirectory::Access::kRead, list);
  dos::File out;
  if (Ok(e)) e = held_.OpenFile(scratch, dos::HeldDirectory::Access::kCreateNew, out, step.list.permissions);
  if (Ok(e)) {
    FileSink sink(out);
    OutBuffer buffer(sink);
    e = CopyRange(list, 0, static_cast<std::uint32_t>(cut.start), buffer);
    if (Ok(e)) e = CopyRange(list, static_cast<std::uint32_t>(cut.end), textLength, buffer);
    if (Ok(e)) e = write(buffer, lastByte);
  }
  if (list.IsOpen()) list.Close();
  if (Ok(e)) e = out.Sync();
  if (out.IsOpen()) {
    const DosError closed = out.Close();
    if (Ok(e)) e = closed;
  }
  if (Ok(e)) held_.SetAttributes(scratch, dos::kAttrHidden);
  if (Ok(e)) e = held_.Replace(scratch, step.listName);
  if (!Ok(e)) {
    held_.Erase(scratch);
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  e = held_.Sync();
  if (!Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  step.lock.WriteNote("");
  return Outcome::kInstalled;
}

bool ListUpdate::Commit() { return Complete(Report::kOnTheFilesLine); }

void ListUpdate::End() {
  if (ended_) return;
  Complete(Report::kOnTheFilesLine);
  ended_ = true;
  for (ListUpdate** at = &openUpdates; *at != nullptr; at = &(*at)->nextOpen_) {
    if (*at == this) {
      *at = nextOpen_;
      break;
    }
  }
}

// A marked removal that no entry followed is done now.
bool ListUpdate::Complete(Report report) {
  if (done_) return true;
  done_ = true;
  if (!removalMarked_) return true;
  Step step;
  return Rewrite(step, nullptr, report) != Outcome::kFailed;
}

void ListUpdate::EndOpenUpdatesSilently() {
  for (ListUpdate* update = openUpdates; update != nullptr; update = update->nextOpen_) {
    update->Complete(Report::kSilent);
  }
}

// Static objects first made after this registration are destroyed before the handler
// runs; the file layer keeps what the completions use (its folded-name cache) to the end.
void ListUpdate::EndOpenUpdatesAtExit() {
  static const bool registered = std::atexit(EndOpenUpdatesSilently) == 0;
  (void)registered;
}
