// The power-cut host: the real calls, with a record of what is not yet on the disk.
#include "tests/desclist/power_cut_host.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "env/posix/host_calls.h"

namespace power_cut {
namespace {

// The host that the free functions below hand each call to; a table of plain function pointers
// carries no object, so one host at a time can be in charge. The forwarders use it without a null
// check. Start therefore sets it before installing the table, and the destructor puts the real
// calls back before clearing it.
Host* active = nullptr;

// The calls of the table, each handed to the host in place.
int OpenAtCall(int d, const char* n, int f, mode_t m) { return active->OpenAt(d, n, f, m); }
ssize_t WriteCall(int fd, const void* b, std::size_t c) { return active->Write(fd, b, c); }
ssize_t PWriteCall(int fd, const void* b, std::size_t c, off_t at) { return active->PWrite(fd, b, c, at); }
int FTruncateCall(int fd, off_t l) { return active->FTruncate(fd, l); }
int FSyncCall(int fd) { return active->FSync(fd); }
int RenameAt2Call(int fd, const char* f, int td, const char* t, unsigned fl) {
  return active->RenameAt2(fd, f, td, t, fl);
}
int LinkAtCall(int fd, const char* f, int td, const char* t, int fl) {
  return active->LinkAt(fd, f, td, t, fl);
}
int UnlinkAtCall(int d, const char* n, int f) { return active->UnlinkAt(d, n, f); }

// Matched to the fields of FileCalls by position, so the order here must follow that struct.
constexpr dos::host::FileCalls kHostCalls = {OpenAtCall, WriteCall,     PWriteCall, FTruncateCall,
                                             FSyncCall,  RenameAt2Call, LinkAtCall, UnlinkAtCall};

// Leaves through _exit, so no destructor or exit handler runs. Status 3 lies below the range that
// EndingOf accepts, which keeps a failed host apart from a finished cut.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "power-cut host: %s: errno %d\n", what, errno);
  ::_exit(3);
}

// Reads with pread at its own offset, so the descriptor's file position stays where it was.
std::string ReadAll(int fd) {
  std::string bytes;
  char block[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read");
    if (n == 0) return bytes;
    bytes.append(block, static_cast<std::size_t>(n));
    at += n;
  }
}

// Rewrites the file in place, so its inode and its other hard links stay; a short write goes on
// from where it stopped.
void WriteAll(int fd, const std::string& bytes) {
  if (::ftruncate(fd, 0) != 0) Fail("truncate");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) Fail("write");
    done += static_cast<std::size_t>(n);
  }
}

// The regular files of a directory, by name.
std::map<std::string, ino_t> FilesOf(const std::filesystem::path& dir) {
  std::map<std::string, ino_t> files;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) Fail("opendir");
  while (const dirent* e = ::readdir(d)) {
    struct stat st;
    // Links are not followed, so a symlink is left out even when it points to a regular file.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      files[e->d_name] = st.st_ino;
    }
  }
  ::closedir(d);
  return files;
}

}  // namespace

const char* NameOf(Loss::Data data) {
  switch (data) {
    case Loss::Data::kNone: return "no unsynced bytes";
    case Loss::Data::kOneByte: return "one unsynced byte";
    case Loss::Data::kHalf: return "half the unsynced bytes";
    case Loss::Data::kAllButOneByte: return "all unsynced bytes but one";
    case Loss::Data::kAll: return "all unsynced bytes";
  }
  return "?";
}

// Packs an ending into an exit status: 64 to 124 for a cut at a sync, 128 to 188 otherwise. Three
// name changes give 67 or 131. The cap of 60 keeps the two ranges apart and below 256, so a count
// of 60 means 60 or more.
int StatusOf(const Ending& ending) {
  return (ending.cutAtSync ? 64 : 128) + static_cast<int>(std::min<std::size_t>(ending.nameChanges, 60));
}

// The reverse of StatusOf: 67 gives a cut at a sync with 3 name changes. On false, `ending` is
// left as it was.
bool EndingOf(int waitStatus, Ending& ending) {
  if (!WIFEXITED(waitStatus)) return false;
  const int status = WEXITSTATUS(waitStatus);
  if (status < 64 || status >= 128 + 64) return false;
  ending.cutAtSync = status < 128;
  ending.nameChanges = static_cast<std::size_t>(status - (ending.cutAtSync ? 64 : 128));
  return true;
}

// Takes whatever the directory holds at this moment as already on the disk, names and bytes alike.
Host::Host(const std::filesystem::path& dir, const std::filesystem::path& attic, Options options)
    : dir_(dir), attic_(attic), options_(options) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) Fail("stat the directory");
  device_ = st.st_dev;
  dirInode_ = st.st_ino;
  syncedNames_ = FilesOf(dir);
  for (const auto& [name, inode] : syncedNames_) {
    // A second hard link to a file shares its state; watching it again would fail, because the
    // attic name is made from the inode alone.
    if (files_.count(inode) != 0) continue;
    Watch(inode, name, "");
    files_[inode].synced = SyncedContent(inode);
  }
}

