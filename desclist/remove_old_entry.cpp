// The removal's stream core: the list's text copied without the lines of one file
// (ListUpdate::Remove copies the list with it).
#include "desclist/list_core.h"
#include "dosnames/fold.h"

#include <algorithm>

namespace desclist {

std::uint64_t CopyWithoutEntries(ListReader& reader, const ShortText& name, OutBuffer& out) {
  std::uint64_t dropped = 0;
  reader.StartCopy(out);
  // Copied: the list keeps it in front. A UTF-8 list may name the file as the host does.
  const ShortText* other = HostSpellingOf(name, reader.SkipByteOrderMark());
  const std::size_t longest = std::max(name.size(), other != nullptr ? other->size() : 0);
  for (;;) {
    // The whole name field (in quotes, perhaps) and the byte after it stay in the
    // buffer, so the line can still be dropped once it is known to be the file's.
    reader.Lookahead(longest + 3);
    if (reader.AtEnd()) break;
    const std::size_t lineStart = reader.Mark();
    const NameField field = ReadNameField(reader, name, other);
    if (field.matches) {
      reader.DropFrom(lineStart);
      SkipLine(reader);
      reader.ResumeCopy();
      ++dropped;
    } else {
      SkipLine(reader);
    }
  }
  reader.FlushCopy();
  return dropped;
}

bool ReadNameKey(ListReader& reader, std::string& key) {
  key.clear();
  std::uint8_t b = 0;
  if (reader.Peek(b) && b == kQuote) {
    reader.Get(b);
    while (reader.Peek(b) && !IsLineEnd(b) && b != kQuote) {
      key += dosnames::FoldLower(static_cast<char>(b));
      reader.Get(b);
    }
    return reader.Peek(b) && b == kQuote;
  }
  while (reader.Peek(b) && b != ' ' && b != kHardSpace && !IsLineEnd(b)) {
    key += dosnames::FoldLower(static_cast<char>(b));
    reader.Get(b);
  }
  return true;
}

std::uint64_t CopyWithoutEntriesOf(ListReader& reader, const std::set<std::string>& names, std::size_t longest,
                                   OutBuffer& out) {
  std::uint64_t dropped = 0;
  reader.StartCopy(out);
  // Copied: the list keeps it in front. A UTF-8 list may name the files as the host does.
  std::set<std::string> spellings;
  const std::set<std::string>* match = &names;
  if (reader.SkipByteOrderMark()) {
    spellings = names;
    for (const std::string& name : names) {
      const ShortText* other = HostSpellingOf(ShortText(name), true);
      if (other == nullptr) continue;
      spellings.insert(other->str());
      longest = std::max(longest, other->size());
    }
    match = &spellings;
  }
  std::string key;
  for (;;) {
    reader.Lookahead(longest + 3);
    if (reader.AtEnd()) break;
    const std::size_t lineStart = reader.Mark();
    // Only a field no longer than the longest name can be one of them: a longer one
    // is read no further than that.
    if (ReadNameKey(reader, key) && key.size() <= longest && match->count(key) != 0) {
      reader.DropFrom(lineStart);
      SkipLine(reader);
      reader.ResumeCopy();
      ++dropped;
    } else {
      SkipLine(reader);
    }
  }
  reader.FlushCopy();
  return dropped;
}

}  // namespace desclist
