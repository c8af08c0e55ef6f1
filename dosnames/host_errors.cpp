// errno to DOS result codes.
#include "dosnames/host_errors.h"

#include <cerrno>
#include <optional>

namespace dosnames {
namespace {

// errno, what it means for a file call and for a program start. An empty answer
// falls to the call's own default (below).
struct Row {
  int err;
  std::optional<DosError> file;
  std::optional<DosError> start;
};

constexpr Row kRows[] = {
    {ENOENT, DosError::kFileNotFound, DosError::kFileNotFound},
    {ENOTDIR, DosError::kPathNotFound, DosError::kPathNotFound},
    {ELOOP, DosError::kPathNotFound, DosError::kPathNotFound},
    {ENAMETOOLONG, DosError::kPathNotFound, DosError::kPathNotFound},
    {EACCES, DosError::kAccessDenied, DosError::kAccessDenied},
    {EPERM, DosError::kAccessDenied, DosError::kAccessDenied},
    {EISDIR, DosError::kAccessDenied, DosError::kAccessDenied},
    {EEXIST, DosError::kAccessDenied, {}},
    {ENOTEMPTY, DosError::kAccessDenied, {}},
    {EBUSY, DosError::kAccessDenied, {}},
    {ETXTBSY, DosError::kAccessDenied, {}},  // a program still being written does not start
    {EROFS, DosError::kWriteProtect, {}},
    {EMFILE, DosError::kTooManyOpenFiles, DosError::kTooManyOpenFiles},
    {ENFILE, DosError::kTooManyOpenFiles, DosError::kTooManyOpenFiles},
    {ENOMEM, DosError::kNotEnoughMemory, DosError::kNotEnoughMemory},
    {EAGAIN, {}, DosError::kNotEnoughMemory},  // no process to be had
    {EBADF, DosError::kInvalidHandle, {}},
    {ENOSPC, DosError::kDiskWriteError, {}},
    {EDQUOT, DosError::kDiskWriteError, {}},
    {EFBIG, DosError::kDiskWriteError, {}},
    {EXDEV, DosError::kNotSameDevice, {}},
};

DosError Default(HostCall call) {
  switch (call) {
    case HostCall::kRead: return DosError::kDiskReadError;
    case HostCall::kWrite: return DosError::kDiskWriteError;
    case HostCall::kStart: return DosError::kBadFormat;  // ENOEXEC, E2BIG and the rest
    case HostCall::kMeta: break;
  }
  return DosError::kAccessDenied;
}

}  // namespace

DosError FromErrno(int err, HostCall call) {
  if (err == 0) return DosError::kNone;
  for (const Row& row : kRows) {
    if (row.err != err) continue;
    const std::optional<DosError>& answer = call == HostCall::kStart ? row.start : row.file;
    if (answer) return *answer;
    break;
  }
  return Default(call);
}

}  // namespace dosnames