Host::~Host() {
  if (active == this) {
    dos::host::SetCalls(dos::host::RealCalls());
    active = nullptr;
  }
}

void Host::Start(int cutAt, Loss loss) {
  cutAt_ = cutAt;
  loss_ = loss;
  active = this;
  dos::host::SetCalls(kHostCalls);
}

std::string Host::AtticName(ino_t inode) const { return (attic_ / ("i" + std::to_string(inode))).string(); }

// The extra link in the attic keeps the inode alive after its names in the directory are erased or
// replaced. Its number is thus not reused while it is a key of files_, and its bytes can still be
// reached at the cut. The attic must be on the directory's file system, or link fails.
void Host::Watch(ino_t inode, const std::string& name, std::string synced) {
  if (::link((dir_ / name).c_str(), AtticName(inode).c_str()) != 0) Fail("link into the attic");
  files_[inode].synced = std::move(synced);
}

std::string Host::SyncedContent(ino_t inode) const {
  const int fd = ::open(AtticName(inode).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("open a file in the attic");
  std::string bytes = ReadAll(fd);
  ::close(fd);
  return bytes;
}

// The device is compared too, since inode numbers are unique only within one file system.
bool Host::Watched(int fd, ino_t& inode) const {
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_dev != device_ || files_.count(st.st_ino) == 0) return false;
  inode = st.st_ino;
  return true;
}

bool Host::IsDir(int fd) const {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device_ && st.st_ino == dirInode_;
}

// Compares the parent directory by device and inode, not by its spelling, so relative and absolute
// paths are both recognised. "/a/b" gives parent "/a" and base "b"; a bare "b" gives ".", which is
// `dir` itself.
bool Host::InDir(int dir, const char* name, std::string& base) const {
  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::fstatat(dir, parent.c_str(), &st, 0) == 0 && st.st_dev == device_ && st.st_ino == dirInode_;
}

// Gives 0 for a name that is absent, no regular file or not watched. Callers ask before the real
// rename or unlink, as the name no longer leads to the inode afterwards.
ino_t Host::InodeOf(const std::string& base) const {
  struct stat st;
  if (::fstatat(AT_FDCWD, (dir_ / base).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return 0;
  }
  return files_.count(st.st_ino) != 0 ? st.st_ino : 0;
}

int Host::OpenAt(int dir, const char* name, int flags, mode_t mode) {
  const int fd = ::openat(dir, name, flags, mode);
  std::string base;
  if (fd < 0 || (flags & O_CREAT) == 0 || !InDir(dir, name, base)) return fd;
  struct stat st;
  if (::fstat(fd, &st) != 0) Fail("stat a new file");
  if (S_ISREG(st.st_mode) && files_.count(st.st_ino) == 0) {
    // A new file: its name is not on the disk until the directory is synced, nor its
    // bytes until it is.
    Watch(st.st_ino, base, "");
    unsyncedNames_.push_back({NameChange::Kind::kMade, base, "", st.st_ino});
  }
  return fd;
}

ssize_t Host::Write(int fd, const void* bytes, std::size_t count) {
  ino_t inode = 0;
  if (!Watched(fd, inode)) return ::write(fd, bytes, count);
  // Taken before the write, which moves the position; the record needs the place where the bytes
  // begin.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const ssize_t n = ::write(fd, bytes, count);
  // Records only the `n` bytes that were accepted, so a short write is not replayed in full.
  if (n > 0) files_[inode].unsynced.push_back({false, at, std::string(static_cast<const char*>(bytes), n)});
  return n;
}

ssize_t Host::PWrite(int fd, const void* bytes, std::size_t count, off_t at) {
  ino_t inode = 0;
  if (!Watched(fd, inode)) return ::pwrite(fd, bytes, count, at);
  const ssize_t n = ::pwrite(fd, bytes, count, at);
  if (n > 0) files_[inode].unsynced.push_back({false, at, std::string(static_cast<const char*>(bytes), n)});
  return n;
}

int Host::FTruncate(int fd, off_t length) {
  ino_t inode = 0;
  const bool watched = Watched(fd, inode);
  const int r = ::ftruncate(fd, length);
  if (r == 0 && watched) files_[inode].unsynced.push_back({true, length, ""});
  return r;
}

int Host::FSync(int fd) {
  ino_t inode = 0;
  const bool isDir = IsDir(fd);
  if (!isDir && !Watched(fd, inode)) return ::fsync(fd);
  // The cut comes before the real fsync, so what this sync would have secured is still open to
  // loss. CutNow does not return.
  if (++syncs_ == cutAt_) CutNow(true);
  const int r = ::fsync(fd);
  if (r != 0) return r;
  if (isDir) {
    // Only a sync of the directory secures names; a sync of a file secures its bytes and leaves
    // its name pending.
    for (const NameChange& change : unsyncedNames_) Apply(syncedNames_, change);
    unsyncedNames_.clear();
  } else {
    files_[inode].synced = SyncedContent(inode);
    files_[inode].unsynced.clear();
  }
  return r;
}

int Host::RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  std::string fromBase, toBase;
  const bool watched = InDir(fromDir, from, fromBase) && InDir(toDir, to, toBase);
  const ino_t inode = watched ? InodeOf(fromBase) : 0;
  const int r = ::renameat2(fromDir, from, toDir, to, flags);
  if (r == 0 && inode != 0) unsyncedNames_.push_back({NameChange::Kind::kRenamed, fromBase, toBase, inode});
  return r;
}

