// Host answers for DOS file attributes: directory and read-only from the host's own
// file type and mode, hidden, system and archive in the user.DOSATTRIB attribute.
#include <errno.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "env/dos_attributes.h"
#include "env/dos_time.h"
#include "env/posix/host_fs.h"

namespace dos {

using dosnames::HostCall;
namespace {

constexpr const char* kAttrName = "user.DOSATTRIB";
// The bits the extended attribute carries; the others come from the host.
constexpr std::uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

}  // namespace

namespace host {
namespace {

// Reads the "0x22" text form. Other forms (a binary blob) count as absent.
std::optional<std::uint8_t> ReadStored(const std::string& hostPath) {
  char text[64];
  const ssize_t n = ::getxattr(hostPath.c_str(), kAttrName, text, sizeof text - 1);
  if (n <= 2) return std::nullopt;
  text[n] = '\0';
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text + 2, &end, 16);
  if (end == text + 2 || (*end != '\0') || value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

std::uint8_t AttributesOf(const std::string& hostPath, const struct stat& st) {
  const bool directory = S_ISDIR(st.st_mode);
  std::uint8_t attr = directory ? kAttrDirectory : 0;
  if (IsReadOnly(st)) attr |= kAttrReadOnly;
  if (const auto stored = ReadStored(hostPath)) {
    attr |= *stored & kStoredBits;
  } else if (!directory) {
    attr |= kAttrArchive;  // a file no one has marked reads as DOS gives a new file
  }
  const std::string_view base = BaseOf(hostPath);
  if (!base.empty() && base.front() == '.' && base != "." && base != "..") attr |= kAttrHidden;
  return attr;
}

std::uint32_t PackHostTime(const struct timespec& ts) {
  struct tm local = {};
  const time_t t = ts.tv_sec;
  if (::localtime_r(&t, &local) == nullptr) return PackTime(DateTime{});
  DateTime dt{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
              local.tm_hour,       local.tm_min,     local.tm_sec};
  if (dt.year < 1980) return PackTime(DateTime{});
  if (dt.year > 2107) return PackTime(DateTime{2107, 12, 31, 23, 59, 58});
  return PackTime(dt);
}

DosError SetFileAttributes(int fd, const struct stat& st, std::uint8_t attributes,
                           const std::string& hostPath) {
  if ((attributes & (kAttrVolume | kAttrDirectory | 0xC0)) != 0) return DosError::kAccessDenied;
  char text[8];
  const int n = std::snprintf(text, sizeof text, "0x%x", attributes & kStoredBits);
  if (::fsetxattr(fd, kAttrName, text, static_cast<std::size_t>(n), 0) != 0 && errno != ENOTSUP) {
    return FromErrno(errno, HostCall::kMeta, hostPath);
  }
  const mode_t mode = (attributes & kAttrReadOnly) != 0 ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
  if ((mode & 07777) != (st.st_mode & 07777) && ::fchmod(fd, mode & 07777) != 0) {
    return FromErrno(errno, HostCall::kMeta, hostPath);
  }
  return DosError::kNone;
}

}  // namespace host

DosError GetAttributes(const ShortText& path, std::uint8_t& attributes) {
  attributes = 0;
  std::string hostPath;
  if (const DosError e = host::Resolve(path, hostPath); !Ok(e)) return e;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    return host::FromErrno(errno, HostCall::kMeta, hostPath);
  }
  attributes = host::AttributesOf(hostPath, st);
  return DosError::kNone;
}

// As DOS: the volume bit is never settable, the directory bit only names what a
// directory already is. Read-only goes to the owner's write bit; the rest to the
// extended attribute, which a file system without them quietly does without.
DosError SetAttributes(const ShortText& path, std::uint8_t attributes) {
  std::string hostPath;
  if (const DosError e = host::Resolve(path, hostPath); !Ok(e)) return e;
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    return host::FromErrno(errno, HostCall::kMeta, hostPath);
  }
  const bool directory = S_ISDIR(st.st_mode);
  if ((attributes & kAttrVolume) != 0 || ((attributes & kAttrDirectory) != 0 && !directory) ||
      (attributes & 0xC0) != 0) {
    return DosError::kAccessDenied;
  }

  const auto setMode = [&](bool readOnly) -> DosError {
    const mode_t mode = readOnly ? (st.st_mode & ~S_IWUSR) : (st.st_mode | S_IWUSR);
    if ((mode & 07777) == (st.st_mode & 07777)) return DosError::kNone;
    if (::chmod(hostPath.c_str(), mode & 07777) != 0) {
      return host::FromErrno(errno, HostCall::kMeta, hostPath);
    }
    return DosError::kNone;
  };
  const auto setStored = [&]() -> DosError {
    char text[8];
    const unsigned stored = (attributes & kStoredBits) | (directory ? kAttrDirectory : 0);
    const int n = std::snprintf(text, sizeof text, "0x%x", stored);
    if (::setxattr(hostPath.c_str(), kAttrName, text, static_cast<std::size_t>(n), 0) == 0) {
      return DosError::kNone;
    }
    if (errno == ENOTSUP) return DosError::kNone;
    return host::FromErrno(errno, HostCall::kMeta, hostPath);
  };

  // Writing the extended attribute needs write access: clear read-only first,
  // set it last.
  const bool readOnly = (attributes & kAttrReadOnly) != 0;
  if (!readOnly) {
    if (const DosError e = setMode(false); !Ok(e)) return e;
    return setStored();
  }
  if (const DosError e = setStored(); !Ok(e)) return e;
  return setMode(true);
}

}  // namespace dos
