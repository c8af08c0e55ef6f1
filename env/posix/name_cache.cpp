// The folded-name cache behind case-insensitive lookups: one listing per host
// directory, checked against the directory's identity and mtime on every use. Our own
// changes made through this layer are written into the listing; anyone else's show in
// the directory's stamp and have it read again.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <list>
#include <set>
#include <unordered_map>

#include "dosnames/lookup.h"
#include "env/posix/host_fs.h"

namespace dos::host {
namespace {

// Bounds on what the cache keeps: a tree walk touches many directories, and one
// huge directory should not pin the listings of all the others.
constexpr std::size_t kMaxDirectories = 64;
constexpr std::size_t kMaxNames = 300'000;  // about 30 MB of listings

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  // The directory changed in the same clock tick as the scan (or on a file system
  // with coarse stamps): a later change could leave mtime as it is, so rescan.
  bool racy = false;
  dosnames::FoldedNames names;
  std::list<std::string>::iterator age;
};

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool Same(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The directory's stamp, through its handle when the caller holds it open.
bool StatDirectory(const std::string& dir, int handle, struct stat& st) {
  const int r = handle >= 0 ? ::fstat(handle, &st) : ::stat(dir.c_str(), &st);
  return r == 0 && S_ISDIR(st.st_mode);
}

// A listing of its own (a held handle's position is not disturbed).
DIR* OpenListing(const std::string& dir, int handle) {
  if (handle < 0) return ::opendir(dir.c_str());
  const int fd = ::openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) ::close(fd);
  return d;
}

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// How a stamp that a change of our own gave the directory, read just after it, stands
// to the coarse clock that file systems stamp changes from.
enum class OwnStamp {
  kLater,        // later than the clock: a fine-grained stamp
  kEarlierTick,  // from an earlier tick of the clock
  kThisTick,     // the clock's own time, or one a file system cut to its granularity
  kUntrusted,    // no nanoseconds (a file system with coarse stamps), another host's clock
};

OwnStamp Classify(const struct timespec& stamp) {
  struct timespec now, res = {0, 10'000'000};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  ::clock_getres(CLOCK_REALTIME_COARSE, &res);
  // Whole milliseconds: a file system that keeps no finer stamps.
  if (stamp.tv_nsec % 1'000'000 == 0) return OwnStamp::kUntrusted;
  const std::int64_t at = Nanoseconds(stamp), clock = Nanoseconds(now), tick = Nanoseconds(res);
  if (at > clock) return at < clock + 2 * tick ? OwnStamp::kLater : OwnStamp::kUntrusted;
  return at <= clock - 1'000'000 ? OwnStamp::kEarlierTick : OwnStamp::kThisTick;
}

// Whether the host is known to give the file system of a directory fine-grained
// stamps for a change once the stamp has been read since the last one: Linux does so
// from 6.13 on for ext4, XFS, Btrfs and tmpfs.
bool KnownFineStamps(const std::string& dir, int handle) {
  struct utsname host;
  unsigned major = 0, minor = 0;
  if (::uname(&host) != 0 || std::sscanf(host.release, "%u.%u", &major, &minor) != 2) return false;
  if (major < 6 || (major == 6 && minor < 13)) return false;
  struct statfs fs;
  const int r = handle >= 0 ? ::fstatfs(handle, &fs) : ::statfs(dir.c_str(), &fs);
  if (r != 0) return false;
  constexpr unsigned long kExt4 = 0xEF53, kXfs = 0x58465342, kBtrfs = 0x9123683E, kTmpfs = 0x01021994;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == kExt4 || type == kXfs || type == kBtrfs || type == kTmpfs;
}

// Without a lock: the program is one thread (the unpacker worker is a program of its
// own, started by fork and exec, which never sees this cache), and no signal handler
// looks a name up.
class NameCache {
 public:
  std::optional<std::string> Find(const std::string& dir, std::string_view name, int handle) {
    struct stat st;
    if (!StatDirectory(dir, handle, st)) {
      Drop(dir);
      return std::nullopt;
    }
    NoteStamp(st);
    auto it = listings_.find(dir);
    if (it == listings_.end() || !Current(it->second, st)) {
      it = Scan(dir, st, handle);
      if (it == listings_.end()) return std::nullopt;
    } else {
      ages_.splice(ages_.begin(), ages_, it->second.age);
    }
    return it->second.names.FirstFolded(name);
  }

  // Before one of our own changes to dir: the stamp of its listing when the listing is
  // current now, else nothing (and a listing that is not current goes).
  std::optional<struct timespec> BeginChange(const std::string& dir, int handle) {
    const auto it = listings_.find(dir);
    if (it == listings_.end()) return std::nullopt;
    struct stat st;
    if (!StatDirectory(dir, handle, st) || !Current(it->second, st)) {
      Drop(dir);
      return std::nullopt;
    }
    NoteStamp(st);
    return it->second.mtime;
  }

  // After our own change: the listing takes it, when it was current before the change
  // (its stamp `before`), is unchanged since, and the stamp the directory has now can
  // be trusted; else it goes, to be read again at its next use.
  void EndChange(const std::string& dir, int handle, const std::optional<struct timespec>& before,
                 std::initializer_list<std::string_view> gone, std::initializer_list<std::string_view> came) {
    const auto it = listings_.find(dir);
    if (it == listings_.end()) return;
    Listing& listing = it->second;
    struct stat st;
    if (!before || listing.racy || !Same(listing.mtime, *before) || !StatDirectory(dir, handle, st) ||
        st.st_dev != listing.dev || st.st_ino != listing.ino || !Before(*before, st.st_mtim) ||
        RacyOwnStamp(st, dir, handle)) {
      Drop(dir);
      return;
    }
    names_ -= listing.names.size();
    for (const std::string_view name : gone) listing.names.Remove(name);
    for (const std::string_view name : came) listing.names.Add(name);
    names_ += listing.names.size();
    listing.mtime = st.st_mtim;
  }

