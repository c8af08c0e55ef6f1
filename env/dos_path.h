// Pure DOS path work for the file-system layer: splitting, resolving "." and "..",
// canonical names. No host calls. The name rules themselves are in dosnames/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dosnames/dos_error.h"

namespace dos::path {

// A DOS path resolved against the current directory, still in the spelling given.
struct ResolvedPath {
  // Components below the root, "." and ".." already applied.
  std::vector<std::string> parts;
  // How many leading parts came from the host's current directory (host spelling).
  std::size_t hostSpelled = 0;
  bool trailingSeparator = false;  // the path ended in "\" (or "/")
  bool driveOnly = false;          // the path was a bare drive, "C:"
};

// Resolves dosPath against hostCwd (a host path such as "/srv/bbs"). DOS reads a
// name up to its first zero byte; "\" and "/" both separate; ".." at the root stays
// there. kInvalidDrive for any drive but C:.
DosError Resolve(std::string_view dosPath, std::string_view hostCwd, ResolvedPath& out);

// The canonical DOS name: "C:\" + upper-cased parts, trailing dots of a part dropped,
// a trailing "\" kept. kPathNotFound for an empty path or a result over 255 bytes.
DosError Canonical(std::string_view dosPath, std::string_view hostCwd, std::string& out);

// True when the path (after any drive) does not start at the root.
bool IsRelative(std::string_view dosPath);

}  // namespace dos::path
