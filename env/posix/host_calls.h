// The host calls that change what stays on the disk after a power cut: making and
// writing files, syncing them, and the names of a directory (rename, link, erase).
// The list's files (and every other file of the file services) go through this one
// table, so that a test can stand in for the host and lose what was not synced, as a
// power cut loses it. The program never changes the table: it is the real calls, one
// indirect call each. Internal to env/posix/ (and its tests).
//
// What does not go through it: reads, stat and close (they change nothing on the disk),
// attributes (fchmod, extended attributes) and the WorkDir's claim (dir_claim.cpp),
// whose loss after a power cut is a directory swept again by the next run.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace dos::host {

struct FileCalls {
  // openat(2) with its mode always given: the opens that may make a file (O_CREAT).
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* bytes, std::size_t count);
  ssize_t (*pwrite)(int fd, const void* bytes, std::size_t count, off_t at);
  int (*ftruncate)(int fd, off_t length);
  int (*fsync)(int fd);
  // renameat2(2); flags 0 is rename(2) and renameat(2).
  int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
  int (*unlinkat)(int dir, const char* name, int flags);
};

namespace detail {
extern FileCalls calls;
}
// The calls in use.
inline const FileCalls& Calls() { return detail::calls; }
// The real calls of the host.
const FileCalls& RealCalls();
// Puts `calls` in place of the calls in use, for a test that stands in for the host;
// set before the files it watches are touched, and once: the program itself never
// calls it.
void SetCalls(const FileCalls& calls);

}  // namespace dos::host
