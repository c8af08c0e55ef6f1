// Host answers for the DOS environment: the host's variables, matched by name as
// DOS matches them, and the COMSPEC a DOS box would supply.
#include <cstring>

#include "env/dos_files.h"
#include "env/dos_path.h"
#include "env/exec.h"

extern char** environ;

namespace dos {

// The requested name is upper-cased; the stored names are taken as they are, so a
// host variable spelt in lower case is never found.
std::optional<ShortText> GetEnv(const ShortText& name) {
  const std::string wanted = path::UpperAscii(name.view());
  if (wanted.empty() || wanted.find('=') != std::string::npos) return std::nullopt;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    if (std::strncmp(text, wanted.c_str(), wanted.size()) == 0 && text[wanted.size()] == '=') {
      return ShortText(text + wanted.size() + 1);
    }
  }
  if (wanted == "COMSPEC") {
    ShortText supplied = DefaultComspec();
    if (!supplied.empty()) return supplied;
  }
  return std::nullopt;
}

}  // namespace dos
