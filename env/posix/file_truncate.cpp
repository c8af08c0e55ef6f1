// Host answer for cutting a file back to a length: truncate(2) on the mapped host path.
#include "env/file_truncate.h"

#include <unistd.h>

#include <cerrno>

#include "env/dos_files.h"

namespace dos {

DosError TruncateFile(const ShortText& path, std::uint32_t length) {
  const std::optional<std::string> host = HostPath(path);
  if (!host) return DosError::kInvalidDrive;
  if (::truncate(host->c_str(), static_cast<off_t>(length)) == 0) return DosError::kNone;
  switch (errno) {
    case ENOENT: return DosError::kFileNotFound;
    case ENOTDIR: return DosError::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return DosError::kAccessDenied;
    default: return DosError::kDiskWriteError;
  }
}

}  // namespace dos
