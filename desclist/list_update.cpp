// One file's update of its directory's list. Each step that reads or changes the list
// takes the list's lock for that step alone (a LockedList). The changing step looks the
// entry up again and then either appends the entry to the list (list_append.cpp) or
// builds the list without the file's lines, with the new entry, in a new file of our
// own (a ScratchList) that takes the list's name in one atomic rename, with
// descript.bak made a second name of the list it replaces.
#include "desclist/list_update.h"

#include <cstdlib>
#include <string>

#include "desclist/entry_format.h"
#include "desclist/list_core.h"
#include "desclist/list_batch.h"
#include "desclist/list_failure.h"
#include "desclist/list_routes.h"
#include "desclist/scratch_list.h"
#include "env/dos_attributes.h"
#include "recognise/paths.h"

using namespace desclist;

namespace {

// The updates that have begun and not ended, most recent first, for the end of the
// run; a run has one at a time.
ListUpdate* openUpdates = nullptr;

constexpr std::string_view kBackupName = "descript.bak";

}  // namespace

// The file's entry as the changing step finds it under the lock.
struct ListUpdate::Recheck {
  bool found = false;
  bool changed = false;          // the answer differs from the lookup's
  bool reread = false;           // the list was read again: `codes` are what it holds now
  EntryCodes codes;
  DosError error = DosError::kNone;
};

ListUpdate::ListUpdate(const ShortText& dir, const ShortText& name, const ListPolicy& policy, ListBatch* batch)
    : dir_(dir),
      name_(name),
      key_(LowerCase(name)),
      listPath_(dir + "descript.ion"),
      policy_(policy),
      batch_(batch),
      nextOpen_(openUpdates) {
  heldError_ = held_.Open(dir_);
  openUpdates = this;
  // The lookup must see the entry a file of the same name has in the batch.
  if (batch_ != nullptr && batch_->Holds(key_)) batch_->Commit();
}

ListUpdate::~ListUpdate() { Unregister(); }

void ListUpdate::Unregister() {
  for (ListUpdate** at = &openUpdates; *at != nullptr; at = &(*at)->nextOpen_) {
    if (*at == this) {
      *at = nextOpen_;
      break;
    }
  }
}

bool ListUpdate::HasList() const { return FileExists(listPath_); }

// The end of the run waits for no one.
int ListUpdate::LockWait(Report report) const {
  return report == Report::kSilent ? 0 : LockedList::WaitFor(dir_, policy_.lockWaitSeconds);
}

DosError ListUpdate::OpenForReading(OpenList& list) const {
  if (!held_.IsOpen()) return OpenListForReading(listPath_, list);
  const int wait_ms = LockWait(Report::kOnTheFilesLine);
  LockedList step(held_, dir_, wait_ms);
  // A list that cannot be locked (a directory this account may not write, say) is
  // still read, as the board reads it.
  if (step.held()) list.lock = step.TakeLock();
  lockRefused_ = !list.lock.Held() && !step.timedOut();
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
  if (batch_ == nullptr) return ChangeList(&write, Report::kOnTheFilesLine);
  // A list that no commit could write is said on the file's line, as without a batch.
  const dos::EntryInfo list = held_.Info(held_.Find(kListName));
  if (!held_.IsOpen() || lockRefused_ || list.type == dos::EntryType::kLink ||
      (list.type != dos::EntryType::kMissing && list.type != dos::EntryType::kFile)) {
    return ChangeList(&write, Report::kOnTheFilesLine);
  }
  // The entry is made once now, so that a failure to make it is said on its own line.
  std::string entry;
  StringSink sink(entry);
  OutBuffer out(sink);
  if (const DosError e = write(out, '\n', nullptr); !Ok(e)) {
    ReportWriteFailure(Change::kInstall, e);
    return Outcome::kFailed;
  }
  JoinBatch(&write, entry.size());
  return Outcome::kInstalled;
}

void ListUpdate::JoinBatch(const EntryWriter* write, std::size_t bytes) {
  ListBatch::Pending pending;
  pending.name = name_;
  pending.key = key_;
  pending.removal = removalMarked_;
  pending.mode = mode_;
  pending.lookedUp = lookedUp_ == Answer::kFound ? 1 : lookedUp_ == Answer::kNotFound ? 2 : 0;
  pending.stampValid = lookedUpStampValid_;
  pending.stamp = lookedUpStamp_;
  if (write != nullptr) pending.write = *write;
  pending.bytes = bytes;
  batch_->Add(std::move(pending));
}

ListUpdate::Outcome ListUpdate::Fail(DosError error) {
  done_ = true;
  ReportWriteFailure(Change::kInstall, error);
  return Outcome::kFailed;
}

bool ListUpdate::Commit() {
  if (done_) return true;
  done_ = true;
  if (!removalMarked_) return true;
  if (batch_ == nullptr) return ChangeList(nullptr, Report::kOnTheFilesLine) != Outcome::kFailed;
  JoinBatch(nullptr, 0);
  return true;
}

void ListUpdate::Abandon() { done_ = true; }

// The entry as it is now, under the lock: another run may have added or removed it
// since the lookup the policy was decided on.
ListUpdate::Recheck ListUpdate::LookAgain(const LockedList& step, bool install) const {
  Recheck r;
  if (step.list().type == dos::EntryType::kMissing) {
    r.found = false;
  } else if (lookedUpStampValid_ && dos::SameStamp(step.list(), lookedUpStamp_)) {
    // Nobody has written the list since the locked lookup: its answer and the codes it
    // collected still hold, and a large list is not read a second time.
    r.found = lookedUp_ == Answer::kFound;
  } else {
    const LockedList::Entry now = step.LookUp(key_);
    r.found = now.found;
    r.error = now.error;
    r.codes = now.codes;
    r.reread = install && lookedUp_ != Answer::kNotYet;
  }
  r.changed = lookedUp_ != Answer::kNotYet && r.found != (lookedUp_ == Answer::kFound);
  return r;
}

