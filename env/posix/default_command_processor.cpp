// Where our own command processor lives on Linux: beside the running binary, as a
// DOS box installs its command processor and supplies COMSPEC for it.
#include <unistd.h>

#include <climits>
#include <string>

#include "env/exec.h"

namespace dos {

// The file name of the command processor stand-in in the binary's folder.
static constexpr const char* kCommandProcessorName = "command";

ShortText DefaultComspec() {
  char self[PATH_MAX];
  const ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  if (got <= 0) return ShortText();
  std::string path(self, static_cast<std::size_t>(got));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ShortText();
  path.resize(slash + 1);
  path += kCommandProcessorName;
  // A path that does not fit the program's text type names no program at all.
  if (path.size() > ShortText::kMaxLength) return ShortText();
  return ShortText(path);
}

}  // namespace dos
