// The music module formats, one row each: the extension that makes a file a module,
// the tag its description line begins with, and where its song title lies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "env/short_text.h"

struct ModuleFormat {
  std::string_view ext;     // lower case, no dot
  std::string_view tag;     // always three characters wide
  std::size_t titleOffset;  // bytes before the title
  std::size_t titleBytes;
  // The place of "*.ext" among the members the unpackers' module call asks for.
  int maskPosition;
};

// In the order the modules taken from an archive are described.
inline constexpr ModuleFormat kModuleFormats[] = {
    {"mod", "mod", 0, 20, 0},  {"s3m", "s3m", 0, 28, 5}, {"stm", "stm", 0, 20, 7},
    {"ult", "ult", 15, 32, 1}, {"far", "far", 4, 40, 2}, {"xm", " xm", 17, 20, 4},
    {"mtm", "mtm", 4, 20, 3},  {"669", "669", 2, 20, 6},
};

// The format a file's extension (lower case, no dot) names; nullptr when it is no module.
inline const ModuleFormat* FindModuleFormat(const ShortText& ext) {
  for (const ModuleFormat& format : kModuleFormats) {
    if (ext == format.ext) return &format;
  }
  return nullptr;
}

// "*.mod *.ult ...": every format's mask, in mask order, separated by spaces.
inline std::string ModuleMemberMasks() {
  std::string masks;
  for (int position = 0; position < static_cast<int>(std::size(kModuleFormats)); ++position) {
    for (const ModuleFormat& format : kModuleFormats) {
      if (format.maskPosition != position) continue;
      if (!masks.empty()) masks += ' ';
      masks += "*.";
      masks += format.ext;
    }
  }
  return masks;
}
