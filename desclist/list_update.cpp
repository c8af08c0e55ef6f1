// One file's update of its directory's list: the removal's new list waits in
// newdes.ion until the file's new entry is in it, then takes the list's name in one
// atomic rename, with descript.bak made a second name of the list it replaces; an
// entry without a removal is appended to the list and taken back when it cannot be
// written in full. Before its entry an installation takes the end-of-file mark out of
// the text it follows (InstallCut), keeping every other byte.
#include "desclist/list_update.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "desclist/list_core.h"
#include "env/console.h"
#include "env/dos_attributes.h"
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

// Up to `count` bytes from `at` (fewer at the end of the file).
DosError ReadAt(dos::File& file, std::uint32_t at, std::size_t count, std::string& bytes) {
  bytes.resize(count);
  DosError e = file.Seek(at);
  std::size_t have = 0;
  while (Ok(e) && have < count) {
    std::size_t done = 0;
    e = file.Read(bytes.data() + have, count - have, done);
    if (done == 0) break;
    have += done;
  }
  bytes.resize(have);
  return e;
}

// Puts bytes `from` to `to` of `in` out.
DosError CopyRange(dos::File& in, std::uint32_t from, std::uint32_t to, OutBuffer& out) {
  DosError e = in.Seek(from);
  std::string block(64 * 1024, '\0');
  while (Ok(e) && from < to) {
    std::size_t done = 0;
    e = in.Read(block.data(), std::min<std::size_t>(block.size(), to - from), done);
    if (!Ok(e)) break;
    if (done == 0) return DosError::kDiskReadError;  // the list shrank under us
    out.Put(std::string_view(block.data(), done));
    from += static_cast<std::uint32_t>(done);
  }
  return Ok(e) ? out.error() : e;
}

// The bytes kept at the end of a text: the cut window and the byte before it.
constexpr std::size_t kTailKept = kEofWindow + 1;

// Where the new entry goes after a text of `length` bytes whose last bytes are `tail`:
// what is cut from the text (see InstallCut), and the byte the entry follows.
struct EntryPlace {
  MarkCut cut;
  std::uint64_t keep = 0;  // the text's bytes before the cut; all of them without one
  int lastByte = -1;       // -1 when no text stays before the entry
};

EntryPlace PlaceEntry(std::uint64_t length, std::string_view tail) {
  EntryPlace place;
  place.cut = InstallCut(length, tail);
  const bool atTheEnd = !place.cut.any() || place.cut.end == length;
  place.keep = place.cut.any() && atTheEnd ? place.cut.start : length;
  const std::uint64_t last = atTheEnd ? place.keep : length;
  const std::uint64_t tailStart = length - tail.size();
  if (last > tailStart) place.lastByte = static_cast<std::uint8_t>(tail[last - 1 - tailStart]);
  // A byte-order mark that is all the text stays in front; the entry starts the first line.
  if (last == kUtf8ByteOrderMark.size() && tail.substr(0, last) == kUtf8ByteOrderMark) {
    place.lastByte = -1;
  }
  return place;
}

// Passes bytes on to `next` and keeps the last ones seen.
class TailSink final : public ByteSink {
 public:
  explicit TailSink(ByteSink& next) : next_(next) {}
  DosError Write(const std::uint8_t* bytes, std::size_t count) override {
    const auto* chars = reinterpret_cast<const char*>(bytes);
    if (count >= kTailKept) {
      tail_.assign(chars + count - kTailKept, kTailKept);
    } else {
      tail_.append(chars, count);
      if (tail_.size() > kTailKept) tail_.erase(0, tail_.size() - kTailKept);
    }
    total_ += count;
    return next_.Write(bytes, count);
  }
  std::uint64_t total() const { return total_; }
  std::string& tail() { return tail_; }

 private:
  ByteSink& next_;
  std::string tail_;
  std::uint64_t total_ = 0;
};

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

  FileSink fileSink(scratch);
  TailSink sink(fileSink);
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
  newListLength_ = sink.total();
  newListTail_ = std::move(sink.tail());
}

