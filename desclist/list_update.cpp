// One file's update of its directory's list: the removal's new list waits in
// newdes.ion until the file's new entry is in it, then takes the list's name in one
// atomic rename, with descript.bak made a second name of the list it replaces; an
// entry without a removal is appended to the list and taken back when it cannot be
// written in full.
#include "desclist/list_update.h"

#include <cstdlib>
#include <string>

#include "desclist/list_core.h"
#include "env/console.h"
#include "env/dos_attributes.h"
#include "env/file_truncate.h"
#include "recognise/paths.h"

using namespace desclist;

namespace {

// The updates that have begun and not ended, most recent first, for the end of the
// run; a run has one at a time.
ListUpdate* openUpdates = nullptr;

// Erases a file that may carry the read-only attribute.
void EraseAnyway(const ShortText& path) {
  if (!Ok(dos::Erase(path)) && FileExists(path)) {
    dos::SetAttributes(path, dos::kAttrArchive);
    dos::Erase(path);
  }
}

// A byte-for-byte copy of `from` as `to`, synced (for hosts without hard links).
DosError CopyWholeFile(const ShortText& from, const ShortText& to) {
  dos::File in;
  DosError e = in.Open(from, dos::OpenMode::kReadOnly);
  if (!Ok(e)) return e;
  dos::File out;
  e = out.Open(to, dos::OpenMode::kCreate);
  if (!Ok(e)) return e;
  FileSource source(in);
  FileSink sink(out);
  std::string block(64 * 1024, '\0');
  auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
  for (;;) {
    std::size_t done = 0;
    e = source.Read(bytes, block.size(), done);
    if (!Ok(e) || done == 0) break;
    e = sink.Write(bytes, done);
    if (!Ok(e)) break;
  }
  if (Ok(e)) e = out.Sync();
  const DosError closed = out.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) dos::Erase(to);
  return e;
}

// The last byte of a list's text (after the end-of-file cut), or -1 when it is empty.
DosError LastTextByte(const ShortText& path, int& last) {
  last = -1;
  dos::File file;
  DosError e = file.Open(path, dos::OpenMode::kReadOnly);
  if (!Ok(e)) return e;
  std::uint64_t textEnd = kNoTextEnd;
  std::uint32_t size = 0;
  e = FindFileTextEnd(file, textEnd, size);
  if (!Ok(e)) return e;
  const std::uint64_t length = textEnd < size ? textEnd : size;
  if (length == 0) return DosError::kNone;
  e = file.Seek(static_cast<std::uint32_t>(length - 1));
  if (!Ok(e)) return e;
  std::uint8_t byte = 0;
  std::size_t done = 0;
  e = file.Read(&byte, 1, done);
  if (Ok(e) && done == 1) last = byte;
  return e;
}

// The file's line messages of a list that could not be written.
void WriteFailure(std::string_view what, DosError error) {
  con::Write(ShortText(std::string(what) + ": could not write descript.ion (error " +
                       std::to_string(Code(error)) + ")"));
}
void ReportInstallFailure(DosError error) { WriteFailure("Description not installed", error); }
void ReportRemovalFailure(DosError error) { WriteFailure("Old description not removed", error); }

}  // namespace

ListUpdate::ListUpdate(const ShortText& dir, const ShortText& name)
    : dir_(dir),
      name_(LowerCase(name)),
      listPath_(dir + "descript.ion"),
      newListPath_(dir + "newdes.ion"),
      backupPath_(dir + "descript.bak"),
      nextOpen_(openUpdates) {
  openUpdates = this;
}

ListUpdate::~ListUpdate() { End(); }

bool ListUpdate::HasList() const { return FileExists(listPath_); }

DosError ListUpdate::OpenForReading(OpenList& list) const {
  return OpenListForReading(listPath_, list);
}

void ListUpdate::Remove(RemovalMode mode) {
  if (stage_ != Stage::kOpen) return;
  // Nothing to take an entry out of.
  if (!HasList()) return;

  const auto fail = [&](DosError error) {
    ReportRemovalFailure(error);
    stage_ = Stage::kRemovalFailed;
  };

  OpenList list;
  DosError e = OpenForReading(list);
  if (!Ok(e)) return fail(e);
  dos::File scratch;
  e = scratch.Open(newListPath_, dos::OpenMode::kCreate);
  if (!Ok(e)) return fail(e);

  FileSink sink(scratch);
  OutBuffer out(sink);
  CopyWithoutEntries(*list.reader, name_, out);
  e = list.reader->error();
  // The copy reaches the host now, so that a full disk shows here; the sync waits
  // for the entry that completes the new list.
  DosError written = out.Flush();
  if (Ok(written)) written = scratch.Flush();
  if (Ok(e)) e = written;
  list.file.Close();
  if (!Ok(e)) {
    scratch.Close();
    dos::Erase(newListPath_);
    return fail(e);
  }
  stage_ = Stage::kRemoved;
  mode_ = mode;
  newList_ = std::move(scratch);
  newListLastByte_ = out.last();
}

