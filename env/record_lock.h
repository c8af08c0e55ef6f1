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
    kHeld,    // the lock is ours
    kBreak,   // the user broke the wait (Ctrl-C): the break is pending for the console
    kFailed,  // the lock file could not be opened or locked: error() says why
  };

  RecordLock();
  ~RecordLock();  // releases
  RecordLock(RecordLock&&) noexcept;
  RecordLock& operator=(RecordLock&&) noexcept;
  RecordLock(const RecordLock&) = delete;
  RecordLock& operator=(const RecordLock&) = delete;

  // Opens the lock file `name` in `dir` (never through a link; made when missing, with
  // exactly `permissions` when they are given, else as any new file) and waits for its lock as long as it takes. When the wait
  // lasts longer than notice_ms, `notice` is called once, and the wait goes on. The
  // wait sleeps in the kernel and ends at once on a break.
  Outcome Take(const HeldDirectory& dir, std::string_view name,
               std::optional<std::uint32_t> permissions,
               int notice_ms, const std::function<void()>& notice);
  // Takes the lock only when it is free now (kFailed with kAccessDenied when not).
  Outcome TakeIfFree(const HeldDirectory& dir, std::string_view name,
                     std::optional<std::uint32_t> permissions);
  bool Held() const;
  DosError error() const { return error_; }
  void Release();

  // A short text kept in the lock file for the next holder (what a holder that was
  // killed left unfinished). Only while held.
  DosError ReadNote(std::string& text) const;
  DosError WriteNote(std::string_view text) const;

 private:
  Outcome Take(const HeldDirectory& dir, std::string_view name,
               std::optional<std::uint32_t> permissions, bool wait, int notice_ms,
               const std::function<void()>& notice);

  int fd_ = -1;
  DosError error_ = DosError::kNone;
};

}  // namespace dos