  void Invalidate(const std::string& dir) { Drop(dir); }

 private:
  using Map = std::unordered_map<std::string, Listing>;

  // Whether the stamp a change of our own gave the directory, read just now, could also
  // be the stamp of a change someone else makes after it, which the stamp would then not
  // show. A stamp from an earlier tick of the clock is safe: a later change gets a later
  // tick. One from this tick is what a change gets on most file systems, and a second
  // change in the tick gets it too; unless the file system gives a directory whose stamp
  // was read since its last change a fine-grained stamp for the next one (so the stamps
  // of two changes always differ, once someone looks between them, as our read just
  // did). A file system that does so shows it by a stamp later than the clock, and its
  // device is remembered (as is one the host is known to treat so); a stamp from this
  // tick is trusted only on such a device.
  bool RacyOwnStamp(const struct stat& st, const std::string& dir, int handle) {
    switch (Classify(st.st_mtim)) {
      case OwnStamp::kLater:
        fineStampDevices_.insert(st.st_dev);
        return false;
      case OwnStamp::kEarlierTick:
        return false;
      case OwnStamp::kThisTick:
        if (!fineStampDevices_.contains(st.st_dev) && checkedDevices_.insert(st.st_dev).second &&
            KnownFineStamps(dir, handle)) {
          fineStampDevices_.insert(st.st_dev);
        }
        return !fineStampDevices_.contains(st.st_dev);
      case OwnStamp::kUntrusted:
        break;
    }
    return true;
  }

  // Any directory's stamp read now that is later than the clock tells of its device.
  void NoteStamp(const struct stat& st) {
    if (Classify(st.st_mtim) == OwnStamp::kLater) fineStampDevices_.insert(st.st_dev);
  }

  // The listing still names what the directory holds: the same directory, its stamp
  // unchanged, and that stamp trusted when the listing was made.
  static bool Current(const Listing& listing, const struct stat& st) {
    return !listing.racy && listing.dev == st.st_dev && listing.ino == st.st_ino &&
           Same(listing.mtime, st.st_mtim);
  }

  // Reads the directory through its handle when the caller holds one, so the listing
  // is of the directory whose stamp was taken even if its path now names another.
  Map::iterator Scan(const std::string& dir, const struct stat& st, int handle) {
    Drop(dir);
    struct timespec scanStart;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &scanStart);
    DIR* d = OpenListing(dir, handle);
    if (d == nullptr) return listings_.end();
    Listing listing;
    listing.dev = st.st_dev;
    listing.ino = st.st_ino;
    listing.mtime = st.st_mtim;
    while (const struct dirent* e = ::readdir(d)) {
      const std::string_view n = e->d_name;
      if (n == "." || n == "..") continue;
      listing.names.Add(n);
    }
    ::closedir(d);
    // Stamps without nanoseconds suggest a coarse file system (FAT keeps 2 s). A device
    // that gives a directory read since its last change a fine-grained stamp for the
    // next one has no such ticks (the stamp was read before the scan), unless the stamp
    // is not one the clock gave.
    struct timespec limit = scanStart;
    if (st.st_mtim.tv_nsec == 0) limit.tv_sec -= 2;
    const bool noTicks = fineStampDevices_.contains(st.st_dev) && Classify(st.st_mtim) != OwnStamp::kUntrusted;
    listing.racy = !Before(st.st_mtim, limit) && !noTicks;

    names_ += listing.names.size();
    ages_.push_front(dir);
    listing.age = ages_.begin();
    auto it = listings_.emplace(dir, std::move(listing)).first;
    while ((listings_.size() > kMaxDirectories || names_ > kMaxNames) && ages_.size() > 1) {
      const std::string oldest = ages_.back();
      Drop(oldest);
    }
    return it;
  }

  void Drop(const std::string& dir) {
    const auto it = listings_.find(dir);
    if (it == listings_.end()) return;
    names_ -= it->second.names.size();
    ages_.erase(it->second.age);
    listings_.erase(it);
  }

  Map listings_;
  std::list<std::string> ages_;  // most recently used first
  std::size_t names_ = 0;
  std::set<dev_t> fineStampDevices_;
  std::set<dev_t> checkedDevices_;  // asked of the host once
};

// Never destroyed: an exit handler registered before its first use may still look
// names up, and such handlers run after the static objects made later are gone.
NameCache& Cache() {
  static NameCache* const cache = new NameCache;
  return *cache;
}

}  // namespace

std::optional<std::string> FoldedLookup(const std::string& hostDir, std::string_view name,
                                        int dirHandle) {
  return Cache().Find(hostDir, name, dirHandle);
}

NameChange::NameChange(std::string hostDir, int dirHandle)
    : dir_(std::move(hostDir)), handle_(dirHandle), before_(Cache().BeginChange(dir_, handle_)) {}

void NameChange::Done(std::initializer_list<std::string_view> gone,
                      std::initializer_list<std::string_view> came) {
  Cache().EndChange(dir_, handle_, before_, gone, came);
}

void InvalidateDirectory(const std::string& hostDir) { Cache().Invalidate(hostDir); }

}  // namespace dos::host
