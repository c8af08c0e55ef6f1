// A pass's batch of list changes: collected file by file, committed in one locked step
// by one append (under one journal) or one rewrite (one scratch list) for all of them.
#include "desclist/list_batch.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "desclist/list_core.h"
#include "desclist/list_failure.h"
#include "desclist/list_routes.h"
#include "env/dos_attributes.h"

namespace desclist {
namespace {

// The batches that have begun and not ended, for the end of the run.
ListBatch* openBatches = nullptr;

constexpr std::size_t kBatchBytes = 64 * 1024;
constexpr long long kBatchAge_ms = 1000;
constexpr std::string_view kBackupName = "descript.bak";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string FailureLine(const ListBatch::Pending& p, const std::string& why) {
  return std::string(p.write ? "Description not installed: " : "Old description not removed: ") + why;
}

}  // namespace

// What the commit does, as decided under the lock.
struct ListBatch::Plan {
  struct Entry {
    const Pending* file;
    const EntryCodes* codes;  // re-read under the lock, or null: the lookup's stand
  };
  std::vector<Entry> entries;
  std::vector<EntryCodes> reread;        // the storage of re-read codes
  std::vector<const Pending*> changing;  // the files whose change the write carries
  std::set<std::string> drop;            // the names whose lines go
  std::size_t longest = 0;
  bool backup = false;
  std::vector<LateOutcome> late;
};

ListBatch::ListBatch(const ShortText& dir, const ListPolicy& policy)
    : dir_(dir), policy_(policy), nextOpen_(openBatches) {
  heldError_ = held_.Open(dir_);
  openBatches = this;
}

ListBatch::~ListBatch() {
  for (ListBatch** at = &openBatches; *at != nullptr; at = &(*at)->nextOpen_) {
    if (*at == this) {
      *at = nextOpen_;
      break;
    }
  }
}

bool ListBatch::Holds(const ShortText& key) const {
  return std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.key == key; });
}

bool ListBatch::Due() const {
  return !pending_.empty() && (bytes_ >= kBatchBytes || NowMs() - startedMs_ >= kBatchAge_ms);
}

void ListBatch::Add(Pending pending) {
  if (pending_.empty()) startedMs_ = NowMs();
  bytes_ += pending.bytes;
  pending_.push_back(std::move(pending));
}

std::vector<LateOutcome> ListBatch::TakeLate() { return std::exchange(late_, {}); }

std::vector<LateOutcome> ListBatch::AllFail(const std::string& why) const {
  std::vector<LateOutcome> late;
  for (const Pending& p : pending_) late.push_back({p.name, FailureLine(p, why)});
  return late;
}

void ListBatch::Commit(bool atExit) {
  if (pending_.empty()) return;
  std::vector<LateOutcome> late = CommitPending(atExit);
  late_.insert(late_.end(), late.begin(), late.end());
  pending_.clear();
  bytes_ = 0;
}

std::vector<LateOutcome> ListBatch::CommitPending(bool atExit) {
  if (!held_.IsOpen()) return AllFail(WhyError("lock", heldError_));
  // The end of the run waits for no one.
  const int wait_ms = atExit ? 0 : LockedList::WaitFor(dir_, policy_.lockWaitSeconds);
  LockedList step(held_, dir_, wait_ms);
  if (!step.held()) return AllFail(step.refusal());
  if (step.list().type == dos::EntryType::kLink) return AllFail("descript.ion is a link");
  if (step.list().type != dos::EntryType::kMissing && step.list().type != dos::EntryType::kFile) {
    return AllFail(WhyError("write", DosError::kAccessDenied));
  }
  Plan plan;
  Decide(step, plan);
  if (const DosError e = Write(step, plan); !Ok(e)) {
    for (const Pending* p : plan.changing) plan.late.push_back({p->name, FailureLine(*p, WhyError("write", e))});
  }
  return std::move(plan.late);
}

// Each file's entry as it is now, under the lock, and what its change is then: the
// rules of a file's own update (list_update.cpp), for each file of the batch.
void ListBatch::Decide(LockedList& step, Plan& plan) {
  plan.reread.reserve(pending_.size());
  const bool missing = step.list().type == dos::EntryType::kMissing;
  // The files whose entry may have changed since their lookup are looked up again, all in
  // one read of the list.
  std::vector<ShortText> again;
  for (const Pending& p : pending_) {
    if (!missing && !(p.stampValid && dos::SameStamp(step.list(), p.stamp))) again.push_back(p.key);
  }
  std::map<std::string, LockedList::Entry> now;
  const DosError reread = again.empty() ? DosError::kNone : step.LookUpAll(again, now);
  for (const Pending& p : pending_) {
    bool found = false;
    const EntryCodes* codes = nullptr;
    if (missing) {
      found = false;
    } else if (p.stampValid && dos::SameStamp(step.list(), p.stamp)) {
      found = p.lookedUp == 1;
    } else {
      if (!Ok(reread)) {
        plan.late.push_back({p.name, FailureLine(p, WhyError("read", reread))});
        continue;
      }
      const auto entry = now.find(p.key.str());
      found = entry != now.end();
      if (p.write && p.lookedUp != 0) {
        codes = &plan.reread.emplace_back(found ? entry->second.codes : EntryCodes{});
      }
    }
    const bool changed = p.lookedUp != 0 && found != (p.lookedUp == 1);
    RemovalMode mode = p.mode;
    bool drop = found;
    if (p.write) {
      if (changed && found) {
        // An entry another run made meanwhile: replaced only when the policy replaces
        // old entries without asking.
        if (!policy_.replaceNewEntries) {
          plan.late.push_back({p.name, "(entry changed by another run) Old description used"});
          continue;
        }
        if (!p.removal) mode = policy_.backup;
      }
      // Without a lookup before, only a marked removal takes lines out.
      if (p.lookedUp == 0) drop = found && p.removal;
      plan.entries.push_back({&p, codes});
    }
    if (drop) {
      plan.drop.insert(p.key.str());
      plan.longest = std::max(plan.longest, p.key.size());
      plan.backup = plan.backup || mode == RemovalMode::kBackup;
    }
    if (p.write || drop) plan.changing.push_back(&p);
  }
}

