// Host answers for directory claims: flock(2) on a descriptor of the directory itself.
// The lock belongs to the open file description, so it ends when the process does
// (killed or not) and leaves nothing behind that would keep the directory from being
// removed. A directory is made under a dot-name of its own, locked, and only then
// given its name (renameat2 without replacing), so whoever finds the name finds it held.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "env/dir_claim.h"
#include "dosnames/wildcard.h"
#include "env/posix/host_fs.h"

namespace dos {

struct DirectoryClaim::Impl {
  int parentFd = -1;
  int fd = -1;  // the directory, locked
  std::string hostPath;
  std::string name;  // its name in the parent

  ~Impl() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    if (parentFd >= 0) ::close(parentFd);
    fd = parentFd = -1;
  }
};

namespace {

// The mark's name: a dot-name no DOS search lists, and no name an unpacker writes (they
// write 8.3 names). An empty file, so that a full disk still takes it.
constexpr const char* kMarkName = ".quarvo-workdir";

// Puts the mark into the directory open as fd; an existing mark is left as it is.
bool PutMark(int fd) {
  const int mark = ::openat(fd, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mark < 0) return errno == EEXIST;
  ::close(mark);
  return true;
}

// Renames taken apart by another process, then put back, more often than this mean
// something keeps churning the name; the claim then fails instead of looping.
constexpr int kAttempts = 64;

// True while the name in the parent still names the directory open as fd.
bool StillNamed(int parentFd, const std::string& name, int fd) {
  struct stat named, held;
  return ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

int OpenDirectoryAt(int parentFd, const std::string& name) {
  return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A locked descriptor, or -1 with errno set (EWOULDBLOCK: another process holds it).
int LockOrClose(int fd) {
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return fd;
  const int err = errno;
  ::close(fd);
  errno = err;
  return -1;
}

enum class Make { kMade, kNameTaken, kFailed };

// Makes the directory `name` already locked, as fd. kNameTaken: another process made
// or put something under the name first.
Make MakeLocked(int parentFd, const std::string& name, int& fd, int& err) {
  std::string scratch;
  for (int i = 0;; ++i) {
    scratch = host::RandomName(".quarvo-");
    if (::mkdirat(parentFd, scratch.c_str(), 0700) == 0) break;
    if (errno != EEXIST || i == kAttempts) {
      err = errno;
      return Make::kFailed;
    }
  }
  fd = OpenDirectoryAt(parentFd, scratch);
  if (fd >= 0) fd = LockOrClose(fd);
  if (fd >= 0 && !PutMark(fd)) {
    err = errno;
    ::unlinkat(fd, kMarkName, 0);
    ::close(fd);
    ::unlinkat(parentFd, scratch.c_str(), AT_REMOVEDIR);
    return Make::kFailed;
  }
  if (fd < 0) {
    err = errno;
    ::unlinkat(parentFd, scratch.c_str(), AT_REMOVEDIR);
    return Make::kFailed;
  }
  if (::renameat2(parentFd, scratch.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE) == 0) {
    return Make::kMade;
  }
  err = errno;
  ::unlinkat(fd, kMarkName, 0);
  ::unlinkat(parentFd, scratch.c_str(), AT_REMOVEDIR);
  ::close(fd);
  fd = -1;
  if (err == EEXIST) return Make::kNameTaken;
  if (err != EINVAL && err != ENOSYS) return Make::kFailed;
  // A file system without renames that refuse to replace: made in place, with a moment
  // between making and locking in which another claim may take it first.
  if (::mkdirat(parentFd, name.c_str(), 0700) != 0) {
    err = errno;
    return err == EEXIST ? Make::kNameTaken : Make::kFailed;
  }
  fd = OpenDirectoryAt(parentFd, name);
  if (fd >= 0) fd = LockOrClose(fd);
  if (fd < 0) return Make::kNameTaken;
  if (!PutMark(fd)) {
    err = errno;
    ::close(fd);
    fd = -1;
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    return Make::kFailed;
  }
  return Make::kMade;
}

}  // namespace

DirectoryClaim::DirectoryClaim() = default;
DirectoryClaim::~DirectoryClaim() = default;
DirectoryClaim::DirectoryClaim(DirectoryClaim&&) noexcept = default;
DirectoryClaim& DirectoryClaim::operator=(DirectoryClaim&&) noexcept = default;

DirectoryClaim DirectoryClaim::Take(const ShortText& path) {
  DirectoryClaim claim;
  auto fail = [&claim](DosError e) {
    claim.impl_.reset();
    claim.outcome_ = Outcome::kFailed;
    claim.error_ = e;
    return std::move(claim);
  };
  if (path.empty() || dosnames::HasWildcards(path.view())) return fail(DosError::kPathNotFound);
  auto impl = std::make_unique<Impl>();
  if (const DosError e = host::Resolve(path, impl->hostPath); !Ok(e)) return fail(e);
  impl->name = std::string(host::BaseOf(impl->hostPath));
  if (impl->name.empty() || impl->name == "." || impl->name == "..") {
    return fail(DosError::kAccessDenied);  // a root, or no name of its own
  }
  const std::string parent = host::ParentOf(impl->hostPath);
  impl->parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (impl->parentFd < 0) {
    const int err = errno;
    return fail(err == ENOENT || err == ENOTDIR
                    ? DosError::kPathNotFound
                    : host::FromErrno(err, dosnames::HostCall::kMeta, parent));
  }

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    int fd = OpenDirectoryAt(impl->parentFd, impl->name);
    if (fd >= 0) {
      // Looked at before the lock: one that is not ours is never claimed.
      struct stat st;
      if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(host::FromErrno(err, dosnames::HostCall::kMeta, impl->hostPath));
      }
      if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        claim.outcome_ = st.st_uid != ::geteuid() ? Outcome::kNotOwned : Outcome::kOpenToOthers;
        return claim;
      }
      fd = LockOrClose(fd);
      if (fd < 0) {
        if (errno == EWOULDBLOCK) {
          claim.outcome_ = Outcome::kHeld;
          return claim;
        }
        return fail(host::FromErrno(errno, dosnames::HostCall::kMeta, impl->hostPath));
      }
      // Removed (or replaced) by its last holder between the open and the lock.
      if (!StillNamed(impl->parentFd, impl->name, fd)) {
        ::close(fd);
        continue;
      }
      impl->fd = fd;
      claim.impl_ = std::move(impl);
      claim.outcome_ = Outcome::kExisting;
      return claim;
    }
    const int err = errno;
    if (err == ELOOP || err == ENOTDIR) {
      struct stat st;
      const bool link = ::fstatat(impl->parentFd, impl->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(st.st_mode);
      claim.outcome_ = link ? Outcome::kLink : Outcome::kNotDirectory;
      return claim;
    }
    if (err != ENOENT) return fail(host::FromErrno(err, dosnames::HostCall::kMeta, impl->hostPath));

    int makeErr = 0;
    switch (MakeLocked(impl->parentFd, impl->name, fd, makeErr)) {
      case Make::kMade:
        host::InvalidateDirectory(parent);
        impl->fd = fd;
        claim.impl_ = std::move(impl);
        claim.outcome_ = Outcome::kMade;
        return claim;
      case Make::kNameTaken:
        continue;
      case Make::kFailed:
        return fail(makeErr == ENOENT ? DosError::kPathNotFound
                                      : host::FromErrno(makeErr, dosnames::HostCall::kMeta, parent));
    }
  }
  return fail(DosError::kAccessDenied);
}

