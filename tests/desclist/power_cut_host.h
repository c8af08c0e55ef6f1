// A host for the file services that loses what a power cut loses. It stands in for the
// host calls (env/posix/host_calls.h) and does each of them for real, but keeps apart
// what has not been synced in one watched directory: for each of its files, the bytes
// written and the cuts made since that file's last sync; for the directory, the names
// made, linked, renamed and erased since its own last sync. At a chosen sync (the Nth
// sync of a watched file or of the directory) the power goes: the directory is put
// back as the disk would hold it, with a chosen part of what was not synced (nothing,
// or the first unsynced changes up to a point, torn inside a write), and the process
// ends there.
//
// The files keep their inodes across the cut (a journal knows its list by its inode):
// every watched file has a second name in `attic`, a directory of the same file system,
// from which the cut gives the directory back its names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace power_cut {

// How much of what was not synced the disk holds after the cut.
struct Loss {
  // The directory: its first `namesKept` unsynced name changes (more: all of them).
  std::size_t namesKept = 0;
  // Each file: a prefix of its unsynced changes, in the order they were made.
  enum class Data { kNone, kOneByte, kHalf, kAllButOneByte, kAll } data = Data::kNone;
};
inline constexpr Loss::Data kAllData[] = {Loss::Data::kNone, Loss::Data::kOneByte, Loss::Data::kHalf,
                                          Loss::Data::kAllButOneByte, Loss::Data::kAll};
const char* NameOf(Loss::Data data);

// How the process that the power left ended (its exit status).
struct Ending {
  bool cutAtSync = false;       // at the chosen sync, not after the work was done
  std::size_t nameChanges = 0;  // the unsynced name changes there were at the cut (to 60)
};
int StatusOf(const Ending& ending);
bool EndingOf(int waitStatus, Ending& ending);  // false for any other end

class Host {
 public:
  struct Options {
    bool noHardLinks = false;  // links in the directory are refused, as on a host without them
  };
  // Watches the regular files of `dir`, all of which count as synced now.
  Host(const std::filesystem::path& dir, const std::filesystem::path& attic, Options options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Puts the host in place of the real calls: the power goes at the start of sync
  // number `cutAt` (from 1; 0 for never), keeping `loss`.
  void Start(int cutAt, Loss loss);
  // The power goes now, keeping what Start said; the process ends (an Ending).
  [[noreturn]] void CutNow(bool atSync);

  // The calls of the host, while it is in place.
  int OpenAt(int dir, const char* name, int flags, mode_t mode);
  ssize_t Write(int fd, const void* bytes, std::size_t count);
  ssize_t PWrite(int fd, const void* bytes, std::size_t count, off_t at);
  int FTruncate(int fd, off_t length);
  int FSync(int fd);
  int RenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
  int LinkAt(int fromDir, const char* from, int toDir, const char* to, int flags);
  int UnlinkAt(int dir, const char* name, int flags);

 private:
  struct Change {      // of a file's bytes
    bool cut = false;  // an ftruncate to `at`; else `bytes` written at `at`
    off_t at = 0;
    std::string bytes;
  };
  struct FileState {
    std::string synced;
    std::vector<Change> unsynced;
  };
  struct NameChange {  // in the directory
    enum class Kind { kMade, kLinked, kRenamed, kErased } kind;
    std::string name, to;
    ino_t inode = 0;
  };
  using Names = std::map<std::string, ino_t>;

  bool Watched(int fd, ino_t& inode) const;  // a watched file
  bool IsDir(int fd) const;                  // the watched directory
  // Whether `name` (relative to `dir`) is in the watched directory; `base` its last part.
  bool InDir(int dir, const char* name, std::string& base) const;
  ino_t InodeOf(const std::string& base) const;  // 0 for no watched file
  void Watch(ino_t inode, const std::string& name, std::string synced);
  std::string SyncedContent(ino_t inode) const;  // the file's bytes now
  std::string AtticName(ino_t inode) const;
  std::string ContentAfterCut(const FileState& file) const;
  static void Apply(Names& names, const NameChange& change);

  std::filesystem::path dir_, attic_;
  Options options_;
  dev_t device_ = 0;
  ino_t dirInode_ = 0;
  int cutAt_ = 0;
  int syncs_ = 0;
  Loss loss_;
  std::map<ino_t, FileState> files_;
  Names syncedNames_;
  std::vector<NameChange> unsyncedNames_;
};

}  // namespace power_cut
