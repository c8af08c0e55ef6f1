// The DOS command tail and its words: pure text work over what start-up hands in.
#include <string>
#include <vector>

#include "env/dos_environment.h"

namespace dos {
namespace {

struct CommandLine {
  std::string tail;
  std::vector<std::string> words;
};

CommandLine& Line() {
  static CommandLine line;
  return line;
}

}  // namespace

// The tail is kept whole (not cut at DOS's 126 bytes): a cut word would name a
// different path.
void SetCommandLine(int argc, char** argv) {
  CommandLine& line = Line();
  line.tail.clear();
  line.words.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.tail.push_back(' ');
    if (argv[i] != nullptr) line.tail += argv[i];
  }
  // A word is a run of bytes above 0x20; quotes mean nothing.
  std::string word;
  for (const char c : line.tail) {
    if (static_cast<unsigned char>(c) > 0x20) {
      word.push_back(c);
    } else if (!word.empty()) {
      line.words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) line.words.push_back(word);
}

int ParamCount() { return static_cast<int>(Line().words.size()); }

ShortText ParamStr(int index) {
  const auto& words = Line().words;
  if (index < 1 || index > static_cast<int>(words.size())) return ShortText();
  return ShortText(words[static_cast<std::size_t>(index - 1)]);
}

}  // namespace dos
