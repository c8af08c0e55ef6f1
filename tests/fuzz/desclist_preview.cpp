// Fuzz target: the preview's description rows over any list, from any starting row.
// The screen must come out the same whatever the buffer size, and the cursor stays on
// the screen.
#include <cstdlib>

#include "desclist/list_core.h"
#include "desclist_fuzz_input.h"
#include "env/console.h"
#include "env/screen.h"
#include "env/video.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

bios::ScreenMemory Show(std::string_view list, std::string_view name, int row,
                        std::size_t bufferSize, int& x, int& y, int& firstRow) {
  bios::SetVideoMode3();
  con::TextColor(7);
  con::GotoXY(33, row);
  desclist::MemorySource source(list);
  desclist::ListReader reader(source, desclist_fuzz::MemoryTextEnd(list), bufferSize);
  firstRow = row;
  desclist::ShowEntryText(reader, ShortText(name), firstRow);
  x = con::WhereX();
  y = con::WhereY();
  return bios::Screen();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const desclist_fuzz::Input in = desclist_fuzz::Split(data, size);
  const int row = 1 + in.extra % bios::kRows;
  int x1, y1, first1, x2, y2, first2;
  const bios::ScreenMemory a = Show(in.rest, in.name, row, in.bufferSize, x1, y1, first1);
  const bios::ScreenMemory b =
      Show(in.rest, in.name, row, desclist::ListReader::kDefaultBufferSize, x2, y2, first2);
  if (a != b || x1 != x2 || y1 != y2 || first1 != first2) std::abort();
  if (x1 < 1 || x1 > bios::kColumns || y1 < 1 || y1 > bios::kRows || first1 > row) std::abort();
  return 0;
}
