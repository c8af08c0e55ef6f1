// The old-entry lookup: finds a file's first entry in the list and collects the codes
// that the installation carries into the new entry.
#include <map>
#include <algorithm>
#include <string>

#include "desclist/desclist.h"
#include "desclist/list_core.h"
#include "env/console.h"
#include "recognise/paths.h"
#include "job/file_job.h"

namespace desclist {
namespace {

// Reads a code's argument into `into`, up to the space, CR or LF that ends it.
// True when a space ended it (the scan goes on), false at the line's or text's end.
bool ReadArgument(ListReader& reader, ShortText& into) {
  std::uint8_t b = 0;
  while (reader.Get(b)) {
    if (b == ' ') return true;
    if (IsLineEnd(b)) return false;
    into += static_cast<char>(b);
  }
  return false;
}

void ScanCodes(ListReader& reader, ShortText& keptCodes, ShortText& uploader) {
  std::uint8_t b = 0;
  while (reader.Get(b)) {
    if (IsLineEnd(b)) return;
    if (b != '@') continue;
    std::uint8_t letter = 0;
    // An "@" that ends the line has no letter; the line end still ends the scan.
    if (!reader.Get(letter) || IsLineEnd(letter)) return;
    switch (letter) {
      case 'f':
        keptCodes += " @f";
        break;
      case 'd':
      case 'p':
      case 'r':
      case 'a':
      case 's':
        keptCodes += " @";
        keptCodes += static_cast<char>(letter);
        if (!ReadArgument(reader, keptCodes)) return;
        break;
      case 'w':
        uploader = "@w";
        if (!ReadArgument(reader, uploader)) return;
        break;
      default:
        break;  // "@n", upper-case letters and anything else carry nothing
    }
  }
}

[[noreturn]] void RunTimeError(DosError error, const ShortText& path) {
  const int code = Ok(error) ? Code(DosError::kDiskReadError) : Code(error);
  if (con::WhereX() > 1) con::WriteLn();
  con::Write(ShortText("Runtime error " + std::to_string(code) + " reading "));
  con::WriteLiteral(path);
  con::WriteLn();
  con::Exit(code);
}

}  // namespace

namespace {

// The host's spellings of the long names the run has met, A to Z folded, by the key
// the pass matches them with: a batch looks its files' entries up again after later
// files have come.
std::map<std::string, ShortText>& HostSpellings() {
  static std::map<std::string, ShortText> spellings;
  return spellings;
}

}  // namespace

const ShortText* HostSpellingOf(const ShortText& name, bool utf8List) {
  if (!utf8List) return nullptr;
  const auto found = HostSpellings().find(name.str());
  return found == HostSpellings().end() ? nullptr : &found->second;
}

bool LookupEntry(ListReader& reader, const ShortText& name, ShortText& keptCodes,
                 ShortText& uploader) {
  fileJob.listUtf8 = reader.SkipByteOrderMark();
  const ShortText* other = HostSpellingOf(name, fileJob.listUtf8);
  while (!reader.AtEnd()) {
    const NameField field = ReadNameField(reader, name, other);
    if (!field.matches) {
      SkipLine(reader);
      continue;
    }
    // A line that ends right after the name has no description and no codes.
    if (field.end == FieldEnd::kSeparator) ScanCodes(reader, keptCodes, uploader);
    return true;
  }
  return false;
}

void LookupEntries(ListReader& reader, std::map<std::string, WantedCodes>& wanted, std::size_t longest,
                   std::set<std::string>& found) {
  // Each spelling a name may have in the list, and the name it stands for: a UTF-8 list
  // may name the files as the host does.
  std::map<std::string, std::string> spellings;
  for (const auto& [name, codes] : wanted) spellings.emplace(name, name);
  if (reader.SkipByteOrderMark()) {
    for (const auto& [name, codes] : wanted) {
      const ShortText* other = HostSpellingOf(ShortText(name), true);
      if (other == nullptr) continue;
      spellings.emplace(other->str(), name);
      longest = std::max(longest, other->size());
    }
  }
  std::string key;
  std::uint8_t b = 0;
  while (!reader.AtEnd()) {
    const bool quoted = reader.Peek(b) && b == kQuote;
    const bool whole = ReadNameKey(reader, key);
    const auto spelling = spellings.find(key);
    if (!whole || key.size() > longest || spelling == spellings.end() || found.count(spelling->second) != 0) {
      SkipLine(reader);
      continue;
    }
    const std::string& name = spelling->second;
    found.insert(name);
    // The separator after the field as ReadNameField takes it; a line that ends right
    // after the name has no description and no codes.
    if (quoted) reader.Get(b);  // the closing quote
    if (!reader.Peek(b) || IsLineEnd(b)) {
      SkipLine(reader);
      continue;
    }
    if (b == ' ' || b == kHardSpace) reader.Get(b);
    // The codes' scan ends within or at the end of the line; what is left of it (an LF
    // after its CR) reads as a line of no name.
    ScanCodes(reader, wanted[name].kept, wanted[name].uploader);
  }
}

}  // namespace desclist

void NoteHostSpelling(const ShortText& key, const ShortText& hostName) {
  if (!hostName.empty()) desclist::HostSpellings()[key.str()] = LowerCase(hostName);
}

bool FindOldEntry(ListUpdate& update) {
  using namespace desclist;
  fileJob.keptCodes = " ";
  fileJob.uploader = ShortText();
  fileJob.listUtf8 = false;
  if (!update.HasList()) {
    update.NoteLookup(false);
    return false;
  }

  OpenList list;
  const DosError opened = update.OpenForReading(list);
  if (!Ok(opened)) RunTimeError(opened, update.listPath());
  const bool found = LookupEntry(*list.reader, update.key(), fileJob.keptCodes, fileJob.uploader);
  if (!Ok(list.reader->error())) RunTimeError(list.reader->error(), update.listPath());
  update.NoteLookup(found, &list);
  list.file.Close();
  return found;
}
