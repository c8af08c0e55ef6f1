// Host answers for DOS file handles (buffered byte and block access) and for the
// whole-file services: erase, rename, replace and link.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "dosnames/wildcard.h"
#include "env/dos_files.h"
#include "env/dos_text.h"
#include "env/held_directory.h"
#include "env/posix/host_calls.h"
#include "env/posix/host_fs.h"

namespace dos {

using dosnames::HostCall;

namespace {

// One buffer per open file, whatever its size: memory stays flat for big files.
constexpr std::size_t kBufferSize = 32 * 1024;

DosError Errno(HostCall op, const std::string& hostPath) {
  return host::FromErrno(errno, op, hostPath);
}

// Resolves a file path for a file service; a wildcard is never a file name here.
DosError ResolveFile(const ShortText& path, std::string& hostPath) {
  if (path.empty()) return DosError::kFileNotFound;
  if (const DosError e = host::Resolve(path, hostPath); !Ok(e)) return e;
  if (dosnames::HasWildcards(path.view())) return DosError::kFileNotFound;
  return DosError::kNone;
}

bool Writes(OpenMode mode) { return mode != OpenMode::kReadOnly && mode != OpenMode::kReadOnlyNoLink; }

}  // namespace

// ---- Opening ---------------------------------------------------------------------

namespace host {

DosError PrepareOpened(int fd, OpenMode mode, bool created, const std::string& hostPath) {
  struct stat st;
  DosError refused = DosError::kNone;
  if (::fstat(fd, &st) != 0) {
    refused = Errno(HostCall::kMeta, hostPath);
  } else if (!S_ISREG(st.st_mode)) {
    refused = DosError::kAccessDenied;
  } else if (Writes(mode) && !created && host::IsReadOnly(st)) {
    refused = DosError::kAccessDenied;  // even for root, as DOS refuses it
  }
  if (!Ok(refused)) {
    ::close(fd);
    return refused;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  const auto fail = [&](DosError e) {
    ::close(fd);
    return e;
  };
  if ((mode == OpenMode::kCreate || mode == OpenMode::kCreateNoLink) && !created) {
    // An existing file is made over as a new one: empty, with no attributes.
    if (host::Calls().ftruncate(fd, 0) != 0) return fail(Errno(HostCall::kWrite, hostPath));
    ::fremovexattr(fd, "user.DOSATTRIB");
  }
  if (mode == OpenMode::kAppend) {
    // Cut at the first end-of-file mark within the window at the end.
    const off_t size = st.st_size;
    const std::size_t tail = static_cast<std::size_t>(std::min<off_t>(size, kEofWindow));
    std::uint8_t last[kEofWindow];
    ssize_t got;
    do {
      got = ::pread(fd, last, tail, size - static_cast<off_t>(tail));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(Errno(HostCall::kRead, hostPath));
    const auto* mark = static_cast<const std::uint8_t*>(std::memchr(last, kEofMark, static_cast<std::size_t>(got)));
    if (mark != nullptr) {
      const off_t cut = size - static_cast<off_t>(tail) + (mark - last);
      if (host::Calls().ftruncate(fd, cut) != 0) return fail(Errno(HostCall::kWrite, hostPath));
    }
    if (::lseek(fd, 0, SEEK_END) < 0) return fail(Errno(HostCall::kMeta, hostPath));
  }

  return DosError::kNone;
}

}  // namespace host

// ---- File ---------------------------------------------------------------------

// The buffer holds either bytes read ahead (pos..len, the kernel offset at len) or
// bytes not yet written (0..pending, the kernel offset before them), never both.
struct File::Impl {
  int fd = -1;
  bool writable = false;
  std::unique_ptr<std::uint8_t[]> buf;
  std::size_t pos = 0, len = 0;
  std::size_t pending = 0;
  DosError last = DosError::kNone;
  std::string hostPath;

  DosError Set(DosError e) { return last = e; }

  DosError FlushWrites() {
    std::size_t done = 0;
    while (done < pending) {
      const ssize_t n = host::Calls().write(fd, buf.get() + done, pending - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const DosError e = n == 0 ? DosError::kDiskWriteError : Errno(HostCall::kWrite, hostPath);
        pending = 0;  // the bytes are lost; the error says so
        return e;
      }
      done += static_cast<std::size_t>(n);
    }
    pending = 0;
    return DosError::kNone;
  }

  // Gives back read-ahead bytes to the kernel offset, before a write or a seek.
  DosError DropReadAhead() {
    if (pos < len) {
      if (::lseek(fd, -static_cast<off_t>(len - pos), SEEK_CUR) < 0) {
        return Errno(HostCall::kRead, hostPath);
      }
    }
    pos = len = 0;
    return DosError::kNone;
  }

  // Makes read-ahead bytes available; false at the end or on an error (in err).
  bool Fill(DosError& err) {
    err = DosError::kNone;
    if (pos < len) return true;
    if (pending > 0) {
      if ((err = FlushWrites()) != DosError::kNone) return false;
    }
    pos = len = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buf.get(), kBufferSize);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        err = Errno(HostCall::kRead, hostPath);
        return false;
      }
      len = static_cast<std::size_t>(n);
      return n > 0;
    }
  }

