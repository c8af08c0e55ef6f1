// One list operation on a directory's descript.ion, for timing from run.sh:
//   desclist_bench lookup DOSDIR NAME   the lookup (prints 1 when found, else 0)
//   desclist_bench remove DOSDIR NAME   the removal without a backup, put in place
//   desclist_bench append DOSDIR COUNT  COUNT appends of a one-line entry, each in a
//                                       list update of its own as a run's files are;
//                                       prints the spread of the time of one in ms
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desclist/desclist.h"
#include "desclist/entry_reader.h"

namespace {

int TimeAppends(const ShortText& dir, int count) {
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "b%07d.zip An appended entry of the benchmark   @d0 \r\n", i);
    // The file's lookup comes first, as on the per-file route, and is not timed: the
    // append is what is measured.
    ListUpdate update(dir, ShortText(std::string(line, 12)));
    if (FindOldEntry(update)) return 1;
    const auto start = std::chrono::steady_clock::now();
    const bool in = update.Append([&](desclist::OutBuffer& out, int, const desclist::EntryCodes*) {
      out.Put(line);
      return out.Flush();
    }) == ListUpdate::Outcome::kInstalled;
    const auto stop = std::chrono::steady_clock::now();
    if (!in) return 1;
    ms.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  const auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
  std::printf("append over %d: min %.3f, p10 %.3f, median %.3f, p90 %.3f, mean %.3f ms\n", count, ms.front(),
              at(0.1), at(0.5), at(0.9), sum / count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s lookup|remove DOSDIR NAME | append DOSDIR COUNT\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  const ShortText dir(argv[2]);
  if (what == "append") return TimeAppends(dir, std::atoi(argv[3]));
  const ShortText name(argv[3]);
  ListUpdate update(dir, name);
  if (what == "lookup") {
    std::printf("%d\n", FindOldEntry(update) ? 1 : 0);
  } else if (what == "remove") {
    update.Remove(RemovalMode::kNoBackup);
    if (!update.Commit()) return 1;
  } else {
    return 2;
  }
  return 0;
}
