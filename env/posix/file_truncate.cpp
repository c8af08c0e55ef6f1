// Host answer for cutting a file back to a length: truncate(2) on the mapped host path.
#include "env/file_truncate.h"

#include <unistd.h>

#include <cerrno>

#include "env/dos_paths.h"
#include "env/posix/host_fs.h"

namespace dos {

DosError TruncateFile(const ShortText& path, std::uint32_t length) {
  const std::optional<std::string> hostPath = HostPath(path);
  if (!hostPath) return DosError::kInvalidDrive;
  if (::truncate(hostPath->c_str(), static_cast<off_t>(length)) == 0) return DosError::kNone;
  return host::FromErrno(errno, dosnames::HostCall::kWrite, *hostPath);
}

}  // namespace dos
