// Pure DOS path and name work for the file-system layer: no host calls here.
#include "env/dos_path.h"

#include "env/short_text.h"

namespace dos::path {

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldLower(c);
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldUpper(c);
  return out;
}

bool IsRelative(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  return dosPath.empty() || (dosPath.front() != '\\' && dosPath.front() != '/');
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::string_view StripTrailingDots(std::string_view part) {
  std::size_t end = part.size();
  while (end > 0 && part[end - 1] == '.') --end;
  return end == 0 ? part : part.substr(0, end);
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits on separators, dropping empty pieces.
void SplitInto(std::string_view text, bool (*sep)(char), std::vector<std::string>& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || sep(text[i])) {
      if (i > start) out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
}

}  // namespace

DosError Resolve(std::string_view dosPath, std::string_view hostCwd, ResolvedPath& out) {
  out = ResolvedPath();
  // DOS takes the name up to its zero terminator.
  if (const std::size_t nul = dosPath.find('\0'); nul != std::string_view::npos) {
    dosPath = dosPath.substr(0, nul);
  }
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    if (FoldUpper(dosPath[0]) != 'C') return DosError::kInvalidDrive;
    dosPath.remove_prefix(2);
    out.driveOnly = dosPath.empty();
  }

  std::vector<std::string> given;
  SplitInto(dosPath, IsSeparator, given);
  out.trailingSeparator = !dosPath.empty() && IsSeparator(dosPath.back());

  if (dosPath.empty() || !IsSeparator(dosPath.front())) {
    SplitInto(hostCwd, [](char c) { return c == '/'; }, out.parts);
    out.hostSpelled = out.parts.size();
  }
  for (std::string& part : given) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.parts.empty()) out.parts.pop_back();
      if (out.hostSpelled > out.parts.size()) out.hostSpelled = out.parts.size();
      continue;
    }
    out.parts.push_back(std::move(part));
  }
  return DosError::kNone;
}

DosError Canonical(std::string_view dosPath, std::string_view hostCwd, std::string& out) {
  out.clear();
  ResolvedPath resolved;
  if (dosPath.empty() || dosPath.front() == '\0') return DosError::kPathNotFound;
  if (const DosError e = Resolve(dosPath, hostCwd, resolved); e != DosError::kNone) return e;
  std::string text = "C:\\";
  for (std::size_t i = 0; i < resolved.parts.size(); ++i) {
    if (i > 0) text.push_back('\\');
    text += UpperAscii(StripTrailingDots(resolved.parts[i]));
  }
  if (resolved.trailingSeparator && !resolved.parts.empty()) text.push_back('\\');
  // A name cut to fit would name another directory: refuse it instead.
  if (text.size() > ShortText::kMaxLength) return DosError::kPathNotFound;
  out = std::move(text);
  return DosError::kNone;
}

std::array<char, 11> FcbForm(std::string_view name) {
  std::array<char, 11> fcb;
  fcb.fill(' ');
  if (name == "." || name == "..") {
    for (std::size_t i = 0; i < name.size(); ++i) fcb[i] = '.';
    return fcb;
  }
  std::size_t i = 0;
  // Fills positions [from, to) of fcb from name, up to the next dot.
  const auto fill = [&](std::size_t from, std::size_t to) {
    std::size_t pos = from;
    for (; i < name.size() && name[i] != '.'; ++i) {
      if (pos >= to) continue;
      if (name[i] == '*') {
        while (pos < to) fcb[pos++] = '?';
      } else {
        fcb[pos++] = FoldUpper(name[i]);
      }
    }
  };
  fill(0, 8);
  if (i < name.size() && name[i] == '.') {
    ++i;
    fill(8, 11);
  }
  return fcb;
}

std::string FcbToName(const std::array<char, 11>& fcb) {
  std::string out;
  for (std::size_t i = 0; i < 8 && fcb[i] != ' '; ++i) out.push_back(fcb[i]);
  if (fcb[8] != ' ') {
    out.push_back('.');
    for (std::size_t i = 8; i < 11 && fcb[i] != ' '; ++i) out.push_back(fcb[i]);
  }
  return out;
}

}  // namespace dos::path
