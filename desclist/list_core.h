// The stream cores of the lookup, the removal and the preview, so that tests and fuzz
// targets can drive them from memory.
#pragma once

#include <cstdint>

#include "desclist/desclist.h"
#include "desclist/entry_reader.h"
#include "env/short_text.h"

namespace desclist {

// Finds the first entry of `name` (lower case) and collects its codes. keptCodes and
// uploader are added to, not reset.
bool LookupEntry(ListReader& reader, const ShortText& name, ShortText& keptCodes,
                 ShortText& uploader);

// Copies the list's text to `out` without the lines of `name`; gives how many lines
// were dropped. Errors: reader.error() and out.error().
std::uint64_t CopyWithoutEntries(ListReader& reader, const ShortText& name, OutBuffer& out);

// Writes the description of `name`'s entry from the cursor on, as the board's listing
// shows it; `firstRow` is the entry's first screen row, moved up as the screen scrolls.
void ShowEntryText(ListReader& reader, const ShortText& name, int& firstRow);

}  // namespace desclist