bool ListUpdate::Append(const EntryWriter& write) {
  switch (stage_) {
    case Stage::kOpen:
      return AppendToList(write);
    case Stage::kRemoved: {
      DosError e = CutBeforeEntry();
      int lastByte = -1;
      if (Ok(e)) lastByte = PlaceEntry(newListLength_, newListTail_).lastByte;
      FileSink sink(newList_);
      OutBuffer out(sink);
      if (Ok(e)) e = write(out, lastByte);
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

// The removal's new list loses what the installation cuts before its entry. Its
// bytes after the cut are in the kept tail; the new list is open at its end.
DosError ListUpdate::CutBeforeEntry() {
  const EntryPlace place = PlaceEntry(newListLength_, newListTail_);
  if (!place.cut.any()) return DosError::kNone;
  const std::uint64_t tailStart = newListLength_ - newListTail_.size();
  const std::string_view after =
      std::string_view(newListTail_).substr(place.cut.end - tailStart);
  DosError e = newList_.Seek(static_cast<std::uint32_t>(place.cut.start));
  if (Ok(e)) e = newList_.Write(after);
  if (Ok(e)) e = newList_.Truncate();
  newListTail_.erase(place.cut.start - tailStart, place.cut.end - place.cut.start);
  newListLength_ -= place.cut.end - place.cut.start;
  return e;
}

// An append that needs no more than a cut at the list's end writes in place; on a
// failed or short write the list gets its bytes back. A mark that must go from the
// middle of the list is taken out on the way to a new list, which replaces the list
// in one step.
bool ListUpdate::AppendToList(const EntryWriter& write) {
  stage_ = Stage::kDone;
  if (!HasList()) return AppendToNewList(write);
  dos::File list;
  DosError e = list.Open(listPath_, dos::OpenMode::kReadWrite);
  std::uint64_t textEnd = kNoTextEnd;
  std::uint32_t size = 0;
  if (Ok(e)) e = FindFileTextEnd(list, textEnd, size);
  const std::uint32_t text = textEnd < size ? static_cast<std::uint32_t>(textEnd) : size;
  std::string tail;
  const std::uint32_t tailStart = text > kTailKept ? text - static_cast<std::uint32_t>(kTailKept) : 0;
  if (Ok(e)) e = ReadAt(list, tailStart, text - tailStart, tail);
  if (Ok(e) && tail.size() != text - tailStart) e = DosError::kDiskReadError;
  if (!Ok(e)) {
    if (list.IsOpen()) list.Close();
    ReportInstallFailure(e);
    return false;
  }
  const EntryPlace place = PlaceEntry(text, tail);
  if (place.cut.any() && place.cut.end < text) {
    list.Close();
    return AppendByReplacement(write, place.cut, text, place.lastByte);
  }

  const auto keep = static_cast<std::uint32_t>(place.keep);
  std::string removed;  // the bytes after `keep`, given back when the entry fails
  e = ReadAt(list, keep, size - keep, removed);
  if (Ok(e)) e = list.Seek(keep);
  if (Ok(e) && keep < size) e = list.Truncate();
  if (Ok(e)) {
    FileSink sink(list);
    OutBuffer out(sink);
    e = write(out, place.lastByte);
  }
  if (Ok(e)) e = list.Sync();
  if (!Ok(e)) {
    // Back to the bytes the list had.
    DosError undone = list.Seek(keep);
    if (Ok(undone)) undone = list.Write(removed);
    if (Ok(undone)) undone = list.Truncate();
    if (Ok(undone)) undone = list.Sync();
  }
  const DosError closed = list.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) {
    ReportInstallFailure(e);
    return false;
  }
  stage_ = Stage::kEntryAppended;
  return true;
}

// The first entry of a directory: a list of its own.
bool ListUpdate::AppendToNewList(const EntryWriter& write) {
  dos::File list;
  DosError e = list.Open(listPath_, dos::OpenMode::kCreate);
  if (Ok(e)) {
    FileSink sink(list);
    OutBuffer out(sink);
    e = write(out, -1);
  }
  if (Ok(e)) e = list.Sync();
  if (list.IsOpen()) {
    const DosError closed = list.Close();
    if (Ok(e)) e = closed;
    if (!Ok(e)) dos::Erase(listPath_);
  }
  if (!Ok(e)) {
    ReportInstallFailure(e);
    return false;
  }
  stage_ = Stage::kEntryAppended;
  return true;
}

// The list's text without `cut` (and without its closing marks) as a new list, the
// entry after it; Commit puts it in place. descript.bak is not touched: no entry was
// removed.
bool ListUpdate::AppendByReplacement(const EntryWriter& write, const MarkCut& cut,
                                     std::uint32_t textLength, int lastByte) {
  dos::File list;
  DosError e = list.Open(listPath_, dos::OpenMode::kReadOnly);
  dos::File scratch;
  if (Ok(e)) e = scratch.Open(newListPath_, dos::OpenMode::kCreate);
  if (Ok(e)) {
    FileSink sink(scratch);
    OutBuffer out(sink);
    e = CopyRange(list, 0, static_cast<std::uint32_t>(cut.start), out);
    if (Ok(e)) e = CopyRange(list, static_cast<std::uint32_t>(cut.end), textLength, out);
    if (Ok(e)) e = write(out, lastByte);
  }
  if (list.IsOpen()) list.Close();
  if (!Ok(e)) {
    if (scratch.IsOpen()) {
      scratch.Close();
      dos::Erase(newListPath_);
    }
    ReportInstallFailure(e);
    return false;
  }
  newList_ = std::move(scratch);
  replacesBackup_ = false;
  stage_ = Stage::kEntryInNewList;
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
  const bool backup = replacesBackup_ && mode_ == RemovalMode::kBackup;
  if (replacesBackup_ && FileExists(backupPath_)) EraseAnyway(backupPath_);
  if (backup) {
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
  if (backup) dos::SetAttributes(backupPath_, dos::kAttrArchive);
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
