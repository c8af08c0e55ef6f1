// DOS directory search (find first / find next) over the host file system.
#pragma once

#include <cstdint>
#include <memory>

#include "dosnames/dos_error.h"
#include "env/short_text.h"

namespace dos {

// One caller's search. Independent searches never disturb one another.
struct SearchRec {
  std::uint8_t attr = 0;
  std::uint32_t time = 0;  // packed DOS date (high word) and time (low word)
  std::uint32_t size = 0;
  ShortText name;          // as DOS reports it: upper case 8.3, at most 12 characters
  // Host files whose names the search cannot list because they are no 8.3 names but
  // whose cut 8.3 form matches the pattern (dot-names not counted). Set by a FindFirst
  // that lists the directory, for a hint to the user; DOS itself has no such field.
  std::uint32_t longNamesSkipped = 0;
  std::shared_ptr<struct SearchState> state;  // owned by the layer
};

// pattern: a DOS path whose last component may hold * and ?; mask: 0x20, 0x10 or 0x3F
// (the attribute bits of env/dos_attributes.h).
DosError FindFirst(const ShortText& pattern, std::uint8_t mask, SearchRec& rec);
DosError FindNext(SearchRec& rec);  // kNoMoreFiles at the end

}  // namespace dos
