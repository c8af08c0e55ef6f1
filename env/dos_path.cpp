// Pure DOS path work for the file-system layer: no host calls here.
#include "env/dos_path.h"

#include "dosnames/fold.h"
#include "dosnames/short_name.h"
#include "env/short_text.h"

namespace dos::path {

bool IsRelative(std::string_view dosPath) {
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  return dosPath.empty() || (dosPath.front() != '\\' && dosPath.front() != '/');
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
    if (dosnames::FoldUpper(dosPath[0]) != 'C') return DosError::kInvalidDrive;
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
    text += dosnames::UpperAscii(dosnames::StripTrailingDots(resolved.parts[i]));
  }
  if (resolved.trailingSeparator && !resolved.parts.empty()) text.push_back('\\');
  // A name cut to fit would name another directory: refuse it instead.
  if (text.size() > ShortText::kMaxLength) return DosError::kPathNotFound;
  out = std::move(text);
  return DosError::kNone;
}

}  // namespace dos::path
