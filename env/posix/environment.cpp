// Host answers for the DOS environment: the host's variables, matched by name as
// DOS matches them, and the COMSPEC a DOS box would supply.
#include <cstring>

#include "dosnames/fold.h"
#include "env/dos_environment.h"
#include "env/exec.h"

extern char** environ;

namespace dos {

// The name is matched without regard to case. A DOS environment holds its names in
// upper case, so that spelling is looked for first; a host variable spelt otherwise
// is found next (the first in the host's order).
std::optional<ShortText> GetEnv(const ShortText& name) {
  const std::string wanted = dosnames::UpperAscii(name.view());
  if (wanted.empty() || wanted.find('=') != std::string::npos) return std::nullopt;
  const char* folded = nullptr;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* text = *entry;
    const char* eq = std::strchr(text, '=');
    if (eq == nullptr || static_cast<std::size_t>(eq - text) != wanted.size()) continue;
    if (std::strncmp(text, wanted.c_str(), wanted.size()) == 0) return ShortText(eq + 1);
    if (folded == nullptr && dosnames::UpperAscii(std::string_view(text, wanted.size())) == wanted) {
      folded = eq + 1;
    }
  }
  if (folded != nullptr) return ShortText(folded);
  if (wanted == "COMSPEC") {
    ShortText supplied = DefaultComspec();
    if (!supplied.empty()) return supplied;
  }
  return std::nullopt;
}

}  // namespace dos
