// The PATH search.
#include "dosnames/path_search.h"

namespace dosnames {

std::optional<std::string> SearchPath(std::string_view pathVariable,
                                      const std::vector<std::string>& spellings,
                                      const std::function<bool(const std::string&)>& isProgram) {
  std::size_t start = 0;
  while (start <= pathVariable.size()) {
    std::size_t end = pathVariable.find(':', start);
    if (end == std::string_view::npos) end = pathVariable.size();
    const std::string_view dir = pathVariable.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      for (const std::string& spelling : spellings) {
        std::string candidate(dir);
        candidate += '/';
        candidate += spelling;
        if (isProgram(candidate)) return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace dosnames
