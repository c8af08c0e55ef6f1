// One file's update of its directory's description list, from before the file's
// lookup to the end of the file: every read and write of the list for that file goes
// through it, and whatever it has made is put in place before it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/short_text.h"

namespace desclist {
class OutBuffer;
struct OpenList;
struct MarkCut;
}  // namespace desclist

enum class RemovalMode { kBackup, kNoBackup };  // "back" and "noback"

// Writes one whole entry to `out`. `lastByte` is the last byte of the list text the
// entry will follow (-1 when there is none), so that the writer can add the line end
// that text still lacks.
using EntryWriter = std::function<DosError(desclist::OutBuffer& out, int lastByte)>;

// The lifetime, in the order the per-file route uses it:
//
//   ListUpdate update(dir, name);  // begins: nothing read or written yet
//   FindOldEntry(update);          // reads through OpenForReading, as often as needed
//   update.Remove(mode);           // optional: the list without the file's lines, unplaced
//   update.Append(writer);         // the new entry, into that new list or at the list's end
//   update.Commit();               // the result in place
//   // going out of scope ends it (End)
//
// The list always holds the old entry or the new one: a removal's new list takes the
// list's name in one atomic rename, once it holds the new entry (or at the end, when
// no entry followed the removal).
class ListUpdate {
 public:
  // `dir` is the DOS directory of the list, with its trailing backslash; `name` the
  // file's name (compared A to Z folded).
  ListUpdate(const ShortText& dir, const ShortText& name);
  ~ListUpdate();
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

  const ShortText& dir() const { return dir_; }
  const ShortText& name() const { return name_; }  // lower case
  const ShortText& listPath() const { return listPath_; }

  // Reading: whether the directory has a list, and the list opened for reading.
  bool HasList() const;
  DosError OpenForReading(desclist::OpenList& list) const;

  // Copies the list without the file's lines into a new list that waits for the new
  // entry; descript.ion is not changed yet. Without a list there is nothing to do. A
  // failure is reported on the file's line; the list keeps the old entry, and no new
  // entry is added for this file. Comes after the lookups, at most once.
  void Remove(RemovalMode mode);

  // Adds the file's entry, written by `write`: into the new list that a removal made,
  // else at the end of the list (made when there is none). False when the entry is not
  // in; the reason is on the file's line (after a failed removal it is there already),
  // and the list is as it was. Once per update.
  bool Append(const EntryWriter& write);

  // Puts what the update has made in place: the removal's new list (hidden when it
  // holds the new entry) takes the list's name in one atomic rename, once the older
  // descript.bak is erased and, under RemovalMode::kBackup, descript.bak made a second
  // name of the list being replaced; an appended list is made hidden. False when that
  // fails (the reason is on the file's line, the list is as it was) or the removal had
  // failed.
  bool Commit();

  // Ends the update, committing what it still holds (a removal that no entry followed
  // stands). The destructor ends an update that is still open.
  void End();

  // Makes the end of the program end every update still open, as End does but
  // silently (the console has finished by then): a run that stops between a removal
  // and its installation (a break, a run-time error) leaves the removal done and no
  // scratch file. Called once at start-up.
  static void EndOpenUpdatesAtExit();

 private:
  enum class Stage {
    kOpen,             // nothing made yet
    kRemoved,          // the new list is built and open, without the new entry
    kRemovalFailed,    // the removal failed; the list holds the old entry
    kEntryInNewList,   // the new list holds the new entry
    kEntryAppended,    // the new entry is at the end of the list
    kDone,             // committed, or nothing left to put in place
  };
  enum class Report { kOnTheFilesLine, kSilent };

  static void EndOpenUpdatesSilently();
  bool Complete(Report report);
  DosError PutNewListInPlace(bool hidden);
  DosError CutBeforeEntry();
  bool AppendToList(const EntryWriter& write);
  bool AppendToNewList(const EntryWriter& write);
  bool AppendByReplacement(const EntryWriter& write, const desclist::MarkCut& cut,
                           std::uint32_t textLength, int lastByte);
  void DropNewList();

  ShortText dir_;
  ShortText name_;
  ShortText listPath_;
  ShortText newListPath_;
  ShortText backupPath_;
  Stage stage_ = Stage::kOpen;
  RemovalMode mode_ = RemovalMode::kNoBackup;
  dos::File newList_;
  std::uint64_t newListLength_ = 0;  // the new list's bytes so far
  std::string newListTail_;          // its last bytes, for the cut before the entry
  bool replacesBackup_ = true;       // false for an append that needs a new list
  bool ended_ = false;
  ListUpdate* nextOpen_ = nullptr;  // the program's open updates, for the end of the run
};
