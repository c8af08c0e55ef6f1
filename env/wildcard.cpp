// DOS name rules for directory search: which host names are 8.3 names, and how a
// wildcard pattern matches one. Pure text work.
#include <cstring>

#include "env/dos_files.h"
#include "env/dos_path.h"

namespace dos {

// Both sides go to the blank-padded 8+3 form; "?" matches any character there,
// including the padding, so "FILE?" matches FILE and "*" (no dot) matches only
// names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  const auto p = path::FcbForm(pattern);
  const auto n = path::FcbForm(name);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

namespace {

bool IsNameByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;  // code page characters
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

}  // namespace

bool IsShortName(std::string_view hostName) {
  const std::size_t dot = hostName.find('.');
  const std::string_view base = hostName.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (const char c : base) if (!IsNameByte(c)) return false;
  for (const char c : ext) if (!IsNameByte(c)) return false;  // a second dot fails here
  return true;
}

}  // namespace dos
