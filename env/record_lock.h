// One writer at a time: an exclusive lock on a lock file in a held directory, which
// every process that keeps to the same lock file waits for, on this host and on hosts
// that share the directory over a network file system that carries record locks. The
// lock dies with the process that holds it, however it ends. Only what the program
// asks; env/posix/ answers it with fcntl record locks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dosnames/dos_error.h"
#include "env/held_directory.h"

namespace dos {

class RecordLock {
 public:
  enum class Outcome {
    kHeld,      // the lock is ours
    kBreak,     // the user broke the wait (Ctrl-C): the break is pending for the console
    kFailed,    // the lock file could not be opened or locked: error() says why
    kNotOurs,   // a file under the lock file's name that is not ours: notOurs() says why
    kTimedOut,  // another process held the lock for all of the wait
  };

  RecordLock();
  ~RecordLock();  // releases
  RecordLock(RecordLock&&) noexcept;
  RecordLock& operator=(RecordLock&&) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Opens the lock file `name` in `dir` (never through a link; made when missing, with
  // exactly the permission bits of `list` when that is a file, else as any new file) and
  // waits for its lock at most wait_ms (none when 0, without end when negative). Only a
  // lock file that is ours by the rule of JudgeOurs (held_directory.h) against `list` is
  // locked: another account's file under the name is never opened for writing. When
  // the wait lasts longer than notice_ms, `notice` is called once, and the wait goes
  // on. The wait sleeps in the kernel and ends at once on a break.
  Outcome Take(const HeldDirectory& dir, std::string_view name, const EntryInfo& list, int wait_ms,
               int notice_ms, const std::function<void()>& notice);
  // Takes the lock only when it is free now (kTimedOut when not).
  Outcome TakeIfFree(const HeldDirectory& dir, std::string_view name, const EntryInfo& list);
  bool Held() const;
  DosError error() const { return error_; }
  // After kNotOurs: why, and what stands under the name.
  NotOurs notOurs() const { return notOurs_; }
  const EntryInfo& found() const { return found_; }
  void Release();

  // A short text kept in the lock file for the next holder (what a holder that was
  // killed left unfinished); one that is not empty is synced. Only while held.
  DosError ReadNote(std::string& text) const;
  DosError WriteNote(std::string_view text) const;

 private:
  int fd_ = -1;
  DosError error_ = DosError::kNone;
  NotOurs notOurs_ = NotOurs::kOurs;
  EntryInfo found_;
};

}  // namespace dos
