// One list operation on a directory's descript.ion, for timing from run.sh:
//   desclist_bench lookup DOSDIR NAME   the lookup (prints 1 when found, else 0)
//   desclist_bench remove DOSDIR NAME   the removal without a backup, put in place
#include <cstdio>
#include <string>

#include "desclist/desclist.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s lookup|remove DOSDIR NAME\n", argv[0]);
    return 2;
  }
  const std::string what = argv[1];
  const ShortText dir(argv[2]);
  const ShortText name(argv[3]);
  ListUpdate update(dir, name);
  if (what == "lookup") {
    std::printf("%d\n", FindOldEntry(update) ? 1 : 0);
  } else if (what == "remove") {
    update.Remove(RemovalMode::kNoBackup);
    update.End();
  } else {
    return 2;
  }
  return 0;
}
