// Any terminal input: the key decoder always makes progress once no more bytes come,
// never reads past its input, and gives well-formed BIOS codes (0 always followed by
// a scan code). The console's writes of the same bytes keep the cursor on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "env/console.h"
#include "env/keyboard.h"
#include "env/screen.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string_view rest = in;
  while (!rest.empty()) {
    std::vector<std::uint8_t> codes;
    std::size_t used = bios::DecodeKey(rest, false, codes);
    if (used == 0) {
      if (!codes.empty()) std::abort();  // waiting for more gives no codes
      used = bios::DecodeKey(rest, true, codes);
      if (used == 0) std::abort();  // a final decode always takes something
    }
    if (used > rest.size()) std::abort();
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] == 0 && ++i >= codes.size()) std::abort();  // 0 without its scan code
    }
    rest.remove_prefix(used);
  }

  con::CaptureTranscript(nullptr);
  con::Write(in.substr(0, 4000));
  int row = 0, column = 0;
  bios::GetCursorPosition(row, column);
  if (row < 0 || row >= bios::kRows || column < 0 || column >= bios::kColumns) std::abort();
  return 0;
}
