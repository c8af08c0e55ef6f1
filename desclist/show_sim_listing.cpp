// The preview: one file shown as a BBBS file list shows it (name, date, kB, download
// count and the description's lines), with the entry's codes turned into marks.
#include <string>

#include "desclist/desclist.h"
#include "desclist/entry_format.h"
#include "desclist/list_core.h"
#include "env/console.h"
#include "env/cp437.h"
#include "env/dos_attributes.h"
#include "env/dos_files.h"
#include "env/dos_search.h"
#include "env/dos_time.h"
#include "job/run_options.h"
#include "recognise/paths.h"

namespace desclist {
namespace {

constexpr int kDescriptionColumn = 33;

// Writes one byte of the entry at the cursor, as its glyph: a control byte in a list
// moves nothing. A byte written in the last column of the bottom row scrolls the
// screen, and the entry's first row with it.
void WriteText(std::uint8_t byte, int& firstRow) {
  const int column = con::WhereX();
  const int row = con::WhereY();
  con::WriteLiteralChar(byte);
  if (column == 80 && con::WhereX() == 1 && con::WhereY() == row) --firstRow;
}

// Writes `bytes` at `column` of the entry's first row and comes back. A first row
// that has scrolled off the screen takes no marks.
void WriteOnFirstRow(int column, int firstRow, std::string_view bytes) {
  if (firstRow < 1 || bytes.empty()) return;
  const int x = con::WhereX();
  const int y = con::WhereY();
  con::GotoXY(column, firstRow);
  con::WriteLiteral(bytes);
  con::GotoXY(x, y);
}

// In a UTF-8 list: the rest of the character whose first byte is `lead`, as the code
// page 437 byte the screen shows it with ('?' for one the code page lacks, or for bytes
// that are no UTF-8). A byte that does not continue the character is left unread.
std::uint8_t Utf8ToScreen(ListReader& reader, std::uint8_t lead) {
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0 || lead >= 0xF8) return '?';
  char32_t cp = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    std::uint8_t b = 0;
    if (!reader.Peek(b) || (b & 0xC0) != 0x80) return '?';
    reader.Get(b);
    cp = (cp << 6) | (b & 0x3F);
  }
  const int code = cp437::FromUnicode(cp);
  return code < 0x20 ? '?' : static_cast<std::uint8_t>(code);
}

// Skips a code's argument; true when a space ended it, false at the line's end.
bool SkipArgument(ListReader& reader) {
  std::uint8_t b = 0;
  while (reader.Get(b)) {
    if (b == ' ') return true;
    if (IsLineEnd(b)) return false;
  }
  return false;
}

}  // namespace

void ShowEntryText(ListReader& reader, const ShortText& name, int& firstRow) {
  // The file's line, by the matching rule; a UTF-8 list's text is shown converted back.
  const bool utf8 = reader.SkipByteOrderMark();
  const ShortText* other = HostSpellingOf(name, utf8);
  for (;;) {
    if (reader.AtEnd()) return;
    const NameField field = ReadNameField(reader, name, other);
    if (field.matches) {
      if (field.end != FieldEnd::kSeparator) return;  // no description
      break;
    }
    SkipLine(reader);
  }

  bool starShown = false;
  std::uint8_t b = 0;
  while (reader.Get(b)) {
    if (IsLineEnd(b)) return;
    if (b != '@') {
      WriteText(utf8 && b >= 0x80 ? Utf8ToScreen(reader, b) : b, firstRow);
      continue;
    }
    std::uint8_t letter = 0;
    if (!reader.Get(letter) || IsLineEnd(letter)) return;
    switch (letter) {
      case 'n': {
        // The first row moves up only when this line end scrolled the screen.
        const int row = con::WhereY();
        con::WriteLn();
        if (con::WhereY() == row) --firstRow;
        con::GotoXY(kDescriptionColumn, con::WhereY());
        con::TextColor(2);
        break;
      }
      case 'f':
        if (!starShown) WriteOnFirstRow(1, firstRow, "+");
        break;
      case 'p': {
        const bool more = SkipArgument(reader);
        WriteOnFirstRow(1, firstRow, "*");
        starShown = true;
        if (!more) return;
        break;
      }
      case 'w':
        if (!SkipArgument(reader)) return;
        break;
      case 'd': {
        // The count's length includes a CR or LF that ends it; only the bytes
        // before that are shown, and no more than fit before the description.
        std::string shown;
        std::size_t count = 0;
        bool more = false;
        std::uint8_t a = 0;
        while (reader.Get(a)) {
          if (a == ' ') {
            more = true;
            break;
          }
          ++count;
          if (IsLineEnd(a)) break;
          if (shown.size() < 5) shown.push_back(static_cast<char>(a));
        }
        const DownloadPlace place = DownloadColumn(count);
        if (shown.size() > place.shown) shown.resize(place.shown);
        WriteOnFirstRow(place.column, firstRow, shown);
        if (!more) return;
        break;
      }
      default:
        break;  // the letter is dropped; what follows is text
    }
  }
}

}  // namespace desclist

void ShowSimListing(ListUpdate& update) {
  using namespace desclist;
  const ShortText& name = update.name();
  const ShortText& dir = update.dir();

  // The date from the directory entry, the size from the file itself. A long name's
  // search can find other names before it ("dot." finds DOT): the date is its own.
  dos::SearchRec rec;
  std::uint32_t stamp = 0;
  const dos::NameView view = runOptions.longNames ? dos::NameView::kLong : dos::NameView::kShort;
  DosError found = dos::FindFirst(dir + name, dos::kAttrAnyFile, rec, view);
  if (Ok(found)) stamp = rec.time;
  while (Ok(found) && !(rec.longName && rec.name == name)) {
    found = dos::FindNext(rec);
    if (Ok(found) && rec.longName && rec.name == name) stamp = rec.time;
  }
  const dos::DateTime date = dos::UnpackTime(stamp);
  std::uint32_t size = 0;
  {
    dos::File file;
    if (Ok(file.Open(dir + name, dos::OpenMode::kReadOnly))) file.Size(size);
  }

  con::Write(std::string_view("ZozEZIR (tm) Mode"));
  con::WriteLn();
  con::WriteLn();
  con::TextColor(14);
  con::Write(std::string_view(" File name     Date    kB  Dlds File description"));
  con::WriteLn();
  con::TextColor(3);
  con::Write(std::string_view(std::string(77, '\xC4')));
  con::WriteLn();

  int firstRow = con::WhereY();
  con::GotoXY(2, firstRow);
  con::WriteLiteral(NameColumn(name));
  con::TextColor(7);
  con::GotoXY(15, con::WhereY());
  con::Write(DateDigits(date.year, date.month, date.day));
  const std::uint32_t kb = KiloBytes(size);
  con::GotoXY(SizeColumn(kb), con::WhereY());
  con::Write(std::string_view(std::to_string(kb) + "k"));

  // Without a list the row stands alone.
  if (!update.HasList()) return;
  con::GotoXY(kDescriptionColumn, con::WhereY());
  OpenList list;
  const DosError opened = update.OpenForReading(list);
  con::TextColor(10);
  if (!Ok(opened)) return;
  ShowEntryText(*list.reader, update.key(), firstRow);
}
