// DOS path mapping for the stand-ins.
#include "outside/standin/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include "dosnames/fold.h"
#include "dosnames/lookup.h"

namespace standin {
namespace {

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// One host directory ("" is the current one), read whole the first time a folded
// match is asked for.
class HostDirectory : public dosnames::Directory {
 public:
  explicit HostDirectory(const std::string& dir) : dir_(dir) {}

  bool Holds(const std::string& name) const override {
    struct stat st {};
    return lstat(Join(dir_, name).c_str(), &st) == 0;
  }

  std::optional<std::string> FirstFolded(const std::string& name) const override {
    if (!names_) {
      names_.emplace();
      if (DIR* d = opendir(dir_.empty() ? "." : dir_.c_str())) {
        while (const dirent* entry = readdir(d)) names_->Add(entry->d_name);
        closedir(d);
      }
    }
    return names_->FirstFolded(name);
  }

 private:
  const std::string& dir_;
  mutable std::optional<dosnames::FoldedNames> names_;
};

}  // namespace

std::optional<std::string> HostPathOf(std::string_view dosPath) {
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (dosnames::FoldUpper(rest[0]) != 'C') return std::nullopt;
    rest.remove_prefix(2);
  }
  std::string host;
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) host = "/";
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string component(rest.substr(start, end - start));
    if (component == "..") {
      host = Join(host, component);
    } else if (!component.empty() && component != ".") {
      host = Join(host, dosnames::LookUpComponent(component, HostDirectory(host)));
    }
    start = end + 1;
  }
  if (host.empty()) host = ".";
  return host;
}

std::string_view BaseName(std::string_view storedPath) {
  const std::size_t sep = storedPath.find_last_of("/\\");
  return sep == std::string_view::npos ? storedPath : storedPath.substr(sep + 1);
}

std::size_t DepthOf(std::string_view storedPath) {
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t sep = storedPath.find_first_of("/\\"); sep != std::string_view::npos;
       sep = storedPath.find_first_of("/\\", start)) {
    const std::string_view component = storedPath.substr(start, sep - start);
    if (!component.empty() && component != ".") ++depth;
    start = sep + 1;
  }
  return depth;
}

}  // namespace standin
