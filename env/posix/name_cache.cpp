// The folded-name cache behind case-insensitive lookups: one listing per host
// directory, checked against the directory's identity and mtime on every use.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstddef>
#include <list>
#include <mutex>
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

class NameCache {
 public:
  std::optional<std::string> Find(const std::string& dir, std::string_view name) {
    std::lock_guard<std::mutex> lock(mutex_);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Drop(dir);
      return std::nullopt;
    }
    auto it = listings_.find(dir);
    if (it == listings_.end() || it->second.racy || it->second.dev != st.st_dev ||
        it->second.ino != st.st_ino || !Same(it->second.mtime, st.st_mtim)) {
      it = Scan(dir, st);
      if (it == listings_.end()) return std::nullopt;
    } else {
      ages_.splice(ages_.begin(), ages_, it->second.age);
    }
    return it->second.names.FirstFolded(name);
  }

  void Invalidate(const std::string& dir) {
    std::lock_guard<std::mutex> lock(mutex_);
    Drop(dir);
  }

 private:
  using Map = std::unordered_map<std::string, Listing>;

  Map::iterator Scan(const std::string& dir, const struct stat& st) {
    Drop(dir);
    struct timespec scanStart;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &scanStart);
    DIR* d = ::opendir(dir.c_str());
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
    // Stamps without nanoseconds suggest a coarse file system (FAT keeps 2 s).
    struct timespec limit = scanStart;
    if (st.st_mtim.tv_nsec == 0) limit.tv_sec -= 2;
    listing.racy = !Before(st.st_mtim, limit);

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

  std::mutex mutex_;
  Map listings_;
  std::list<std::string> ages_;  // most recently used first
  std::size_t names_ = 0;
};

// Never destroyed: an exit handler registered before its first use may still look
// names up, and such handlers run after the static objects made later are gone.
NameCache& Cache() {
  static NameCache* const cache = new NameCache;
  return *cache;
}

}  // namespace

std::optional<std::string> FoldedLookup(const std::string& hostDir, std::string_view name) {
  return Cache().Find(hostDir, name);
}

void InvalidateDirectory(const std::string& hostDir) { Cache().Invalidate(hostDir); }

}  // namespace dos::host
