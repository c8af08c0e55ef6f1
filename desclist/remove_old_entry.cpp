// The removal: the list copied to newdes.ion without the lines of one file. The new
// list is put in place by the installation that follows (or by FinishListUpdate), in
// one atomic step, so that descript.ion is never missing or partial.
#include "desclist/desclist.h"
#include "desclist/list_core.h"
#include "env/dos_files.h"
#include "recognise/paths.h"

namespace desclist {

std::uint64_t CopyWithoutEntries(ListReader& reader, const ShortText& name, OutBuffer& out) {
  std::uint64_t dropped = 0;
  reader.StartCopy(out);
  for (;;) {
    // The whole name field and the byte after it stay in the buffer, so the line can
    // still be dropped once it is known to be the file's.
    reader.Lookahead(name.size() + 1);
    if (reader.AtEnd()) break;
    const std::size_t lineStart = reader.Mark();
    const NameField field = ReadNameField(reader, name);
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

}  // namespace desclist

void RemoveOldEntry(const ShortText& name, RemovalMode mode, const ShortText& dir) {
  using namespace desclist;
  FinishListUpdate();
  const ShortText folded = LowerCase(name);
  const ShortText listPath = ListPath(dir);
  const ShortText scratchPath = ScratchPath(dir);
  // Nothing to take an entry out of.
  if (!FileExists(listPath)) return;

  const auto fail = [&](DosError error) {
    ReportRemovalFailure(error);
    SetPendingFailed(dir, folded);
  };

  OpenList list;
  DosError e = OpenListForReading(listPath, list);
  if (!Ok(e)) return fail(e);
  dos::File scratch;
  e = scratch.Open(scratchPath, dos::OpenMode::kCreate);
  if (!Ok(e)) return fail(e);

  FileSink sink(scratch);
  OutBuffer out(sink);
  CopyWithoutEntries(*list.reader, folded, out);
  e = list.reader->error();
  // The copy reaches the host now, so that a full disk shows here; the sync waits
  // for the entry that completes the new list.
  DosError written = out.Flush();
  if (Ok(written)) written = scratch.Flush();
  if (Ok(e)) e = written;
  list.file.Close();
  if (!Ok(e)) {
    scratch.Close();
    dos::Erase(scratchPath);
    return fail(e);
  }
  SetPendingBuilt(dir, folded, mode, std::move(scratch), out.last());
}
