// Fuzz target: the old-entry lookup over any list. The answer must not depend on where
// the buffer boundaries fall, and the collected codes keep their shape.
#include <cstdlib>

#include "desclist/list_core.h"
#include "desclist_fuzz_input.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

struct Answer {
  bool found;
  ShortText kept;
  ShortText uploader;
};

Answer Look(std::string_view list, std::string_view name, std::size_t bufferSize) {
  desclist::MemorySource source(list);
  desclist::ListReader reader(source, desclist_fuzz::MemoryTextEnd(list), bufferSize);
  Answer a{false, " ", ""};
  a.found = desclist::LookupEntry(reader, ShortText(name), a.kept, a.uploader);
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const desclist_fuzz::Input in = desclist_fuzz::Split(data, size);
  const Answer small = Look(in.rest, in.name, in.bufferSize);
  const Answer large = Look(in.rest, in.name, desclist::ListReader::kDefaultBufferSize);
  if (small.found != large.found || !(small.kept == large.kept) ||
      !(small.uploader == large.uploader)) {
    std::abort();
  }
  if (small.kept.empty() || small.kept[0] != ' ') std::abort();
  if (!small.found && (small.kept.size() != 1 || !small.uploader.empty())) std::abort();
  if (!small.uploader.empty() && small.uploader.view().substr(0, 2) != "@w") std::abort();
  // No code's text crosses a line end.
  for (char c : small.kept.view()) {
    if (c == '\r' || c == '\n') std::abort();
  }
  return 0;
}
