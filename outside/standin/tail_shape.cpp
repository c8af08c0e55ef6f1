// Taking the stand-ins' command tails apart.
#include "outside/standin/tail_shape.h"

#include "dosnames/fold.h"

namespace standin {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next word from pos on; pos ends up just past it.
std::string_view NextWord(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !IsBlank(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

void AddWords(std::string_view text, std::vector<std::string>& out) {
  std::size_t pos = 0;
  for (;;) {
    const std::string_view word = NextWord(text, pos);
    if (word.empty()) return;
    out.emplace_back(word);
  }
}

// Whether word is one of the tool's options (any word beginning with "-" when the
// tool names none).
bool IsOption(std::string_view word, const char* options) {
  if (word.empty() || word[0] != '-') return false;
  if (options == nullptr) return true;
  const std::string folded = dosnames::LowerAscii(word);
  const std::string_view list(options);
  std::size_t pos = 0;
  for (;;) {
    const std::string_view option = NextWord(list, pos);
    if (option.empty()) return false;
    if (dosnames::LowerAscii(option) == folded) return true;
  }
}

}  // namespace

TailParts ParseTail(std::string_view tail, std::string_view command, const char* options) {
  TailParts parts;
  std::size_t pos = 0;
  if (!command.empty()) {
    const std::string_view word = NextWord(tail, pos);
    if (dosnames::LowerAscii(word) != dosnames::LowerAscii(command)) {
      parts.error = "unknown command '" + std::string(word) + "'";
      return parts;
    }
  }
  std::string_view word;
  for (;;) {
    word = NextWord(tail, pos);
    if (!IsOption(word, options)) break;
  }
  if (word.empty()) {
    parts.error = "no archive named";
    return parts;
  }
  parts.archive = std::string(word);

  const std::string_view rest = tail.substr(pos);
  // The WorkDir's first word: the first one holding "\" or ":".
  std::size_t scan = 0, dirStart = std::string_view::npos;
  for (;;) {
    std::size_t before = scan;
    while (before < rest.size() && IsBlank(rest[before])) ++before;
    const std::string_view w = NextWord(rest, scan);
    if (w.empty()) break;
    if (w.find_first_of("\\:") != std::string_view::npos) {
      dirStart = before;
      break;
    }
  }
  const std::size_t dirEnd = rest.rfind('\\');
  if (dirStart == std::string_view::npos || dirEnd == std::string_view::npos || dirEnd < dirStart) {
    parts.error = "no target directory";
    return parts;
  }
  parts.workDir = std::string(rest.substr(dirStart, dirEnd + 1 - dirStart));
  AddWords(rest.substr(0, dirStart), parts.members);
  AddWords(rest.substr(dirEnd + 1), parts.members);
  if (parts.members.empty()) parts.error = "no members named";
  return parts;
}

}  // namespace standin
