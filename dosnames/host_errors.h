// What DOS says when a host call fails: one table from errno to DOS result codes.
// Pure: the caller passes the errno it saw.
#pragma once

#include "dosnames/dos_error.h"

namespace dosnames {

// The kind of call that failed: the same errno means different things to DOS for a
// file's data, its name, and a program start.
enum class HostCall {
  kMeta,   // names, attributes, directories
  kRead,   // a file's data
  kWrite,  // a file's data or length
  kStart,  // starting a program
};

// The DOS code for err. ENOENT gives kFileNotFound: a caller that can see that the
// directory above is missing says kPathNotFound itself.
DosError FromErrno(int err, HostCall call);

}  // namespace dosnames
