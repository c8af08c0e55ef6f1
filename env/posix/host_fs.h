// Shared host-side helpers of the DOS file-system layer: path resolution, errno
// translation, attributes and the folded-name cache. Internal to env/posix/.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "dosnames/dos_error.h"
#include "dosnames/host_errors.h"
#include "env/dos_files.h"
#include "env/short_text.h"

namespace dos {
struct EntryInfo;
// What a host stat says of a file, as the held directory reports it (held_directory.cpp).
EntryInfo InfoOfStat(const struct stat& st);
}  // namespace dos

namespace dos::host {

// The host path of a DOS path (as HostPath), or kInvalidDrive / kPathNotFound.
DosError Resolve(const ShortText& dosPath, std::string& hostPath);

// The host's current directory, or empty when it cannot be had.
std::string CurrentHostDirectory();

std::string ParentOf(const std::string& hostPath);        // "/a/b" -> "/a"; "/a" -> "/"
std::string_view BaseOf(const std::string& hostPath);     // "/a/b" -> "b"
std::string Join(const std::string& dir, std::string_view name);

// What DOS says when hostPath does not exist: kFileNotFound when its directory
// exists, kPathNotFound otherwise.
DosError MissingError(const std::string& hostPath);

// errno to a DOS code by the one table; ENOENT goes through MissingError(hostPath).
DosError FromErrno(int err, dosnames::HostCall call, const std::string& hostPath);

// Checks a file just opened as `mode` asks (a regular file; for writing, not read-only
// unless `created`) and readies it: blocking reads, an existing file made over as new
// for kCreate, the append cut for kAppend. On an error the handle is closed.
DosError PrepareOpened(int fd, OpenMode mode, bool created, const std::string& hostPath);

// DOS attributes of a host entry whose stat result is st.
std::uint8_t AttributesOf(const std::string& hostPath, const struct stat& st);
bool IsReadOnly(const struct stat& st);
// Sets the attributes of an open regular file whose stat result is st.
DosError SetFileAttributes(int fd, const struct stat& st, std::uint8_t attributes,
                           const std::string& hostPath);

// Packed DOS date and time of a host time stamp, in local time, clamped to
// 1980-01-01 .. 2107-12-31.
std::uint32_t PackHostTime(const struct timespec& ts);

// The first name in byte order in hostDir that folds (A-Z) to the folding of name,
// from the directory's cached listing. dirHandle, when given, is hostDir held open: the
// directory's stamp is read through it.
std::optional<std::string> FoldedLookup(const std::string& hostDir, std::string_view name,
                                        int dirHandle = -1);

// One of our own changes to the names in a directory, made through this layer. The
// cached listing of the directory takes the change instead of being read again, when it
// was current just before the change and the stamp the change gives the directory can
// be trusted; else the listing goes. Made before the host call; Done once it succeeded,
// with the names that went and came (a call that failed changes nothing, and one that
// changed something anyway moved the stamp).
class NameChange {
 public:
  explicit NameChange(std::string hostDir, int dirHandle = -1);
  NameChange(const NameChange&) = delete;
  NameChange& operator=(const NameChange&) = delete;
  void Done(std::initializer_list<std::string_view> gone, std::initializer_list<std::string_view> came);

 private:
  std::string dir_;
  int handle_;
  std::optional<struct timespec> before_;
};

// Drops a directory's cached listing (for a change the listing cannot follow).
void InvalidateDirectory(const std::string& hostDir);

// `prefix` followed by ten random letters and digits: the name of a scratch file or
// directory of our own, made with O_EXCL or a rename that does not replace.
std::string RandomName(std::string_view prefix);

}  // namespace dos::host