int Host::LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags) {
  std::string fromBase, toBase;
  const bool watched = InDir(fromDir, from, fromBase) && InDir(toDir, to, toBase);
  if (watched && options_.noHardLinks) {
    errno = EPERM;  // what a file system without hard links answers
    return -1;
  }
  const ino_t inode = watched ? InodeOf(fromBase) : 0;
  const int r = ::linkat(fromDir, from, toDir, to, flags);
  if (r == 0 && inode != 0) unsyncedNames_.push_back({NameChange::Kind::kLinked, fromBase, toBase, inode});
  return r;
}

int Host::UnlinkAt(int dir, const char* name, int flags) {
  std::string base;
  const ino_t inode = (flags & AT_REMOVEDIR) == 0 && InDir(dir, name, base) ? InodeOf(base) : 0;
  const int r = ::unlinkat(dir, name, flags);
  if (r == 0 && inode != 0) unsyncedNames_.push_back({NameChange::Kind::kErased, base, "", inode});
  return r;
}

// Changes must be applied in the order they happened, since a rename may act on a name that an
// earlier change made.
void Host::Apply(Names& names, const NameChange& change) {
  switch (change.kind) {
    case NameChange::Kind::kMade: names[change.name] = change.inode; break;
    case NameChange::Kind::kLinked: names[change.to] = change.inode; break;
    case NameChange::Kind::kRenamed:
      names.erase(change.name);
      names[change.to] = change.inode;
      break;
    case NameChange::Kind::kErased: names.erase(change.name); break;
  }
}

std::string Host::ContentAfterCut(const FileState& file) const {
  std::size_t unsyncedBytes = 0;
  for (const Change& c : file.unsynced) unsyncedBytes += c.bytes.size();
  std::size_t budget = 0;
  switch (loss_.data) {
    // Drops unsynced truncations as well as writes; the other cases replay truncations they reach,
    // which cost no budget.
    case Loss::Data::kNone: return file.synced;
    case Loss::Data::kOneByte: budget = std::min<std::size_t>(1, unsyncedBytes); break;
    case Loss::Data::kHalf: budget = unsyncedBytes / 2; break;
    case Loss::Data::kAllButOneByte: budget = unsyncedBytes > 0 ? unsyncedBytes - 1 : 0; break;
    case Loss::Data::kAll: budget = unsyncedBytes; break;
  }
  // The changes in their order, the last one kept torn where the budget ends inside it.
  std::string content = file.synced;
  // With writes of 4 and 6 bytes, kHalf gives a budget of 5: the first write is whole, the second
  // keeps 1 byte, and the loop ends. Later changes, truncations included, are lost.
  for (const Change& c : file.unsynced) {
    const auto at = static_cast<std::size_t>(c.at);
    if (c.cut) {
      content.resize(at);
      continue;
    }
    const std::size_t take = std::min(budget, c.bytes.size());
    // A write beyond the end leaves a gap of zero bytes, as in a real file.
    if (content.size() < at + take) content.resize(at + take);
    content.replace(at, take, c.bytes, 0, take);
    budget -= take;
    if (take < c.bytes.size()) break;
  }
  return content;
}

void Host::CutNow(bool atSync) {
  dos::host::SetCalls(dos::host::RealCalls());
  Names names = syncedNames_;
  // Names are lost independently of bytes, and the kept ones are the earliest. If "new" was made
  // and then renamed over "a", keeping 1 leaves the old "a" beside "new"; keeping 2 leaves only
  // the new file, as "a".
  const std::size_t kept = std::min(loss_.namesKept, unsyncedNames_.size());
  for (std::size_t i = 0; i < kept; ++i) Apply(names, unsyncedNames_[i]);
  // The bytes, into the files themselves (their inodes stay), then the names.
  for (const auto& [inode, file] : files_) {
    const int fd = ::open(AtticName(inode).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail("open a file in the attic");
    WriteAll(fd, ContentAfterCut(file));
    ::close(fd);
  }
  // Every watched name goes before any is put back, because link refuses a name that exists. The
  // attic links hold the files meanwhile, and files not watched are left in place.
  for (const auto& [name, inode] : FilesOf(dir_)) {
    if (files_.count(inode) != 0 && ::unlink((dir_ / name).c_str()) != 0) Fail("unlink");
  }
  for (const auto& [name, inode] : names) {
    if (::link(AtticName(inode).c_str(), (dir_ / name).c_str()) != 0) Fail("link from the attic");
  }
  ::_exit(StatusOf({atSync, unsyncedNames_.size()}));
}

}  // namespace power_cut
