// The member sink: an unnamed temporary file in the WorkDir (O_TMPFILE, or a hidden
// name where the file system has none), linked under a hidden name and renamed onto
// the 8.3 name only when complete.
#include "outside/standin/member_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace standin {
namespace {

// Writes extracted members into one directory so that a short name shows either its former file or
// a complete new one. OpenDirectory comes first; then each member goes through Begin, any number
// of Write calls and Commit, or Abort to drop it. One member is in progress at a time, held in
// fileFd_, tempName_ and written_. callBytes_ and landedNames_ outlive the single member and carry
// the size limit of the whole call and the choice between equal names.
std::string HiddenTempName() {
  static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
  char name[32];
  std::snprintf(name, sizeof name, ".qv%016llx", static_cast<unsigned long long>(random()));
  return name;
}

}  // namespace

MemberSink::~MemberSink() {
  // Abort may have to unlink a hidden name relative to dirFd_, so it must run before the directory
  // is closed.
  Abort();
  if (dirFd_ >= 0) close(dirFd_);
}

void MemberSink::Say(std::string_view text) const {
  std::string line = tool_ + ": " + std::string(text) + "\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

bool MemberSink::OpenDirectory(const std::string& hostDir) {
  // Every later create, link, rename and unlink goes through this descriptor, so they all reach
  // the same directory even if its path changes meanwhile.
  dirFd_ = open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0) {
    Say("cannot open target directory " + hostDir + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// Judges by the declared size, before any file is made; Write checks again with the bytes that
// really come.
bool MemberSink::Admits(std::string_view shortName, std::uint64_t declaredSize) {
  if (declaredSize > limits_.perMember) {
    Say(std::string(shortName) + ": larger than " + std::to_string(limits_.perMember) +
        " bytes, not extracted");
    return false;
  }
  const auto replaced = landedNames_.find(shortName);
  const std::uint64_t freed = replaced == landedNames_.end() ? 0 : replaced->second.size;
  // A member that replaces a landed one gives that one's bytes back. With a limit of 100, 80 bytes
  // landed and 30 of them under this name, a member of 50 still fits: 80 - 30 + 50.
  if (callBytes_ - freed + declaredSize > limits_.perCall) {
    Say(std::string(shortName) + ": the call's limit of " + std::to_string(limits_.perCall) +
        " bytes is reached, not extracted");
    return false;
  }
  return true;
}

bool MemberSink::Outranked(std::string_view shortName, std::size_t depth) const {
  const auto it = landedNames_.find(shortName);
  // At equal depth the file already landed stays; only a smaller depth may replace it.
  return it != landedNames_.end() && it->second.depth <= depth;
}

bool MemberSink::Begin(std::string_view shortName, std::size_t depth) {
  Abort();
  shortName_ = std::string(shortName);
  depth_ = depth;
  written_ = 0;
  // An unnamed file needs /proc to be given a name later.
  static const bool canName = access("/proc/self/fd", X_OK) == 0;
  fileFd_ = canName ? openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644) : -1;
  anonymous_ = fileFd_ >= 0;
  if (!anonymous_) {
    for (int attempt = 0; attempt < 16 && fileFd_ < 0; ++attempt) {
      tempName_ = HiddenTempName();
      // O_EXCL refuses a name that exists, so no other file is opened by chance; EEXIST just draws
      // another name, up to 16 times.
      fileFd_ = openat(dirFd_, tempName_.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fileFd_ < 0 && errno != EEXIST) break;
    }
  }
  if (fileFd_ < 0) {
    Say(shortName_ + ": cannot create: " + std::strerror(errno));
    // The last name tried may belong to another file, and Abort unlinks whatever tempName_ holds.
    tempName_.clear();
    return false;
  }
  return true;
}

// After a false the partial file remains and Commit would not know of the failure, so the caller
// must drop it with Abort or the next Begin.
bool MemberSink::Write(const void* bytes, std::size_t count) {
  if (fileFd_ < 0) return false;
  const auto replaced = landedNames_.find(shortName_);
  const std::uint64_t freed = replaced == landedNames_.end() ? 0 : replaced->second.size;
  if (written_ + count > limits_.perMember || callBytes_ - freed + written_ + count > limits_.perCall) {
    Say(shortName_ + ": inflates past its size limit, not extracted");
    return false;
  }
  const char* p = static_cast<const char*>(bytes);
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
  // where it stopped.
  while (count > 0) {
    const ssize_t done = write(fileFd_, p, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      Say(shortName_ + ": write failed: " + std::strerror(errno));
      return false;
    }
    p += done;
    count -= static_cast<std::size_t>(done);
    written_ += static_cast<std::uint64_t>(done);
  }
  return true;
}

bool MemberSink::Commit() {
  if (fileFd_ < 0) return false;
  if (anonymous_) {
    // Give the finished file a hidden name first: linkat cannot replace a file.
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fileFd_);
    bool linked = false;
    for (int attempt = 0; attempt < 16 && !linked; ++attempt) {
      tempName_ = HiddenTempName();
      // The /proc entry is a symbolic link; AT_SYMLINK_FOLLOW makes linkat name the open file
      // behind it.
      linked = linkat(AT_FDCWD, procPath, dirFd_, tempName_.c_str(), AT_SYMLINK_FOLLOW) == 0;
      if (!linked && errno != EEXIST) break;
    }
    if (!linked) {
      Say(shortName_ + ": cannot link: " + std::strerror(errno));
      tempName_.clear();
      Abort();
      return false;
    }
    anonymous_ = false;
  }
  if (close(fileFd_) != 0) {
    // The descriptor is given up even when close fails, so Abort must not close it a second time.
    fileFd_ = -1;
    Say(shortName_ + ": write failed: " + std::strerror(errno));
    Abort();
    return false;
  }
  fileFd_ = -1;
  if (renameat(dirFd_, tempName_.c_str(), dirFd_, shortName_.c_str()) != 0) {
    Say(shortName_ + ": cannot be written: " + std::strerror(errno));
    Abort();
    return false;
  }
  tempName_.clear();
  Landed& landed = landedNames_[shortName_];
  // The size formerly landed under this name leaves the total as the new one enters, matching the
  // sum in Admits.
  callBytes_ = callBytes_ - landed.size + written_;
  landed = {written_, depth_};
  ++landed_;
  return true;
}

// Harmless with nothing in progress, and so callable from Begin and the destructor at any time. An
// unnamed file vanishes on close; a hidden name has to be unlinked.
void MemberSink::Abort() {
  if (fileFd_ >= 0) {
    close(fileFd_);
    fileFd_ = -1;
  }
  if (!tempName_.empty()) {
    unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  anonymous_ = false;
}

}  // namespace standin
