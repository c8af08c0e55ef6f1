// The stream cores of the lookup, the removal and the preview, so that tests and fuzz
// targets can drive them from memory.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "desclist/desclist.h"
#include "desclist/entry_reader.h"
#include "env/short_text.h"

namespace desclist {

// The other spelling an entry of `name` may have in a UTF-8 list: the file's name as
// the host spells it (A to Z folded), as noted for the key `name`; null otherwise.
const ShortText* HostSpellingOf(const ShortText& name, bool utf8List);

// Finds the first entry of `name` (lower case) and collects its codes. keptCodes and
// uploader are added to, not reset. A list that begins with a UTF-8 byte-order mark
// sets fileJob.listUtf8 (and clears it otherwise); its entries are also found by the
// host's spelling of the name.
bool LookupEntry(ListReader& reader, const ShortText& name, ShortText& keptCodes,
                 ShortText& uploader);

// Copies the list's text to `out` without the lines of `name`; gives how many lines
// were dropped. Errors: reader.error() and out.error().
std::uint64_t CopyWithoutEntries(ListReader& reader, const ShortText& name, OutBuffer& out);

// LookupEntry for several names at once, in one read: for each name of `wanted`
// (lower case, with the codes it starts from; `longest` the longest name) that has an
// entry, its first entry's codes are added and the name goes into `found`.
struct WantedCodes {
  ShortText kept = " ";
  ShortText uploader;
};
void LookupEntries(ListReader& reader, std::map<std::string, WantedCodes>& wanted, std::size_t longest,
                   std::set<std::string>& found);

// The field a line begins with, as a name in lower case (quotes taken off a quoted
// one): what ReadNameField compares a name with. False when the line begins with no
// field a name can match (a quote left open); the reader is then within the line.
bool ReadNameKey(ListReader& reader, std::string& key);

// As CopyWithoutEntries, for every name in `names` (lower case; `longest` is the
// longest of them): the lines of all of them go in one copy.
std::uint64_t CopyWithoutEntriesOf(ListReader& reader, const std::set<std::string>& names, std::size_t longest,
                                   OutBuffer& out);

// Writes the description of `name`'s entry from the cursor on, as the board's listing
// shows it; `firstRow` is the entry's first screen row, moved up as the screen scrolls.
void ShowEntryText(ListReader& reader, const ShortText& name, int& firstRow);

}  // namespace desclist
