// DOS names as the unpacker stand-ins see them: DOS paths mapped onto the host, the
// 8.3 names members land under, and the DOS matching of member names and masks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The host path a DOS path names. Drive C: is the host root; any other drive fails.
// A path without "\" at its start is relative to the current directory. Each component
// is looked up without regard to case: the exact spelling first, then the all-upper and
// all-lower ones, then the first case-folded match in byte order; a component that
// exists in no form keeps its spelling.
std::optional<std::string> HostPathOf(std::string_view dosPath);

// The last component of a stored member path ("/" and "\" both separate).
std::string_view BaseName(std::string_view storedPath);

// The DOS 8.3 name a member lands under: upper case; a name that is no valid 8.3 name
// is cut to 8 + 3 characters with characters DOS does not allow replaced by "_".
// Empty when nothing of the name remains.
std::string ShortNameOf(std::string_view baseName);

// True when name matches pattern, ASCII case folded: "*" any run, "?" one character.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// ASCII case folding.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

}  // namespace standin
