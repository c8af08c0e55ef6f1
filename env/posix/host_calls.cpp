// The table of host calls: the real ones, unless a test has put its own in place.
#include "env/posix/host_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace dos::host {
namespace {

int RealOpenAt(int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); }

constexpr FileCalls kReal = {
    RealOpenAt, ::write, ::pwrite, ::ftruncate, ::fsync, ::renameat2, ::linkat, ::unlinkat,
};

}  // namespace

// Constant: in place before any code runs, and to the end of the program.
constinit FileCalls detail::calls = kReal;

const FileCalls& RealCalls() { return kReal; }

void SetCalls(const FileCalls& calls) { detail::calls = calls; }

}  // namespace dos::host
