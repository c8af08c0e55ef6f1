// What the list's lock costs a file: one take and release of the lock (the open of the
// lock file, the fcntl lock, the close), and a file's lookup on a small list with it,
// beside the same lookup read without the lock. A file's update takes the lock twice
// (its lookup, and the step that changes the list).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "desclist/desclist.h"
#include "desclist/list_core.h"
#include "env/held_directory.h"
#include "env/record_lock.h"

namespace {

class Area {
 public:
  Area() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarvo-lock-bench-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    std::ofstream list(root_ + "/descript.ion", std::ios::binary);
    for (int i = 0; i < 10; ++i) list << "f" << i << ".zip Entry number " << i << "   @d" << i << " \r\n";
    dos_ = "C:" + root_ + "/";
    for (char& c : dos_) if (c == '/') c = '\\';
  }
  ~Area() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ShortText dos() const { return ShortText(dos_); }

 private:
  std::string root_;
  std::string dos_;
};

void BM_TakeAndRelease(benchmark::State& state) {
  Area area;
  dos::HeldDirectory dir;
  if (!Ok(dir.Open(area.dos()))) state.SkipWithError("cannot open the directory");
  for (auto _ : state) {
    dos::RecordLock lock;
    if (lock.Take(dir, ".descript.ion.lock", dos::EntryInfo{}, -1, 2000, nullptr) != dos::RecordLock::Outcome::kHeld) {
      state.SkipWithError("cannot lock");
      break;
    }
  }
}
BENCHMARK(BM_TakeAndRelease);

void BM_LookupUnderTheLock(benchmark::State& state) {
  Area area;
  for (auto _ : state) {
    ListUpdate update(area.dos(), "nothere.zip");
    benchmark::DoNotOptimize(FindOldEntry(update));
  }
}
BENCHMARK(BM_LookupUnderTheLock);

void BM_LookupWithoutTheLock(benchmark::State& state) {
  Area area;
  const ShortText list = area.dos() + "descript.ion";
  for (auto _ : state) {
    desclist::OpenList open;
    if (!Ok(desclist::OpenListForReading(list, open))) {
      state.SkipWithError("cannot read the list");
      break;
    }
    ShortText kept = " ", uploader;
    benchmark::DoNotOptimize(desclist::LookupEntry(*open.reader, "nothere.zip", kept, uploader));
  }
}
BENCHMARK(BM_LookupWithoutTheLock);

}  // namespace
