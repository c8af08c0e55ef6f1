// The locked step: the lock on the list's lock file, what a killed holder left put
// right, and the list's entry for a file as it is under the lock.
#include "desclist/locked_list.h"

#include <algorithm>

#include "desclist/append_journal.h"
#include "desclist/entry_reader.h"
#include "desclist/list_core.h"
#include "env/console.h"
#include "env/host_notes.h"
#include "recognise/paths.h"

namespace desclist {
namespace {

constexpr std::string_view kScratchPrefix = ".descript.ion.new-";
constexpr std::size_t kScratchNameLength = kScratchPrefix.size() + 10;
constexpr int kLockNotice_ms = 2000;

// The directory whose list's lock a wait ran out on.
ShortText lockWaitRanOutIn;

std::string WhyLockFailed(DosError error) {
  return "could not lock descript.ion (error " +
         std::to_string(Code(Ok(error) ? DosError::kAccessDenied : error)) + ")";
}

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

}  // namespace

int LockedList::WaitFor(const ShortText& dosDir, int seconds) {
  return lockWaitRanOutIn == dosDir ? 0 : seconds * 1000;
}

LockedList::LockedList(const dos::HeldDirectory& dir, const ShortText& dosDirText, int wait_ms) : dir_(dir) {
  const ShortText dosDir = UpperCase(dosDirText);
  // A lock file made now gets the list's permission bits, so that every account that
  // may write the list may lock it.
  const dos::EntryInfo list = dir.Info(dir.Find(kListName));
  using Taken = dos::RecordLock::Outcome;
  const Taken outcome =
      wait_ms == 0 ? lock_.TakeIfFree(dir, kLockName, list)
                   : lock_.Take(dir, kLockName, list, wait_ms, kLockNotice_ms, [] {
                       con::Write(std::string_view("Waiting for descript.ion..."));
                       con::ShowPending();
                     });
  switch (outcome) {
    case Taken::kHeld:
      break;
    case Taken::kTimedOut:
      timedOut_ = true;
      if (wait_ms != 0) lockWaitRanOutIn = dosDirText;
      refusal_ = "descript.ion is locked by another process";
      return;
    case Taken::kNotOurs:
      refusal_ = std::string(kLockName) + " is not Quarvo's";
      host::Note("quarvo: " + dosDir.str() + std::string(kLockName) + " is not Quarvo's (" +
                 dos::WhyNotOurs(lock_.notOurs(), lock_.found()) + "): remove it");
      return;
    case Taken::kBreak:
    case Taken::kFailed:
      refusal_ = WhyLockFailed(lock_.error());
      return;
  }
  EraseStaleScratch(dir, lock_);
  // Before anything reads or writes the list: an append that a killed run left half
  // done is taken back.
  journalBlocked_ = RollBackUnfinishedAppend(dir, dir.Find(kListName), dosDir.view()) != JournalState::kNone;
  listName_ = dir.Find(kListName);
  list_ = dir.Info(listName_);
}

LockedList::Entry LockedList::LookUp(const ShortText& key) const {
  Entry entry;
  OpenList list;
  entry.error = dir_.OpenFile(listName_, dos::HeldDirectory::Access::kRead, list.file);
  if (Ok(entry.error)) entry.error = StartReading(list);
  if (!Ok(entry.error)) return entry;
  entry.found = LookupEntry(*list.reader, key, entry.codes.kept, entry.codes.uploader);
  entry.error = list.reader->error();
  return entry;
}

DosError LockedList::LookUpAll(const std::vector<ShortText>& keys, std::map<std::string, Entry>& entries) const {
  std::map<std::string, WantedCodes> wanted;
  std::size_t longest = 0;
  for (const ShortText& key : keys) {
    wanted.emplace(key.str(), WantedCodes{});
    longest = std::max(longest, key.size());
  }
  OpenList list;
  DosError e = dir_.OpenFile(listName_, dos::HeldDirectory::Access::kRead, list.file);
  if (Ok(e)) e = StartReading(list);
  if (!Ok(e)) return e;
  std::set<std::string> found;
  LookupEntries(*list.reader, wanted, longest, found);
  for (const std::string& key : found) {
    Entry& entry = entries[key];
    entry.found = true;
    entry.codes = EntryCodes{wanted[key].kept, wanted[key].uploader};
  }
  return list.reader->error();
}

void LockedList::NoteScratch(const std::string& name) {
  scratch_.push_back(name);
  std::string note;
  for (const std::string& s : scratch_) note += s + "\n";
  lock_.WriteNote(note);
}

void LockedList::ForgetScratch(const std::string& name) {
  std::erase(scratch_, name);
  std::string note;
  for (const std::string& s : scratch_) note += s + "\n";
  lock_.WriteNote(note);
}

}  // namespace desclist