  DosError CloseFd() {
    DosError e = FlushWrites();
    if (::close(fd) != 0 && Ok(e)) e = Errno(HostCall::kWrite, hostPath);
    fd = -1;
    writable = false;
    pos = len = pending = 0;
    buf.reset();
    return e;
  }
};

File::File() : impl_(std::make_unique<Impl>()) {}
File::~File() {
  if (IsOpen()) impl_->CloseFd();
}
File::File(File&&) noexcept = default;
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) impl_->CloseFd();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

bool File::IsOpen() const { return impl_ != nullptr && impl_->fd >= 0; }

DosError File::Open(const ShortText& path, OpenMode mode) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& f = *impl_;
  if (f.fd >= 0) f.CloseFd();
  std::string hostPath;
  if (const DosError e = ResolveFile(path, hostPath); !Ok(e)) return f.Set(e);

  // O_NONBLOCK keeps a FIFO from hanging the open; anything but a regular file is
  // refused below.
  constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  bool created = false;
  std::optional<host::NameChange> change;
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateNew || mode == OpenMode::kCreateNoLink) change.emplace(host::ParentOf(hostPath));
  switch (mode) {
    case OpenMode::kReadOnly:
      fd = ::open(hostPath.c_str(), O_RDONLY | kCommon);
      break;
    case OpenMode::kCreate:
      fd = host::Calls().openat(AT_FDCWD, hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kCommon, 0644);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = ::open(hostPath.c_str(), O_RDWR | kCommon);
      break;
    case OpenMode::kCreateNoLink:
      fd = host::Calls().openat(AT_FDCWD, hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kCommon, 0644);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = ::open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | kCommon);
      if (fd < 0 && errno == ELOOP) return f.Set(DosError::kAccessDenied);
      break;
    case OpenMode::kAppend:
    case OpenMode::kReadWrite:
      fd = ::open(hostPath.c_str(), O_RDWR | kCommon);
      break;
    case OpenMode::kCreateNew:
      // O_EXCL never follows a link in the last component: a planted one is "taken".
      fd = host::Calls().openat(AT_FDCWD, hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kCommon,
                                0644);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) return f.Set(DosError::kFileExists);
      break;
    case OpenMode::kReadOnlyNoLink:
      fd = ::open(hostPath.c_str(), O_RDONLY | O_NOFOLLOW | kCommon);
      if (fd < 0 && errno == ELOOP) return f.Set(DosError::kAccessDenied);
      break;
  }
  if (fd < 0) return f.Set(Errno(HostCall::kMeta, hostPath));
  if (created) change->Done({}, {host::BaseOf(hostPath)});

  if (const DosError e = host::PrepareOpened(fd, mode, created, hostPath); !Ok(e)) {
    return f.Set(e);
  }
  Adopt(fd, std::move(hostPath), Writes(mode));
  return f.Set(DosError::kNone);
}

void File::Adopt(int hostHandle, std::string hostPath, bool writable) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& f = *impl_;
  if (f.fd >= 0) f.CloseFd();
  f.fd = hostHandle;
  f.writable = writable;
  f.buf = std::make_unique<std::uint8_t[]>(kBufferSize);
  f.pos = f.len = f.pending = 0;
  f.hostPath = std::move(hostPath);
  f.Set(DosError::kNone);
}

bool File::ReadByte(std::uint8_t& byte) {
  if (!IsOpen()) {
    if (impl_) impl_->Set(DosError::kFileNotOpen);
    return false;
  }
  Impl& f = *impl_;
  DosError e;
  if (!f.Fill(e)) {
    f.Set(e);
    return false;
  }
  byte = f.buf[f.pos++];
  f.Set(DosError::kNone);
  return true;
}

bool File::AtEnd() {
  if (!IsOpen()) {
    if (impl_) impl_->Set(DosError::kFileNotOpen);
    return true;
  }
  DosError e;
  const bool more = impl_->Fill(e);
  impl_->Set(e);
  return !more;
}

