// The archive kinds, one row each: the code recognition gives it, the extensions /EXT
// maps to it, and how its unpacker is called. A kind is an archive exactly when it has a
// row here; every other kind is described without an unpacker, if at all.
#pragma once

#include <array>
#include <string_view>

#include "env/short_text.h"
#include "recognise/file_kind.h"

inline constexpr FileKind kZipKind = 39;
inline constexpr FileKind kArjKind = 13;
inline constexpr FileKind kLzhKind = 25;
inline constexpr FileKind kZooKind = 40;
inline constexpr FileKind kPakKind = 28;
inline constexpr FileKind kHpkKind = 19;
inline constexpr FileKind kUc2Kind = 37;

struct ArchiveKind {
  FileKind code;
  std::array<std::string_view, 2> extensions;  // lower case, no dot; an empty one is none
  // The command processor's tail up to the archive's name, for each of the two calls.
  std::string_view descriptionPrefix;
  std::string_view modulesPrefix;
  // pkunzip takes the members first and the target directory last; the others take the
  // directory right after the archive's name.
  bool membersBeforeWorkDir;
};

inline constexpr ArchiveKind kArchiveKinds[] = {
    {kZipKind, {"zip"}, "/c pkunzip -d -o ", "/e:1024 /c pkunzip -d -o ", true},
    {kArjKind, {"arj"}, "/c arj e -y ", "/c arj e -y ", false},
    {kLzhKind, {"lzh", "lha"}, "/c lha e -m -a ", "/c lha e -m -a ", false},
    {kZooKind, {"zoo"}, "/c zoo -e:o ", "/c zoo -e:o ", false},
    {kPakKind, {"pak"}, "/c pkunpak -r ", "/c pkunpak -r ", false},
    {kHpkKind, {"hpk"}, "/c hpack x -oa -zs ", "/c hpack x -oa -zs ", false},
    {kUc2Kind, {"uc2"}, "/c uc e ", "/c uc e ", false},
};

// The row of an archive kind; nullptr for any other kind.
inline const ArchiveKind* FindArchiveKind(FileKind kind) {
  for (const ArchiveKind& row : kArchiveKinds) {
    if (row.code == kind) return &row;
  }
  return nullptr;
}

// The archive kind an extension (lower case, no dot) names; nullptr when it names none.
inline const ArchiveKind* ArchiveKindOfExtension(const ShortText& ext) {
  if (ext.empty()) return nullptr;
  for (const ArchiveKind& row : kArchiveKinds) {
    for (std::string_view known : row.extensions) {
      if (ext == known) return &row;
    }
  }
  return nullptr;
}
