// One file's update of its directory's description list, from before the file's
// lookup to the end of the file: every read and write of the list for that file goes
// through it, under the list's lock, and whatever it has made is put in place before
// it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/held_directory.h"
#include "env/record_lock.h"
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
//   ListUpdate update(dir, name);  // begins: the list's directory is held, nothing read
//   FindOldEntry(update);          // reads through OpenForReading, as often as needed
//   update.Remove(mode);           // optional: the old entry is to go with the new one
//   update.Append(writer);         // one locked step: the entry looked up again, the old
//                                  // lines dropped, the new entry written, put in place
//   // going out of scope ends it (End): a removal that no entry followed is done then
//
// Every read and write of the list happens under the exclusive lock on the lock file
// beside it (.descript.ion.lock), and the lock is held only for one such step, never
// while a person is asked or an unpacker runs. So the step that changes the list looks
// the file's entry up again first and acts on what it finds now. The list always holds
// the old entry or the new one: a replacement is built in a new file of our own (a
// random dot-name, made new) that takes the list's name in one atomic rename. The list
// is never written through a link, and a read-only list is not replaced.
class ListUpdate {
 public:
  // `dir` is the DOS directory of the list, with its trailing backslash; `name` the
  // file's name as the pass spells it (compared A to Z folded).
  ListUpdate(const ShortText& dir, const ShortText& name);
  ~ListUpdate();
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

  const ShortText& dir() const { return dir_; }
  const ShortText& name() const { return name_; }  // as given: what opens the file
  const ShortText& key() const { return key_; }    // lower case: what entries are matched with
  const ShortText& listPath() const { return listPath_; }

  // Reading: whether the directory has a list, and the list opened for reading under
  // its lock (held by `list` until it goes; a lock file that cannot be had leaves the
  // read unlocked, as the board reads it).
  bool HasList() const;
  DosError OpenForReading(desclist::OpenList& list) const;
  // The lookup's answer, on which the file's policy is decided (the last one counts).
  // `list` is the list it read, while still open: when that read held the lock, the
  // list's stamp is kept, and the locked step that changes the list looks the entry up
  // again only when the stamp has changed since.
  void NoteLookup(bool found, const desclist::OpenList* list = nullptr);

  // Marks the file's old lines to go in the step that adds its new entry, or at the end
  // of the update when no entry follows. Nothing is changed yet.
  void Remove(RemovalMode mode);

  // What Append did.
  enum class Outcome {
    kInstalled,  // the new entry is in the list
    kKept,       // another run's entry appeared meanwhile, and the policy keeps it
    kFailed,     // the list is as it was; the reason is on the file's line
  };
  // Adds the file's entry, written by `write`, in one step under the lock: looks the
  // entry up again (setting fileJob.keptCodes and uploader from what it finds), drops
  // the file's lines when it has any (a marked removal, or an entry another run made
  // meanwhile that the policy replaces), writes the entry and puts the list in place.
  // An answer that differs from the lookup's is said on the file's line. Once.
  Outcome Append(const EntryWriter& write);

  // Puts in place what is still to be done (a marked removal without an entry). False
  // when that fails (the reason is on the file's line, the list is as it was).
  bool Commit();

  // Ends the update, committing what it still holds. The destructor ends an update
  // that is still open.
  void End();

  // Makes the end of the program end every update still open, as End does but
  // silently (the console has finished by then): a run that stops between a removal
  // and its installation (a break, a run-time error) leaves the removal done. Called
  // once at start-up.
  static void EndOpenUpdatesAtExit();

 private:
  enum class Answer { kNotYet, kFound, kNotFound };
  enum class Report { kOnTheFilesLine, kSilent };
  struct Step;

  static void EndOpenUpdatesSilently();
  bool Complete(Report report);
  bool Lock(dos::RecordLock& lock, Report report, Step* step = nullptr) const;
  Outcome Rewrite(Step& step, const EntryWriter* write, Report report);
  Outcome AppendInPlace(Step& step, const EntryWriter& write);
  Outcome AppendToNewList(Step& step, const EntryWriter& write);
  Outcome AppendByReplacement(Step& step, const EntryWriter& write, const desclist::MarkCut& cut,
                              std::uint32_t textLength, int lastByte);
  DosError CopyToBackup(Step& step, const std::string& backup);

  ShortText dir_;
  ShortText name_;
  ShortText key_;
  ShortText listPath_;
  dos::HeldDirectory held_;
  DosError heldError_ = DosError::kNone;
  Answer lookedUp_ = Answer::kNotYet;
  bool lookedUpStampValid_ = false;
  dos::EntryInfo lookedUpStamp_;
  bool removalMarked_ = false;
  bool done_ = false;
  RemovalMode mode_ = RemovalMode::kNoBackup;
  bool ended_ = false;
  ListUpdate* nextOpen_ = nullptr;  // the program's open updates, for the end of the run
};