DosError File::Read(void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  Impl& f = *impl_;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (done < count) {
    if (f.pos == f.len && f.pending == 0 && count - done >= kBufferSize) {
      // Big reads skip the buffer.
      const ssize_t n = ::read(f.fd, out + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return f.Set(Errno(HostCall::kRead, f.hostPath));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      continue;
    }
    DosError e;
    if (!f.Fill(e)) {
      if (!Ok(e)) return f.Set(e);
      break;
    }
    const std::size_t take = std::min(count - done, f.len - f.pos);
    std::memcpy(out + done, f.buf.get() + f.pos, take);
    f.pos += take;
    done += take;
  }
  return f.Set(DosError::kNone);
}

DosError File::Write(const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  Impl& f = *impl_;
  if (!f.writable) return f.Set(DosError::kAccessDenied);
  if (const DosError e = f.DropReadAhead(); !Ok(e)) return f.Set(e);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (done < count) {
    if (f.pending == 0 && count - done >= kBufferSize) {
      const ssize_t n = host::Calls().write(f.fd, in + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        return f.Set(n == 0 ? DosError::kDiskWriteError : Errno(HostCall::kWrite, f.hostPath));
      }
      done += static_cast<std::size_t>(n);
      continue;
    }
    const std::size_t take = std::min(count - done, kBufferSize - f.pending);
    std::memcpy(f.buf.get() + f.pending, in + done, take);
    f.pending += take;
    if (f.pending == kBufferSize) {
      if (const DosError e = f.FlushWrites(); !Ok(e)) return f.Set(e);
    }
    done += take;
  }
  return f.Set(DosError::kNone);
}

DosError File::Write(std::string_view bytes) {
  std::size_t done = 0;
  const DosError e = Write(bytes.data(), bytes.size(), done);
  if (Ok(e) && done != bytes.size()) return impl_->Set(DosError::kDiskWriteError);
  return e;
}

DosError File::WriteByte(std::uint8_t byte) {
  std::size_t done = 0;
  return Write(&byte, 1, done);
}

DosError File::Size(std::uint32_t& size) {
  size = 0;
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  Impl& f = *impl_;
  if (const DosError e = f.FlushWrites(); !Ok(e)) return f.Set(e);
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return f.Set(Errno(HostCall::kMeta, f.hostPath));
  size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
  return f.Set(DosError::kNone);
}

DosError File::Seek(std::uint32_t position) {
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  Impl& f = *impl_;
  if (const DosError e = f.FlushWrites(); !Ok(e)) return f.Set(e);
  f.pos = f.len = 0;
  if (::lseek(f.fd, static_cast<off_t>(position), SEEK_SET) < 0) {
    return f.Set(Errno(HostCall::kRead, f.hostPath));
  }
  return f.Set(DosError::kNone);
}

DosError File::Truncate() {
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  Impl& f = *impl_;
  if (!f.writable) return f.Set(DosError::kAccessDenied);
  if (const DosError e = f.FlushWrites(); !Ok(e)) return f.Set(e);
  if (const DosError e = f.DropReadAhead(); !Ok(e)) return f.Set(e);
  const off_t here = ::lseek(f.fd, 0, SEEK_CUR);
  if (here < 0 || host::Calls().ftruncate(f.fd, here) != 0) return f.Set(Errno(HostCall::kWrite, f.hostPath));
  return f.Set(DosError::kNone);
}

DosError File::Flush() {
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  return impl_->Set(impl_->FlushWrites());
}

DosError File::Sync() {
  if (const DosError e = Flush(); !Ok(e)) return e;
  if (host::Calls().fsync(impl_->fd) != 0) return impl_->Set(Errno(HostCall::kWrite, impl_->hostPath));
  return impl_->Set(DosError::kNone);
}

DosError File::Close() {
  if (!IsOpen()) return impl_ ? impl_->Set(DosError::kFileNotOpen) : DosError::kFileNotOpen;
  return impl_->Set(impl_->CloseFd());
}

DosError File::LastError() const { return impl_ ? impl_->last : DosError::kFileNotOpen; }

// ---- Whole files ----------------------------------------------------------------

DosError Erase(const ShortText& path) {
  std::string hostPath;
  if (const DosError e = ResolveFile(path, hostPath); !Ok(e)) return e;
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0) return Errno(HostCall::kMeta, hostPath);
  if (S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  if (!S_ISLNK(st.st_mode) && host::IsReadOnly(st)) return DosError::kAccessDenied;
  host::NameChange change(host::ParentOf(hostPath));
  if (host::Calls().unlinkat(AT_FDCWD, hostPath.c_str(), 0) != 0) return Errno(HostCall::kMeta, hostPath);
  change.Done({host::BaseOf(hostPath)}, {});
  return DosError::kNone;
}

namespace {

// Resolves both names of a two-name service; the source must exist.
DosError ResolvePair(const ShortText& from, const ShortText& to, std::string& hostFrom,
                     std::string& hostTo, struct stat& fromStat) {
  if (const DosError e = ResolveFile(from, hostFrom); !Ok(e)) return e;
  if (::lstat(hostFrom.c_str(), &fromStat) != 0) return Errno(HostCall::kMeta, hostFrom);
  if (to.empty() || dosnames::HasWildcards(to.view())) return DosError::kAccessDenied;
  if (const DosError e = host::Resolve(to, hostTo); !Ok(e)) return e;
  return DosError::kNone;
}

// A rename of our own: the listings of both directories (or the one) take it.
class PairChange {
 public:
  PairChange(const std::string& from, const std::string& to) : from_(from), to_(to) {
    if (host::ParentOf(from) != host::ParentOf(to)) toChange_.emplace(host::ParentOf(to));
  }
  void Done() {
    const std::string_view gone = host::BaseOf(from_), came = host::BaseOf(to_);
    if (!toChange_) return fromChange_.Done({gone}, {came});
    fromChange_.Done({gone}, {});
    toChange_->Done({}, {came});
  }
  // Something happened that the listings cannot follow.
  void Drop() {
    host::InvalidateDirectory(host::ParentOf(from_));
    host::InvalidateDirectory(host::ParentOf(to_));
  }

 private:
  const std::string& from_;
  const std::string& to_;
  host::NameChange fromChange_{host::ParentOf(from_)};
  std::optional<host::NameChange> toChange_;
};

DosError TargetError(const std::string& hostTo) {
  // A missing target directory is a path error; any other refusal is a denial.
  const int err = errno;
  if (err == ENOENT || err == ENOTDIR) {
    struct stat st;
    const std::string parent = host::ParentOf(hostTo);
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DosError::kPathNotFound;
  }
  return host::FromErrno(err, HostCall::kMeta, hostTo);
}

}  // namespace

DosError Rename(const ShortText& from, const ShortText& to) {
  std::string hostFrom, hostTo;
  struct stat st;
  if (const DosError e = ResolvePair(from, to, hostFrom, hostTo, st); !Ok(e)) return e;
  PairChange change(hostFrom, hostTo);
  if (host::Calls().renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) {
    change.Done();
    return DosError::kNone;
  }
  if (errno != EINVAL && errno != ENOSYS) return TargetError(hostTo);
  // A file system without the no-replace rename: a file goes by link and unlink,
  // which also refuses an existing target; a directory by a checked rename.
  if (!S_ISDIR(st.st_mode)) {
    if (host::Calls().linkat(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), 0) != 0) {
      return TargetError(hostTo);
    }
    if (host::Calls().unlinkat(AT_FDCWD, hostFrom.c_str(), 0) != 0) {
      change.Drop();
      return DosError::kNone;
    }
  } else {
    struct stat target;
    if (::lstat(hostTo.c_str(), &target) == 0) return DosError::kAccessDenied;
    if (host::Calls().renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), 0) != 0) {
      return TargetError(hostTo);
    }
  }
  change.Done();
  return DosError::kNone;
}

