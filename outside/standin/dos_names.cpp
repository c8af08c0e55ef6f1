// DOS path mapping, 8.3 naming and member matching for the stand-ins.
#include "outside/standin/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace standin {
namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

// The host spelling of one component inside dir.
std::string LookUp(const std::string& dir, const std::string& component) {
  if (component == "." || component == "..") return component;
  for (const std::string& spelling : {component, UpperAscii(component), LowerAscii(component)}) {
    if (Exists(Join(dir, spelling))) return spelling;
  }
  const std::string folded = LowerAscii(component);
  std::string best;
  bool found = false;
  if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      const std::string name = entry->d_name;
      if (LowerAscii(name) == folded && (!found || name < best)) {
        best = name;
        found = true;
      }
    }
    closedir(d);
  }
  if (found) return best;
  // DOS takes "README." as README.
  std::size_t bare = component.size();
  while (bare > 0 && component[bare - 1] == '.') --bare;
  if (bare > 0 && bare < component.size()) {
    const std::string stripped = LookUp(dir, component.substr(0, bare));
    if (Exists(Join(dir, stripped))) return stripped;
  }
  return component;
}

// Bytes DOS allows in a name or an extension.
bool DosLegal(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80) return true;
  constexpr std::string_view kIllegal = " \"*+,./:;<=>?[\\]|";
  return kIllegal.find(static_cast<char>(c)) == std::string_view::npos;
}

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (unsigned char c : stem) if (!DosLegal(c)) return false;
  for (unsigned char c : ext) if (!DosLegal(c)) return false;
  return true;
}

std::string Tidy(std::string_view part, std::size_t limit) {
  std::string out;
  for (unsigned char c : part) {
    if (out.size() == limit) break;
    out += DosLegal(c) ? UpperChar(static_cast<char>(c)) : '_';
  }
  return out;
}

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperChar(c);
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerChar(c);
  return out;
}

std::optional<std::string> HostPathOf(std::string_view dosPath) {
  std::string_view rest = dosPath;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (UpperChar(rest[0]) != 'C') return std::nullopt;
    rest.remove_prefix(2);
  }
  std::string host;
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) host = "/";
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string component(rest.substr(start, end - start));
    if (!component.empty() && component != ".") host = Join(host, LookUp(host, component));
    start = end + 1;
  }
  if (host.empty()) host = ".";
  return host;
}

std::string_view BaseName(std::string_view storedPath) {
  const std::size_t sep = storedPath.find_last_of("/\\");
  return sep == std::string_view::npos ? storedPath : storedPath.substr(sep + 1);
}

std::string ShortNameOf(std::string_view baseName) {
  if (baseName == "." || baseName == "..") return std::string();
  if (IsValidShortName(baseName)) return UpperAscii(baseName);
  // The extension is what follows the last dot; a leading dot starts no extension.
  const std::size_t dot = baseName.rfind('.');
  const bool hasExt = dot != std::string_view::npos && dot > 0 && dot + 1 < baseName.size();
  std::string stem = Tidy(hasExt ? baseName.substr(0, dot) : baseName, 8);
  const std::string ext = hasExt ? Tidy(baseName.substr(dot + 1), 3) : std::string();
  if (stem.empty()) stem = "_";
  return ext.empty() ? stem : stem + "." + ext;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // Iterative glob with one remembered star: linear in practice, never exponential.
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace standin
