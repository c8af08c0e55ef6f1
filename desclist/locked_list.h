// One locked step on a directory's list: made by taking the lock on the lock file beside
// the list (.descript.ion.lock), it is the one holder of the list until it goes. Taking
// it also erases the scratch files a killed holder left and takes back an append that
// a killed run left unfinished, so that whoever holds it finds the list whole. It
// answers what the list holds for a file now, and keeps the names of the scratch files
// made under it in the lock file, for the next holder should this one be killed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dosnames/dos_error.h"
#include "env/held_directory.h"
#include "env/record_lock.h"
#include "env/short_text.h"

namespace desclist {

// What an old entry carries into the new one: its codes and its uploader line.
struct EntryCodes {
  ShortText kept = " ";
  ShortText uploader;
};

inline constexpr std::string_view kListName = "descript.ion";
inline constexpr std::string_view kLockName = ".descript.ion.lock";

class LockedList {
 public:
  // Takes the lock of the list in `dir` (`dosDir`, its DOS path as the pass spells it),
  // waiting at most wait_ms (none when 0) with "Waiting for descript.ion..." on the
  // file's line after two seconds.
  LockedList(const dos::HeldDirectory& dir, const ShortText& dosDir, int wait_ms);

  // How long a step on the list of `dosDir` waits, for a wait of `seconds`: not at all
  // once a wait on that list has run out, so that one stalled holder costs the pass
  // one wait, not one per file.
  static int WaitFor(const ShortText& dosDir, int seconds);
  LockedList(const LockedList&) = delete;
  LockedList& operator=(const LockedList&) = delete;

  bool held() const { return lock_.Held(); }
  // Why the lock is not held, in the words of the file's line.
  const std::string& refusal() const { return refusal_; }
  // The wait ran out while another process held the lock.
  bool timedOut() const { return timedOut_; }

  // The list's host name and what stands under it now.
  const std::string& listName() const { return listName_; }
  const dos::EntryInfo& list() const { return list_; }
  // The journal's name is taken by a file that is not ours: an append must not need it.
  bool journalBlocked() const { return journalBlocked_; }

  // The file's entry as the list holds it now (`key` in lower case).
  struct Entry {
    bool found = false;
    EntryCodes codes;
    DosError error = DosError::kNone;
  };
  Entry LookUp(const ShortText& key) const;
  // The entries of several files at once, in one read of the list (`keys` in lower
  // case); a key without an entry is not in the answer. kNone, or the read's error.
  DosError LookUpAll(const std::vector<ShortText>& keys, std::map<std::string, Entry>& entries) const;

  // A scratch file made under this lock, or one that is gone or in place.
  void NoteScratch(const std::string& name);
  void ForgetScratch(const std::string& name);

  // Hands the lock over (to a reader that keeps it while it reads).
  dos::RecordLock TakeLock() { return std::move(lock_); }

 private:
  const dos::HeldDirectory& dir_;
  dos::RecordLock lock_;
  std::string refusal_;
  bool timedOut_ = false;
  std::string listName_;
  dos::EntryInfo list_;
  bool journalBlocked_ = false;
  std::vector<std::string> scratch_;
};

}  // namespace desclist
