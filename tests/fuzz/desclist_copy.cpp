// Fuzz target: the copy rules over any source. With an LF as the line break (an LF of
// the source is never written) the pieces between breaks are never longer than the
// line width, never start with a space (but at width 1), and hold every other byte of the source.
#include <cstdlib>
#include <string>

#include "desclist/entry_format.h"
#include "desclist_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const desclist_fuzz::Input in = desclist_fuzz::Split(data, size);
  const int width = in.extra % 64;  // 0 breaks only at the source's line ends
  const std::string out = desclist::ApplyCopyRules(in.rest, width, "\n");

  std::size_t kept = 0;
  for (char c : in.rest) {
    if (c == '\x1a') break;
    if (c != '\r' && c != '\n') ++kept;
  }
  std::size_t written = 0;
  std::size_t start = 0;
  while (start <= out.size()) {
    std::size_t stop = out.find('\n', start);
    if (stop == std::string::npos) stop = out.size();
    const std::size_t piece = stop - start;
    if (width > 0 && piece > static_cast<std::size_t>(width)) std::abort();
    // The width rule comes before the hard space: a width of 1 writes a space as it is.
    if (piece > 0 && out[start] == ' ' && width != 1) std::abort();
    written += piece;
    start = stop + 1;
  }
  if (written != kept) std::abort();
  if (out.find('\r') != std::string::npos) std::abort();
  return 0;
}
