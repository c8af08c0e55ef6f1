// Host answer for the record lock: an fcntl write lock over the whole lock file.
// Open-file-description locks where the kernel has them (they belong to the open file,
// so no other descriptor of the process can drop them by closing the file), else the
// classic process locks. A wait that lasts is a blocking fcntl that a break (SIGINT)
// or a short interval timer interrupts, so the notice and a break are both seen in
// time without spinning.
#include "env/record_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "env/host_terminal.h"
#include "env/posix/host_calls.h"
#include "env/posix/host_fs.h"
#include "env/screen.h"

namespace dos {

using dosnames::HostCall;

namespace {

// How often a blocked wait wakes to look at the clock and the break flag.
constexpr int kWakeInterval_ms = 200;

void OnWake(int) {}

bool TryLock(int fd, bool& ofd, DosError& error) {
  for (;;) {
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, ofd ? F_OFD_SETLK : F_SETLK, &fl) == 0) return true;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EINVAL && ofd) {
      ofd = false;  // a kernel without open-file-description locks
      continue;
    }
    error = err == EAGAIN || err == EACCES ? DosError::kNone : host::FromErrno(err, HostCall::kMeta, "");
    return false;
  }
}

// The wake-up timer and its handler, set for the length of one wait.
class WakeTimer {
 public:
  WakeTimer() {
    struct sigaction sa = {};
    sa.sa_handler = OnWake;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the blocked fcntl returns
    ::sigaction(SIGALRM, &sa, &old_);
    Arm(true);
  }
  ~WakeTimer() {
    Arm(false);
    ::sigaction(SIGALRM, &old_, nullptr);
  }
  void Arm(bool on) {
    struct itimerval t = {};
    if (on) {
      t.it_interval.tv_usec = kWakeInterval_ms * 1000;
      t.it_value.tv_usec = kWakeInterval_ms * 1000;
    }
    ::setitimer(ITIMER_REAL, &t, nullptr);
  }

 private:
  struct sigaction old_ = {};
};

}  // namespace