bool ListUpdate::Append(const EntryWriter& write) {
  switch (stage_) {
    case Stage::kOpen:
      return AppendToList(write);
    case Stage::kRemoved: {
      FileSink sink(newList_);
      OutBuffer out(sink);
      const DosError e = write(out, newListLastByte_);
      if (!Ok(e)) {
        DropNewList();
        ReportInstallFailure(e);
        return false;
      }
      stage_ = Stage::kEntryInNewList;
      return true;
    }
    case Stage::kRemovalFailed:
      // The old entry could not be taken out (already reported): the list keeps it.
      stage_ = Stage::kDone;
      return false;
    default:
      return false;  // the entry is in already
  }
}

// On a failed or short write the list is cut back to its length.
bool ListUpdate::AppendToList(const EntryWriter& write) {
  stage_ = Stage::kDone;
  const bool existed = HasList();
  int lastByte = -1;
  DosError e = DosError::kNone;
  if (existed) e = LastTextByte(listPath_, lastByte);
  dos::File list;
  if (Ok(e)) e = list.Open(listPath_, existed ? dos::OpenMode::kAppend : dos::OpenMode::kCreate);
  std::uint32_t startLength = 0;
  if (Ok(e)) e = list.Size(startLength);
  if (!Ok(e)) {
    if (list.IsOpen()) list.Close();
    ReportInstallFailure(e);
    return false;
  }
  FileSink sink(list);
  OutBuffer out(sink);
  e = write(out, lastByte);
  if (Ok(e)) e = list.Sync();
  const DosError closed = list.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) {
    if (existed) {
      dos::TruncateFile(listPath_, startLength);
    } else {
      dos::Erase(listPath_);
    }
    ReportInstallFailure(e);
    return false;
  }
  stage_ = Stage::kEntryAppended;
  return true;
}

bool ListUpdate::Commit() { return Complete(Report::kOnTheFilesLine); }

void ListUpdate::End() {
  if (ended_) return;
  Complete(Report::kOnTheFilesLine);
  ended_ = true;
  for (ListUpdate** at = &openUpdates; *at != nullptr; at = &(*at)->nextOpen_) {
    if (*at == this) {
      *at = nextOpen_;
      break;
    }
  }
}

bool ListUpdate::Complete(Report report) {
  const Stage stage = stage_;
  stage_ = Stage::kDone;
  switch (stage) {
    case Stage::kOpen:
    case Stage::kDone:
      return true;
    case Stage::kRemovalFailed:
      return false;
    case Stage::kEntryAppended:
      dos::SetAttributes(listPath_, dos::kAttrHidden);
      return true;
    case Stage::kRemoved:
    case Stage::kEntryInNewList:
      break;
  }
  const bool withEntry = stage == Stage::kEntryInNewList;
  const DosError e = PutNewListInPlace(withEntry);
  if (Ok(e)) return true;
  if (report == Report::kOnTheFilesLine) {
    if (withEntry) {
      ReportInstallFailure(e);
    } else {
      ReportRemovalFailure(e);
    }
  }
  return false;
}

DosError ListUpdate::PutNewListInPlace(bool hidden) {
  // The new list is complete on the disk before anything else changes.
  DosError e = newList_.Sync();
  const DosError closed = newList_.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) {
    dos::Erase(newListPath_);
    return e;
  }
  if (hidden) dos::SetAttributes(newListPath_, dos::kAttrHidden);

  // The older backup goes; under "back" the current list gets the backup's name as a
  // second name (a copy where the host has no hard links).
  if (FileExists(backupPath_)) EraseAnyway(backupPath_);
  if (mode_ == RemovalMode::kBackup) {
    e = dos::LinkFile(listPath_, backupPath_);
    if (!Ok(e)) e = CopyWholeFile(listPath_, backupPath_);
    if (!Ok(e)) {
      dos::Erase(newListPath_);
      return e;
    }
  }

  // One atomic step from the old complete list to the new one.
  e = dos::ReplaceFile(newListPath_, listPath_);
  if (!Ok(e)) {
    dos::Erase(newListPath_);
    return e;
  }
  // The backup is the previous list's file: visible, archive only.
  if (mode_ == RemovalMode::kBackup) dos::SetAttributes(backupPath_, dos::kAttrArchive);
  return DosError::kNone;
}

void ListUpdate::DropNewList() {
  if (newList_.IsOpen()) newList_.Close();
  dos::Erase(newListPath_);
  stage_ = Stage::kDone;
}

void ListUpdate::EndOpenUpdatesSilently() {
  for (ListUpdate* update = openUpdates; update != nullptr; update = update->nextOpen_) {
    update->Complete(Report::kSilent);
  }
}

// Static objects first made after this registration are destroyed before the handler
// runs; the file layer keeps what the completions use (its folded-name cache) to the end.
void ListUpdate::EndOpenUpdatesAtExit() {
  static const bool registered = std::atexit(EndOpenUpdatesSilently) == 0;
  (void)registered;
}
