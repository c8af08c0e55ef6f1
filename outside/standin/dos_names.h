// DOS names as the unpacker stand-ins see them: DOS paths mapped onto the host. The
// name rules themselves (folding, 8.3 names, member masks, the folded lookup) are
// dosnames/, shared with the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The host path a DOS path names. Drive C: is the host root; any other drive fails.
// A path without "\" at its start is relative to the current directory. Each component
// is looked up as the program looks it up: the exact spelling, else the first
// case-folded match in byte order; a component that exists in no form keeps its
// spelling.
std::optional<std::string> HostPathOf(std::string_view dosPath);

// The last component of a stored member path ("/" and "\" both separate).
std::string_view BaseName(std::string_view storedPath);

// How far below the archive's root a stored path lies: its directory components, "/"
// and "\" alike, not counting empty ones and ".". "FILE_ID.DIZ" is 0, "SUB\X" is 1.
std::size_t DepthOf(std::string_view storedPath);

}  // namespace standin