DosError ListBatch::Write(LockedList& step, Plan& plan) {
  if (plan.entries.empty() && plan.drop.empty()) return DosError::kNone;
  if (plan.drop.empty()) return AppendAll(step, plan);
  if (step.list().readOnly) return DosError::kAccessDenied;
  return RewriteAll(step, plan);
}

DosError ListBatch::WriteEntries(OutBuffer& out, int lastByte, const Plan& plan) const {
  DosError e = DosError::kNone;
  for (std::size_t i = 0; i < plan.entries.size() && Ok(e); ++i) {
    const Plan::Entry& entry = plan.entries[i];
    e = entry.file->write(out, i == 0 ? lastByte : '\n', entry.codes);
  }
  return e;
}

// The entries at the end of the list: in place under one journal, or by a new list
// when they may not go in place, or as the first list of the directory.
DosError ListBatch::AppendAll(LockedList& step, Plan& plan) {
  const auto entries = [&](OutBuffer& out, int lastByte) { return WriteEntries(out, lastByte, plan); };
  if (step.list().type != dos::EntryType::kFile) {
    ScratchList list(held_, step, std::nullopt);
    DosError e = list.error();
    if (Ok(e)) {
      FileSink sink(list.file());
      OutBuffer out(sink);
      e = entries(out, -1);
    }
    return Ok(e) ? list.Keep(step.listName(), ScratchList::Put::kLinkIfAbsent, dos::kAttrHidden) : e;
  }
  dos::File list;
  ListEnd end;
  DosError e = held_.OpenFile(step.listName(), dos::HeldDirectory::Access::kReadWrite, list);
  if (Ok(e)) e = ReadListEnd(list, end);
  std::string bytes;
  if (Ok(e)) {
    StringSink sink(bytes);
    OutBuffer out(sink);
    e = entries(out, end.place.lastByte);
  }
  if (Ok(e) && !MayAppendInPlace(end, step, bytes.size())) {
    list.Close();
    ScratchList out(held_, step, step.list().permissions);
    e = CopyAroundCut(held_, step, out, end.place.cut, end.text, end.place.lastByte, entries);
    return Ok(e) ? out.Keep(step.listName(), ScratchList::Put::kReplace, dos::kAttrHidden) : e;
  }
  AppendJournal journal;
  if (Ok(e)) e = JournalOf(list, end, step.list(), std::move(bytes), journal);
  if (Ok(e)) e = WriteUnderJournal(held_, list, journal, end.size, step.list().permissions);
  if (list.IsOpen()) {
    const DosError closed = list.Close();
    if (Ok(e)) e = closed;
  }
  if (Ok(e)) held_.SetAttributes(step.listName(), dos::kAttrHidden);
  return e;
}

// The list without the lines of every file that drops them, with the batch's entries
// after it, in one new list; the list before the batch becomes descript.bak when a
// file of the batch wants the backup.
DosError ListBatch::RewriteAll(LockedList& step, Plan& plan) {
  ScratchList out(held_, step, step.list().permissions);
  if (!Ok(out.error())) return out.error();
  std::uint64_t length = 0;
  std::string tail;
  const auto copy = [&](ListReader& reader, OutBuffer& to) {
    CopyWithoutEntriesOf(reader, plan.drop, plan.longest, to);
  };
  DosError e = CopyListWithout(held_, step, out, copy, length, tail);
  const auto entries = [&](OutBuffer& to, int lastByte) { return WriteEntries(to, lastByte, plan); };
  if (Ok(e) && !plan.entries.empty()) e = PlaceAfterCopy(out, length, tail, entries);
  const std::optional<std::uint8_t> hidden =
      plan.entries.empty() ? std::nullopt : std::optional<std::uint8_t>(dos::kAttrHidden);
  if (Ok(e)) e = out.Seal(hidden);
  if (!Ok(e)) return e;
  const std::string backup = held_.Find(kBackupName);
  if (held_.Info(backup).type != dos::EntryType::kMissing) held_.Erase(backup);
  if (plan.backup) e = MakeBackup(held_, step, backup);
  if (Ok(e)) e = out.Keep(step.listName(), ScratchList::Put::kReplace, hidden);
  if (Ok(e) && plan.backup) held_.SetAttributes(backup, dos::kAttrArchive);
  return e;
}

void ListBatch::CommitOpenBatches() {
  for (ListBatch* batch = openBatches; batch != nullptr; batch = batch->nextOpen_) batch->Commit(true);
}

void ListBatch::CommitAtExit() {
  static const bool registered = std::atexit(CommitOpenBatches) == 0;
  (void)registered;
}

}  // namespace desclist
