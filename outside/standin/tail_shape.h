// The command lines the unpacker runner hands the stand-ins, taken apart by their shape.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct TailParts {
  std::string archive;               // NAME, relative to the current directory
  std::string workDir;               // a DOS path, as given (may hold spaces)
  std::vector<std::string> members;  // requested names or masks
  std::string error;                 // non-empty when the tail has no usable shape
};

// tail: the whole argument text. command: the tool's command word ("e", "x"), or empty
// for a tool that takes only options. options: the tool's own option words, separated by
// spaces and matched without regard to case; null takes every word that begins with "-"
// for an option. A DOS name may begin with "-", so a tool that knows its options passes
// them: "-X.ZIP" is then the archive. After the command word and the options, the next
// word is the archive. The WorkDir runs from the first
// later word holding "\" or ":" up to the last "\"; the other words, before it (zip's
// order) or after it (the others' order), are the members. Member names and masks
// hold neither "\" nor ":", so a WorkDir with spaces in it is taken whole.
TailParts ParseTail(std::string_view tail, std::string_view command, const char* options = nullptr);

}  // namespace standin