RecordLock::RecordLock() = default;
RecordLock::~RecordLock() { Release(); }
RecordLock::RecordLock(RecordLock&& other) noexcept : fd_(other.fd_), error_(other.error_) {
  other.fd_ = -1;
}
RecordLock& RecordLock::operator=(RecordLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

bool RecordLock::Held() const { return fd_ >= 0; }

void RecordLock::Release() {
  // Closing the only descriptor of the lock file ends the lock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

RecordLock::Outcome RecordLock::TakeIfFree(const HeldDirectory& dir, std::string_view name,
                                           const EntryInfo& list) {
  return Take(dir, name, list, 0, 0, nullptr);
}

RecordLock::Outcome RecordLock::Take(const HeldDirectory& dir, std::string_view name,
                                     const EntryInfo& list, int wait_ms, int notice_ms,
                                     const std::function<void()>& notice) {
  Release();
  error_ = DosError::kNone;
  notOurs_ = NotOurs::kOurs;
  found_ = {};
  const auto fail = [&](DosError e, int fd) {
    if (fd >= 0) ::close(fd);
    error_ = e;
    return Outcome::kFailed;
  };
  const auto refuse = [&](NotOurs why, const EntryInfo& info, int fd) {
    if (fd >= 0) ::close(fd);
    notOurs_ = why;
    found_ = info;
    return Outcome::kNotOurs;
  };
  if (dir.handle() < 0) return fail(DosError::kPathNotFound, -1);
  const std::string n(name);
  const std::string hostPath = dir.hostPath(name);
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A lock file made now has the list's bits when there is a list.
  const bool listBits = list.type == EntryType::kFile;
  const auto bits = static_cast<mode_t>((listBits ? list.permissions : 0644) & 0777);
  host::NameChange change(host::ParentOf(hostPath), dir.handle());
  int fd = host::Calls().openat(dir.handle(), n.c_str(), kFlags | O_CREAT | O_EXCL, bits);
  if (fd >= 0) {
    // Exactly the list's bits, whatever the mask of this process.
    if (listBits && ::fchmod(fd, bits) != 0) {
      return fail(host::FromErrno(errno, HostCall::kMeta, hostPath), fd);
    }
    change.Done({}, {name});
    // Its name lasts, so that the notes it will carry do (once per directory: the lock
    // file stays for good).
    host::Calls().fsync(dir.handle());
  } else if (errno == EEXIST) {
    // One that is there already is judged before it is opened (a FIFO, a directory, a
    // link, another account's upload), and again by what was opened.
    const EntryInfo named = dir.Info(name);
    if (const NotOurs why = JudgeOurs(named, list); why != NotOurs::kOurs) return refuse(why, named, -1);
    fd = ::openat(dir.handle(), n.c_str(), kFlags);
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) != 0) return fail(host::FromErrno(errno, HostCall::kMeta, hostPath), fd);
      const EntryInfo opened = InfoOfStat(st);
      if (const NotOurs why = JudgeOurs(opened, list); why != NotOurs::kOurs) return refuse(why, opened, fd);
    }
  }
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) return refuse(NotOurs::kLink, dir.Info(name), -1);
    return fail(host::FromErrno(err, HostCall::kMeta, hostPath), -1);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail(host::FromErrno(errno, HostCall::kMeta, hostPath), fd);
  if (!S_ISREG(st.st_mode)) return refuse(NotOurs::kNotAFile, InfoOfStat(st), fd);

  bool ofd = true;
  DosError error = DosError::kNone;
  if (TryLock(fd, ofd, error)) {
    fd_ = fd;
    return Outcome::kHeld;
  }
  if (!Ok(error)) return fail(error, fd);
  if (wait_ms == 0) {
    ::close(fd);
    return Outcome::kTimedOut;
  }

  // Another process holds it: wait in the kernel, waking now and then.
  const long long start = bios::MonotonicMs();
  bool noticed = false;
  WakeTimer timer;
  for (;;) {
    if (term::Host().BreakPending()) {
      ::close(fd);
      return Outcome::kBreak;
    }
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, ofd ? F_OFD_SETLKW : F_SETLKW, &fl) == 0) break;
    const int err = errno;
    if (err != EINTR) return fail(host::FromErrno(err, HostCall::kMeta, hostPath), fd);
    const long long waited = bios::MonotonicMs() - start;
    if (wait_ms > 0 && waited >= wait_ms) {
      ::close(fd);
      return Outcome::kTimedOut;
    }
    if (!noticed && waited >= notice_ms) {
      noticed = true;
      // The console's own writes are not to be interrupted.
      timer.Arm(false);
      if (notice) notice();
      timer.Arm(true);
    }
  }
  fd_ = fd;
  return Outcome::kHeld;
}

DosError RecordLock::ReadNote(std::string& text) const {
  text.clear();
  if (fd_ < 0) return DosError::kInvalidHandle;
  char buffer[4096];
  ssize_t n;
  do {
    n = ::pread(fd_, buffer, sizeof buffer, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return host::FromErrno(errno, HostCall::kRead, "");
  text.assign(buffer, static_cast<std::size_t>(n));
  return DosError::kNone;
}

DosError RecordLock::WriteNote(std::string_view text) const {
  if (fd_ < 0) return DosError::kInvalidHandle;
  if (host::Calls().ftruncate(fd_, 0) != 0) return host::FromErrno(errno, HostCall::kWrite, "");
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        host::Calls().pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return host::FromErrno(errno, HostCall::kWrite, "");
    done += static_cast<std::size_t>(n);
  }
  // A note that names scratch files is on the disk before they are made: after a power
  // cut the next holder still finds them named, and erases them.
  if (!text.empty() && host::Calls().fsync(fd_) != 0 && errno != EINVAL) {
    return host::FromErrno(errno, HostCall::kWrite, "");
  }
  return DosError::kNone;
}

}  // namespace dos
