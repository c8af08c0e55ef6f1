// The list replacement shared by the removal and the installation: the new list
// waits in newdes.ion until the file's new entry is in it, then takes the list's name
// in one atomic rename, with descript.bak made a second name of the list it replaces.
#include <cstdlib>
#include <string>

#include "desclist/desclist.h"
#include "desclist/list_core.h"
#include "env/console.h"
#include "env/dos_files.h"
#include "recognise/paths.h"

namespace desclist {
namespace {

enum class State { kNone, kBuilt, kFailed };

struct Pending {
  State state = State::kNone;
  ShortText dir;
  ShortText name;
  RemovalMode mode = RemovalMode::kNoBackup;
  dos::File file;
  int lastByte = -1;
};

Pending& ThePending() {
  static Pending pending;
  return pending;
}

bool Matches(const Pending& p, State state, const ShortText& listPath, const ShortText& name) {
  return p.state == state && ListPath(p.dir) == listPath && p.name == LowerCase(name);
}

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

void WriteFailure(std::string_view what, DosError error) {
  con::Write(ShortText(std::string(what) + ": could not write descript.ion (error " +
                       std::to_string(Code(error)) + ")"));
}

}  // namespace

bool ReplacementPending(const ShortText& listPath, const ShortText& name) {
  return Matches(ThePending(), State::kBuilt, listPath, name);
}

bool ReplacementFailed(const ShortText& listPath, const ShortText& name) {
  return Matches(ThePending(), State::kFailed, listPath, name);
}

dos::File& PendingFile() { return ThePending().file; }
int PendingLastByte() { return ThePending().lastByte; }

// A run that ends while a removal waits for its installation (a break while the
// description is being made) ends with the removal done, as it would have been had the
// list been rewritten at once: no newdes.ion is left behind. The console has finished
// by then, so a failure here is silent (the list then stays as it was).
namespace {
void CompletePendingAtExit() {
  if (ThePending().state == State::kBuilt) CommitPending(false);
}
}  // namespace

void SetPendingBuilt(const ShortText& dir, const ShortText& name, RemovalMode mode, dos::File file,
                     int lastByte) {
  // Registered after the file layer's state is in use, so it runs before that goes.
  static const bool atExit = std::atexit(CompletePendingAtExit) == 0;
  (void)atExit;
  Pending& p = ThePending();
  p.state = State::kBuilt;
  p.dir = dir;
  p.name = LowerCase(name);
  p.mode = mode;
  p.file = std::move(file);
  p.lastByte = lastByte;
}

void SetPendingFailed(const ShortText& dir, const ShortText& name) {
  Pending& p = ThePending();
  if (p.file.IsOpen()) p.file.Close();
  p.state = State::kFailed;
  p.dir = dir;
  p.name = LowerCase(name);
}

void ClearPending() {
  Pending& p = ThePending();
  if (p.file.IsOpen()) p.file.Close();
  p.state = State::kNone;
}

void AbandonPending() {
  Pending& p = ThePending();
  if (p.state == State::kBuilt) {
    if (p.file.IsOpen()) p.file.Close();
    dos::Erase(ScratchPath(p.dir));
  }
  p.state = State::kNone;
}

DosError CommitPending(bool hidden) {
  Pending& p = ThePending();
  const ShortText listPath = ListPath(p.dir);
  const ShortText scratchPath = ScratchPath(p.dir);
  const ShortText backupPath = BackupPath(p.dir);
  const RemovalMode mode = p.mode;
  p.state = State::kNone;

  // 1. The new list is complete on the disk before anything else changes.
  DosError e = p.file.Sync();
  const DosError closed = p.file.Close();
  if (Ok(e)) e = closed;
  if (!Ok(e)) {
    dos::Erase(scratchPath);
    return e;
  }
  if (hidden) dos::SetAttributes(scratchPath, dos::kAttrHidden);

  // 2. The older backup goes; under "back" the current list gets the backup's name
  //    as a second name (a copy where the host has no hard links).
  if (FileExists(backupPath)) EraseAnyway(backupPath);
  if (mode == RemovalMode::kBackup) {
    e = dos::LinkFile(listPath, backupPath);
    if (!Ok(e)) e = CopyWholeFile(listPath, backupPath);
    if (!Ok(e)) {
      dos::Erase(scratchPath);
      return e;
    }
  }

  // 3. One atomic step from the old complete list to the new one.
  e = dos::ReplaceFile(scratchPath, listPath);
  if (!Ok(e)) {
    dos::Erase(scratchPath);
    return e;
  }
  // The backup is the previous list's file: visible, archive only.
  if (mode == RemovalMode::kBackup) dos::SetAttributes(backupPath, dos::kAttrArchive);
  return DosError::kNone;
}

void ReportInstallFailure(DosError error) { WriteFailure("Description not installed", error); }
void ReportRemovalFailure(DosError error) { WriteFailure("Old description not removed", error); }

}  // namespace desclist

void FinishListUpdate() {
  using namespace desclist;
  Pending& p = ThePending();
  if (p.state == State::kBuilt) {
    const DosError e = CommitPending(false);
    if (!Ok(e)) ReportRemovalFailure(e);
  } else if (p.state == State::kFailed) {
    ClearPending();
  }
}