// One locked step that changes the list: installs the entry `write` writes (null: only
// the marked removal), by the route the list in front of it needs.
ListUpdate::Outcome ListUpdate::ChangeList(const EntryWriter* write, Report report) {
  const Change change = write != nullptr ? Change::kInstall : Change::kRemoval;
  const bool loud = report == Report::kOnTheFilesLine;
  const auto fail = [&](const std::string& why) {
    if (loud) ReportFailure(change, why);
    return Outcome::kFailed;
  };
  if (!held_.IsOpen()) return fail(WhyError("lock", heldError_));
  const int wait_ms = LockWait(report);
  LockedList step(held_, dir_, wait_ms);
  if (!step.held()) return fail(step.refusal());
  if (step.list().type == dos::EntryType::kLink) return fail("descript.ion is a link");
  const bool hasList = step.list().type != dos::EntryType::kMissing;
  if (hasList && step.list().type != dos::EntryType::kFile) return fail(WhyError("write", DosError::kAccessDenied));

  const Recheck now = LookAgain(step, write != nullptr);
  if (!Ok(now.error)) return fail(WhyError("read", now.error));
  if (now.changed && loud) con::Write(std::string_view("(entry changed by another run) "));
  const EntryCodes* codes = now.reread ? &now.codes : nullptr;

  bool drop = now.found;
  if (write != nullptr) {
    if (now.changed && now.found) {
      // An entry made meanwhile: replaced only when the policy replaces old entries
      // without asking; a question cannot be asked under the lock, and its answer
      // without a key is to keep.
      if (!policy_.replaceNewEntries) {
        if (loud) con::Write(std::string_view("Old description used"));
        return Outcome::kKept;
      }
      if (!removalMarked_) mode_ = policy_.backup;
    }
    // Without a lookup before (a caller that appends only), only a marked removal
    // takes lines out.
    if (lookedUp_ == Answer::kNotYet) drop = now.found && removalMarked_;
    if (!drop) return AppendInPlace(step, *write, codes);
  }
  if (!drop) return Outcome::kInstalled;  // nothing of the file's to take out
  if (step.list().readOnly) return fail(WhyError("write", DosError::kAccessDenied));
  return Replace(step, write, codes, report);
}

// The list without the file's lines, and the new entry (when `write` is given), in a
// new file of our own that takes the list's name; under "back" the list it replaces
// becomes descript.bak.
ListUpdate::Outcome ListUpdate::Replace(LockedList& step, const EntryWriter* write, const EntryCodes* codes,
                                        Report report) {
  const bool loud = report == Report::kOnTheFilesLine;
  const auto failWrite = [&](Change change, DosError e) {
    if (loud) ReportWriteFailure(change, e);
    return Outcome::kFailed;
  };
  ScratchList out(held_, step, step.list().permissions);
  if (!Ok(out.error())) return failWrite(Change::kRemoval, out.error());
  std::uint64_t length = 0;
  std::string tail;
  const auto copy = [&](ListReader& reader, OutBuffer& to) { CopyWithoutEntries(reader, key_, to); };
  if (const DosError e = CopyListWithout(held_, step, out, copy, length, tail); !Ok(e)) {
    return failWrite(Change::kRemoval, e);
  }
  const Change change = write != nullptr ? Change::kInstall : Change::kRemoval;
  if (write != nullptr) {
    const auto entry = [&](OutBuffer& to, int lastByte) { return (*write)(to, lastByte, codes); };
    if (const DosError e = PlaceAfterCopy(out, length, tail, entry); !Ok(e)) return failWrite(change, e);
  }
  // The new list is complete on the disk before anything else changes.
  const std::optional<std::uint8_t> hidden =
      write != nullptr ? std::optional<std::uint8_t>(dos::kAttrHidden) : std::nullopt;
  if (const DosError e = out.Seal(hidden); !Ok(e)) return failWrite(change, e);
  // The older backup goes; under "back" the current list gets the backup's name.
  const std::string backup = held_.Find(kBackupName);
  if (held_.Info(backup).type != dos::EntryType::kMissing) held_.Erase(backup);
  if (mode_ == RemovalMode::kBackup) {
    if (const DosError e = MakeBackup(held_, step, backup); !Ok(e)) return failWrite(change, e);
  }
  // One atomic step from the old complete list to the new one, made to last; a list
  // whose name may not outlast a power cut is not reported as installed.
  const DosError kept = out.Keep(step.listName(), ScratchList::Put::kReplace, hidden);
  // The backup is the previous list's file: visible, archive only.
  if (Ok(kept) && mode_ == RemovalMode::kBackup) held_.SetAttributes(backup, dos::kAttrArchive);
  if (!Ok(kept)) return failWrite(change, kept);
  return Outcome::kInstalled;
}

// A marked removal that no entry followed is done now, silently.
void ListUpdate::CompleteOpenRemovals() {
  for (ListUpdate* update = openUpdates; update != nullptr; update = update->nextOpen_) {
    if (update->done_) continue;
    update->done_ = true;
    if (!update->removalMarked_) continue;
    if (update->batch_ == nullptr) {
      update->ChangeList(nullptr, Report::kSilent);
    } else {
      update->JoinBatch(nullptr, 0);
      update->batch_->Commit(true);
    }
  }
}

// Static objects first made after this registration are destroyed before the handler
// runs; the file layer keeps what the completions use (its folded-name cache) to the end.
void ListUpdate::CompleteRemovalsAtExit() {
  static const bool registered = std::atexit(CompleteOpenRemovals) == 0;
  (void)registered;
}
