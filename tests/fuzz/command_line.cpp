// Random command tails through the start-up's argument table, switches, FileMask and
// TargetDir, and every argument through the path routines. Checks: nothing crashes,
// the parts keep their DOS limits, case folding keeps lengths, the WorkDir text always
// ends with a backslash and a TargetDir never ends with two.
//
// Input: the tail; its words are the runs of bytes above 0x20, as DOS splits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognise/paths.h"
#include "job/run_options.h"
#include "run/startup.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckPathRoutines(const ShortText& path) {
  const PathParts p = SplitPath(path);
  Check(p.dir.size() <= 67 && p.name.size() <= 8 && p.ext.size() <= 4);
  Check(p.name.view().find('.') == std::string_view::npos);
  Check(p.ext.empty() || p.ext[0] == '.');
  Check(p.dir.size() + p.name.size() + p.ext.size() <= path.size());
  const ShortText ext = ExtPart(path);
  Check(ext.size() <= 3);
  Check(NamePart(path) == p.name);
  const ShortText drive = DriveLetter(path);
  Check(drive.size() <= 1);
  Check(DirPart(path).size() <= p.dir.size());
  Check(LowerCase(path).size() == path.size() && UpperCase(path).size() == path.size());
  Check(LowerCase(UpperCase(path)) == LowerCase(path));
  Check(ReplaceChar(path, '.', ' ', true).size() == path.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<ShortText> words;
  std::string word;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] > 0x20) {
      word.push_back(static_cast<char>(data[i]));
    } else if (!word.empty()) {
      words.emplace_back(word);
      word.clear();
    }
  }
  for (const ShortText& w : words) CheckPathRoutines(w);

  ReadArguments(words);
  Check(!runPaths.workDir.empty() && runPaths.workDir.back() == '\\');
  if (runOptions.haveFileArg) {
    Check(!runOptions.fileArg.empty() && runOptions.fileArg[0] != '/');
    Check(LowerCase(runOptions.fileArg) == runOptions.fileArg);
    const ShortText mask = FileMaskFor(runOptions.fileArg);
    Check(mask.size() <= 12);
    for (const char* current : {"C:\\UPLOADS", "C:\\"}) {
      const ShortText target = TargetDirFor(runOptions.fileArg, current);
      Check(!target.empty());
      Check(target.size() < 2 || target.view().substr(target.size() - 2) != "\\\\");
    }
  }
  return 0;
}
