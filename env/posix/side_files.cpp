// Host side of a file's identity: its device and inode numbers.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "env/posix/host_fs.h"
#include "env/side_files.h"

namespace dos {

DosError FileIdentity(const ShortText& path, std::string& identity) {
  std::string hostPath;
  if (const DosError e = host::Resolve(path, hostPath); !Ok(e)) return e;
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0) {
    return host::FromErrno(errno, dosnames::HostCall::kMeta, hostPath);
  }
  identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  return DosError::kNone;
}

}  // namespace dos
