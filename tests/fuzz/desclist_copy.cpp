// Fuzz target: the copy rules over any source, against a model that works line by line.
// With an LF as the line break (an LF of the source is never written) the pieces
// between breaks are also never longer than the line width, never start with a space
// (but at width 1), and hold every other byte of the source.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "desclist/entry_format.h"
#include "desclist_fuzz_input.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// The text up to its first 0x1A, cut into lines at CR LF, CR or a lone LF (a line end
// that ends the text opens no further line); each line written with a break after
// every `width`-th byte and a space first in its line (or after a break) as 0xFF, the
// lines joined by LF.
std::string Model(std::string_view text, int width) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (lines.empty() || start < text.size()) lines.push_back(text.substr(start));
  std::string out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) out += '\n';
    int column = 0;
    for (const char c : lines[n]) {
      ++column;
      if (column == width) {
        out += c;
        out += '\n';
        column = 0;
      } else {
        out += (c == ' ' && column == 1) ? '\xff' : c;
      }
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const desclist_fuzz::Input in = desclist_fuzz::Split(data, size);
  const int width = in.extra % 64;  // 0 breaks only at the source's line ends
  const std::string out = desclist::ApplyCopyRules(in.rest, width, "\n");
  if (out != Model(in.rest, width)) std::abort();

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
