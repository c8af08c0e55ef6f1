// Path and text routines on ShortText: the DOS split of a path, case folding, and the
// existence, directory and canonical-name questions put to the DOS layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "env/short_text.h"

// The most of a directory that the split keeps, and that IsDirectory looks at: a
// longer directory text is cut to this many characters.
inline constexpr std::size_t kMaxDirLength = 67;

struct PathParts {
  ShortText dir;   // up to and including the last "\" or ":", at most kMaxDirLength characters
  ShortText name;  // at most 8 characters
  ShortText ext;   // with its dot, at most 4 characters
};

PathParts SplitPath(const ShortText& path);
ShortText DriveLetter(const ShortText& path);
ShortText DirPart(const ShortText& path);
ShortText NamePart(const ShortText& path);
ShortText ExtPart(const ShortText& path);
ShortText LowerCase(const ShortText& text);
ShortText UpperCase(const ShortText& text);
// a-z and the eight code page 437 letters with capitals.
std::uint8_t UpCaseChar(std::uint8_t ch);
bool FileExists(const ShortText& path);
bool IsDirectory(const ShortText& path);
ShortText CanonicalPath(const ShortText& path);
ShortText ReplaceChar(const ShortText& text, char find, char replacement, bool capitalise);
