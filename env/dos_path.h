// Pure DOS path and name work for the file-system layer: splitting, resolving "." and
// "..", canonical names and the 11-character name form of searches. No host calls.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "env/dos_error.h"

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

// "README." names README under DOS: the part without its trailing dots. A part made
// of dots only is returned unchanged.
std::string_view StripTrailingDots(std::string_view part);

// True when the path (after any drive) does not start at the root.
bool IsRelative(std::string_view dosPath);

bool HasWildcards(std::string_view text);

// A-Z folding, the only case folding DOS names get here.
char FoldLower(char c);
char FoldUpper(char c);
std::string LowerAscii(std::string_view text);
std::string UpperAscii(std::string_view text);

// The blank-padded 8+3 form DOS compares in a search, upper case: "*" fills its part
// with "?", characters past a part's length are dropped. "." and ".." keep their dots.
std::array<char, 11> FcbForm(std::string_view name);
// The 8.3 name an FCB form without wildcards spells ("README  TXT" -> "README.TXT").
std::string FcbToName(const std::array<char, 11>& fcb);

}  // namespace dos::path