DosError DirectoryClaim::RemoveAndRelease() {
  if (!Holds() || !impl_) return DosError::kPathNotFound;
  DosError result = DosError::kNone;
  struct stat cwd, held;
  if (!StillNamed(impl_->parentFd, impl_->name, impl_->fd)) {
    result = DosError::kPathNotFound;
  } else if (::stat(".", &cwd) == 0 && ::fstat(impl_->fd, &held) == 0 &&
             cwd.st_dev == held.st_dev && cwd.st_ino == held.st_ino) {
    result = DosError::kCurrentDirectory;
  } else if (::unlinkat(impl_->fd, kMarkName, 0) != 0 && errno != ENOENT) {
    result = host::FromErrno(errno, dosnames::HostCall::kMeta, impl_->hostPath);
  } else if (::unlinkat(impl_->parentFd, impl_->name.c_str(), AT_REMOVEDIR) != 0) {
    result = host::FromErrno(errno, dosnames::HostCall::kMeta, impl_->hostPath);
    // Not empty: it stays, and stays ours.
    PutMark(impl_->fd);
  } else {
    host::InvalidateDirectory(impl_->hostPath);
    host::InvalidateDirectory(host::ParentOf(impl_->hostPath));
  }
  Release();
  return result;
}

bool DirectoryClaim::Marked() const {
  struct stat st;
  return Holds() && impl_ && ::fstatat(impl_->fd, kMarkName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(st.st_mode);
}

DosError DirectoryClaim::Mark() const {
  if (!Holds() || !impl_) return DosError::kPathNotFound;
  if (!PutMark(impl_->fd)) return host::FromErrno(errno, dosnames::HostCall::kMeta, impl_->hostPath);
  return DosError::kNone;
}

void DirectoryClaim::Unmark() const {
  if (Holds() && impl_) ::unlinkat(impl_->fd, kMarkName, 0);
}

DosError DirectoryClaim::Hold(HeldDirectory& directory) const {
  if (!Holds() || !impl_) return DosError::kPathNotFound;
  // A handle of its own (not a duplicate, which would share the lock and keep it
  // alive after the claim lets go).
  const int fd = ::openat(impl_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return host::FromErrno(errno, dosnames::HostCall::kMeta, impl_->hostPath);
  directory.Adopt(fd, impl_->hostPath);
  return DosError::kNone;
}

void DirectoryClaim::Release() {
  impl_.reset();
  outcome_ = Outcome::kNone;
  error_ = DosError::kNone;
}

void WaitForReleasedClaims(int timeout_ms) {
  // A released claim leaves no trace to wait on, so the wait is a sleep. A signal (the
  // break) ends poll() at once whatever its handler's flags; one that lands just before
  // the sleep is seen after it.
  ::poll(nullptr, 0, timeout_ms);
}

}  // namespace dos
