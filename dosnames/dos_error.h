// DOS result codes: every DOS service answers with one of these, as DOS did in AX.
#pragma once

#include <cstdint>

enum class DosError : std::uint16_t {
  kNone = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotEnoughMemory = 8,
  kBadFormat = 11,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // removing the current directory
  kNotSameDevice = 17,     // a rename across file systems
  kNoMoreFiles = 18,
  kWriteProtect = 19,
  kFileExists = 80,
  kCannotMake = 82,
  // Run-time error codes of the file system layer (as a DOS runtime reports them).
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

inline bool Ok(DosError e) { return e == DosError::kNone; }
inline int Code(DosError e) { return static_cast<int>(e); }
