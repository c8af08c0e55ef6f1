// Replaces entries of one list again and again (lookup, removal, installation, as the
// pipeline does it), or appends new ones, so that a test can kill it at any moment
// and check the list.
//
//   desclist_replace_driver DOSDIR REPLACEABLE ITERATIONS SEED back|noback|append
//
// DOSDIR holds descript.ion and a WORK subdirectory; the entries replaced are those of
// r00.zip to r<REPLACEABLE-1>.zip. ITERATIONS 0 runs until killed. Under "append" each
// file is new, kNNNNNNN.zip; its description is AppendedLetters(N) letters, each
// 'a' + N % 26, one in three about 1 MB, in lines of 200.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "desclist/desclist.h"
#include "job/work_dir_files.h"
#include "env/dos_paths.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "tests/desclist/appended_entry.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DOSDIR REPLACEABLE ITERATIONS SEED back|noback|append\n", argv[0]);
    return 2;
  }
  const ShortText dir(argv[1]);
  const int replaceable = std::atoi(argv[2]);
  const long iterations = std::atol(argv[3]);
  std::mt19937 random(static_cast<unsigned>(std::atol(argv[4])));
  const RemovalMode mode = std::string(argv[5]) == "back" ? RemovalMode::kBackup : RemovalMode::kNoBackup;

  runPaths.targetDir = dir;
  runPaths.workDir = dir + "WORK\\";
  passWorkDir = PassWorkDir{};  // held anew at its first use
  runPaths.descListPath = dir + "descript.ion";
  const std::string workHost = *dos::HostPath(runPaths.workDir);

  if (std::string(argv[5]) == "append") {
    for (long i = 0; iterations == 0 || i < iterations; ++i) {
      const unsigned n = static_cast<unsigned>(random() % 10000000);
      char name[16];
      std::snprintf(name, sizeof name, "k%07u.zip", n);
      fileJob.fileName = name;
      fileJob.lineWidth = 46;
      fileJob.lineBreak = "@n";
      ListUpdate update(dir, fileJob.fileName);
      FindOldEntry(update);
      {
        std::ofstream diz(workHost + "/file_id.diz", std::ios::binary | std::ios::trunc);
        const std::string line(200, static_cast<char>('a' + n % 26));
        for (std::size_t left = AppendedLetters(n); left > 0;) {
          const std::size_t take = left < line.size() ? left : line.size();
          diz.write(line.data(), static_cast<std::streamsize>(take));
          diz << "\r\n";
          left -= take;
        }
      }
      InstallDescription(update);
      if (fileJob.installFailed) return 1;
    }
    return 0;
  }

  for (long i = 0; iterations == 0 || i < iterations; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "r%02d.zip", static_cast<int>(random() % replaceable));
    fileJob.fileName = name;
    fileJob.lineWidth = 46;
    fileJob.lineBreak = "@n";
    ListUpdate update(dir, fileJob.fileName);
    if (FindOldEntry(update)) update.Remove(mode);
    {
      std::ofstream diz(workHost + "/file_id.diz", std::ios::binary | std::ios::trunc);
      diz << "generation " << i << " of " << name << "\r\n"
          << std::string(20 + random() % 60, 'a' + static_cast<char>(i % 26)) << "\r\n";
    }
    InstallDescription(update);
    if (fileJob.installFailed) return 1;
  }
  return 0;
}