DosError ReplaceFile(const ShortText& from, const ShortText& to) {
  std::string hostFrom, hostTo;
  struct stat st;
  if (const DosError e = ResolvePair(from, to, hostFrom, hostTo, st); !Ok(e)) return e;
  if (S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  PairChange change(hostFrom, hostTo);
  if (host::Calls().renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), 0) != 0) {
    return TargetError(hostTo);
  }
  change.Done();
  return DosError::kNone;
}

DosError LinkFile(const ShortText& existing, const ShortText& link) {
  std::string hostFrom, hostTo;
  struct stat st;
  if (const DosError e = ResolvePair(existing, link, hostFrom, hostTo, st); !Ok(e)) return e;
  if (S_ISDIR(st.st_mode)) return DosError::kAccessDenied;
  host::NameChange change(host::ParentOf(hostTo));
  if (host::Calls().linkat(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), 0) != 0) {
    return errno == EEXIST ? DosError::kFileExists : TargetError(hostTo);
  }
  change.Done({}, {host::BaseOf(hostTo)});
  return DosError::kNone;
}

EntryInfo HeldDirectory::InfoOf(const File& file) {
  struct stat st;
  if (!file.impl_ || file.impl_->fd < 0 || ::fstat(file.impl_->fd, &st) != 0) return {};
  return InfoOfStat(st);
}

}  // namespace dos
