// Host answers for a held directory: a directory descriptor, and the *at() calls on
// single names relative to it (O_NOFOLLOW for writing, O_EXCL for files of our own).
#include "env/held_directory.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "dosnames/fold.h"
#include "dosnames/lookup.h"
#include "dosnames/short_name.h"
#include "env/posix/host_calls.h"
#include "env/posix/host_fs.h"

namespace dos {

using dosnames::HostCall;

struct HeldDirectory::Impl {
  int fd = -1;
  std::string hostPath;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
  std::string PathOf(std::string_view name) const { return host::Join(hostPath, name); }
  DosError Error(int err, std::string_view name) const {
    return host::FromErrno(err, HostCall::kMeta, PathOf(name));
  }
};

namespace {

// A name must be one component: the calls below never walk a path.
bool IsOneName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

constexpr int kCommon = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

HeldDirectory::HeldDirectory() = default;
HeldDirectory::~HeldDirectory() = default;
HeldDirectory::HeldDirectory(HeldDirectory&&) noexcept = default;
HeldDirectory& HeldDirectory::operator=(HeldDirectory&&) noexcept = default;

DosError HeldDirectory::Open(const ShortText& dosDir) {
  impl_.reset();
  auto impl = std::make_unique<Impl>();
  if (const DosError e = host::Resolve(dosDir, impl->hostPath); !Ok(e)) return e;
  impl->fd = ::open(impl->hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (impl->fd < 0) {
    const int err = errno;
    return err == ENOENT || err == ENOTDIR ? DosError::kPathNotFound
                                           : host::FromErrno(err, HostCall::kMeta, impl->hostPath);
  }
  impl_ = std::move(impl);
  return DosError::kNone;
}

void HeldDirectory::Adopt(int handle, std::string hostPath) {
  auto impl = std::make_unique<Impl>();
  impl->fd = handle;
  impl->hostPath = std::move(hostPath);
  impl_ = std::move(impl);
}

bool HeldDirectory::IsOpen() const { return impl_ != nullptr; }
const std::string& HeldDirectory::HostDirectory() const {
  static const std::string kNone;
  return impl_ ? impl_->hostPath : kNone;
}

int HeldDirectory::handle() const { return impl_ ? impl_->fd : -1; }
std::string HeldDirectory::hostPath(std::string_view name) const {
  return impl_ ? impl_->PathOf(name) : std::string(name);
}

std::string HeldDirectory::Find(std::string_view name) const {
  std::string exact(name);
  if (!impl_ || !IsOneName(name)) return exact;
  struct stat st;
  if (::fstatat(impl_->fd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return exact;
  // The upper-case spelling is the first in byte order of its folding, when it is there.
  const std::string upper = dosnames::UpperAscii(exact);
  if (upper != exact && ::fstatat(impl_->fd, upper.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return upper;
  if (auto folded = host::FoldedLookup(impl_->hostPath, name, impl_->fd)) return *folded;
  return exact;
}

EntryInfo InfoOfStat(const struct stat& st) {
  EntryInfo info;
  if (S_ISLNK(st.st_mode)) {
    info.type = EntryType::kLink;
  } else if (S_ISREG(st.st_mode)) {
    info.type = EntryType::kFile;
  } else if (S_ISDIR(st.st_mode)) {
    info.type = EntryType::kDirectory;
  } else {
    info.type = EntryType::kOther;
  }
  info.permissions = st.st_mode & 0777;
  info.readOnly = host::IsReadOnly(st);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  info.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  return info;
}

EntryInfo HeldDirectory::Info(std::string_view name) const {
  if (!impl_ || !IsOneName(name)) return {};
  struct stat st;
  if (::fstatat(impl_->fd, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return InfoOfStat(st);
}

EntryInfo HeldDirectory::Self() const {
  struct stat st;
  if (!impl_ || ::fstat(impl_->fd, &st) != 0) return {};
  return InfoOfStat(st);
}

std::vector<std::string> HeldDirectory::ShortNames() const {
  if (!impl_) return {};
  // A listing of its own: the held handle's position is not disturbed.
  const int fd = ::openat(impl_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return {};
  }
  dosnames::FoldedNames listed;
  while (const struct dirent* e = ::readdir(d)) {
    if (dosnames::IsShortName(e->d_name)) listed.Add(e->d_name);
  }
  ::closedir(d);
  std::vector<std::string> names = listed.Firsts();
  std::sort(names.begin(), names.end());
  return names;
}

DosError HeldDirectory::OpenFile(std::string_view name, Access access, File& file,
                                 std::optional<std::uint32_t> permissions) const {
  if (!impl_) return DosError::kPathNotFound;
  if (!IsOneName(name)) return DosError::kFileNotFound;
  const std::string n(name);
  int fd = -1;
  OpenMode mode = OpenMode::kReadOnly;
  std::optional<host::NameChange> change;
  switch (access) {
    case Access::kRead:
      fd = ::openat(impl_->fd, n.c_str(), O_RDONLY | kCommon);
      break;
    case Access::kReadNoLink:
      fd = ::openat(impl_->fd, n.c_str(), O_RDONLY | O_NOFOLLOW | kCommon);
      break;
    case Access::kReadWrite:
      mode = OpenMode::kReadWrite;
      fd = ::openat(impl_->fd, n.c_str(), O_RDWR | O_NOFOLLOW | kCommon);
      break;
    case Access::kAppend:
      mode = OpenMode::kAppend;
      fd = ::openat(impl_->fd, n.c_str(), O_RDWR | O_NOFOLLOW | kCommon);
      break;
    case Access::kCreateNew:
      mode = OpenMode::kCreate;
      change.emplace(impl_->hostPath, impl_->fd);
      fd = host::Calls().openat(impl_->fd, n.c_str(), O_RDWR | O_CREAT | O_EXCL | kCommon,
                                static_cast<mode_t>(permissions.value_or(0644) & 0777));
      // The mask of the process would narrow what every account that shares the
      // directory needs.
      if (fd >= 0 && permissions && ::fchmod(fd, static_cast<mode_t>(*permissions & 0777)) != 0) {
        const int err = errno;
        ::close(fd);
        host::Calls().unlinkat(impl_->fd, n.c_str(), 0);
        return impl_->Error(err, name);
      }
      break;
  }
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP) return DosError::kAccessDenied;  // a link, refused
    if (err == EEXIST) return DosError::kFileExists;
    return impl_->Error(err, name);
  }
  if (change) change->Done({}, {name});
  const std::string hostPath = impl_->PathOf(name);
  if (const DosError e = host::PrepareOpened(fd, mode, access == Access::kCreateNew, hostPath); !Ok(e)) {
    return e;
  }
  file.Adopt(fd, hostPath, access != Access::kRead && access != Access::kReadNoLink);
  return DosError::kNone;
}

std::string HeldDirectory::RandomName(std::string_view prefix) { return host::RandomName(prefix); }

DosError HeldDirectory::Replace(std::string_view from, std::string_view to) const {
  if (!impl_) return DosError::kPathNotFound;
  if (!IsOneName(from) || !IsOneName(to)) return DosError::kAccessDenied;
  host::NameChange change(impl_->hostPath, impl_->fd);
  const std::string fromName(from), toName(to);
  if (host::Calls().renameat2(impl_->fd, fromName.c_str(), impl_->fd, toName.c_str(), 0) != 0) {
    return impl_->Error(errno, to);
  }
  change.Done({from}, {to});
  return DosError::kNone;
}

DosError HeldDirectory::Link(std::string_view existing, std::string_view link) const {
  if (!impl_) return DosError::kPathNotFound;
  if (!IsOneName(existing) || !IsOneName(link)) return DosError::kAccessDenied;
  host::NameChange change(impl_->hostPath, impl_->fd);
  const std::string existingName(existing), linkName(link);
  if (host::Calls().linkat(impl_->fd, existingName.c_str(), impl_->fd, linkName.c_str(), 0) != 0) {
    return errno == EEXIST ? DosError::kFileExists : impl_->Error(errno, link);
  }
  change.Done({}, {link});
  return DosError::kNone;
}

DosError HeldDirectory::Erase(std::string_view name) const {
  if (!impl_) return DosError::kPathNotFound;
  if (!IsOneName(name)) return DosError::kFileNotFound;
  host::NameChange change(impl_->hostPath, impl_->fd);
  if (host::Calls().unlinkat(impl_->fd, std::string(name).c_str(), 0) != 0) {
    return errno == EISDIR ? DosError::kAccessDenied : impl_->Error(errno, name);
  }
  change.Done({name}, {});
  return DosError::kNone;
}

DosError HeldDirectory::SetAttributes(std::string_view name, std::uint8_t attributes) const {
  if (!impl_) return DosError::kPathNotFound;
  if (!IsOneName(name)) return DosError::kFileNotFound;
  const int fd = ::openat(impl_->fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | kCommon);
  if (fd < 0) return errno == ELOOP ? DosError::kAccessDenied : impl_->Error(errno, name);
  struct stat st;
  DosError e = DosError::kNone;
  if (::fstat(fd, &st) != 0) {
    e = impl_->Error(errno, name);
  } else if (!S_ISREG(st.st_mode)) {
    e = DosError::kAccessDenied;
  } else {
    e = host::SetFileAttributes(fd, st, attributes, impl_->PathOf(name));
  }
  ::close(fd);
  return e;
}

DosError HeldDirectory::Sync() const {
  if (!impl_) return DosError::kPathNotFound;
  if (host::Calls().fsync(impl_->fd) != 0 && errno != EINVAL) {
    return host::FromErrno(errno, HostCall::kWrite, impl_->hostPath);
  }
  return DosError::kNone;
}

}  // namespace dos
