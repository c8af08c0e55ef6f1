// One file's update of its directory's description list, from before the file's
// lookup to the end of the file: every read and write of the list for that file goes
// through it, under the list's lock, and the file's route ends it explicitly, by
// putting in place what it holds or by abandoning it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "desclist/locked_list.h"
#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/held_directory.h"
#include "env/short_text.h"

namespace desclist {
class ListBatch;
class OutBuffer;
class ScratchList;
struct OpenList;
struct MarkCut;
}  // namespace desclist

enum class RemovalMode { kBackup, kNoBackup };  // "back" and "noback"

// What the run decided for the file's list, handed in when the update begins.
struct ListPolicy {
  // An entry of the file that another run made between the lookup and the installation
  // is replaced (the run replaces old entries without asking); else it is kept.
  bool replaceNewEntries = false;
  // The backup made when an entry is replaced.
  RemovalMode backup = RemovalMode::kNoBackup;
  // How long a file waits for another run's lock (0: not at all).
  int lockWaitSeconds = 60;
  // A pass's changes may go to the list in batches: nothing reads the list between
  // one file's installation and the next file (no question, editor or preview).
  bool batch = false;
};

// Writes one whole entry to `out`. `lastByte` is the last byte of the list text the
// entry will follow (-1 when there is none), so that the writer can add the line end
// that text still lacks. `rechecked` holds the codes of the file's old entry as the
// list holds it now, when the list changed since the lookup and was read again under
// the lock; null when the lookup's codes still stand.
using EntryWriter =
    std::function<DosError(desclist::OutBuffer& out, int lastByte, const desclist::EntryCodes* rechecked)>;

// The lifetime, in the order the per-file route uses it:
//
//   ListUpdate update(dir, name, policy);  // begins: the list's directory is held
//   FindOldEntry(update);          // reads through OpenForReading, as often as needed
//   update.Remove(mode);           // optional: the old entry is to go with the new one
//   update.Append(writer);         // one locked step: the entry looked up again, the old
//                                  // lines dropped, the new entry written, put in place
//   update.Commit();               // or: a marked removal that no entry followed is done
//   update.Abandon();              // or: nothing more changes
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
  // With `batch`, the update's change joins the pass's batch instead of going to the
  // list at once (a batch that holds a file of the same name goes first).
  ListUpdate(const ShortText& dir, const ShortText& name, const ListPolicy& policy = {},
             desclist::ListBatch* batch = nullptr);
  ~ListUpdate();  // lets the update go; puts nothing in place
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

  const ShortText& dir() const { return dir_; }
  const ShortText& name() const { return name_; }  // as given: what opens the file
  const ShortText& key() const { return key_; }    // lower case: what entries are matched with
  const ShortText& listPath() const { return listPath_; }
  const ListPolicy& policy() const { return policy_; }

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

  // Marks the file's old lines to go in the step that adds its new entry, or in Commit
  // when no entry follows. Nothing is changed yet.
  void Remove(RemovalMode mode);

  // What Append did.
  enum class Outcome {
    kInstalled,  // the new entry is in the list
    kKept,       // another run's entry appeared meanwhile, and the policy keeps it
    kFailed,     // the list is as it was; the reason is on the file's line
  };
  // Adds the file's entry, written by `write`, in one step under the lock: looks the
  // entry up again, drops the file's lines when it has any (a marked removal, or an
  // entry another run made meanwhile that the policy replaces), writes the entry with
  // the codes the list holds now and puts the list in place. An answer that differs
  // from the lookup's is said on the file's line. Once; it ends the update.
  Outcome Append(const EntryWriter& write);

  // Ends the update with the entry not installed because making it failed with
  // `error` (said on the file's line as a failed write); the list is as it was.
  Outcome Fail(DosError error);

  // Puts in place a marked removal that no entry followed, and ends the update. False
  // when that fails (the reason is on the file's line, the list is as it was).
  bool Commit();
  // Ends the update without changing the list: a marked removal is dropped.
  void Abandon();

  // The handler for the end of the program (registered once at start-up): a run that
  // stops between a removal and its installation (a break, a run-time error) leaves
  // the removal done, silently, as the console has finished by then.
  static void CompleteRemovalsAtExit();

 private:
  enum class Answer { kNotYet, kFound, kNotFound };
  enum class Report { kOnTheFilesLine, kSilent };
  struct Recheck;

  static void CompleteOpenRemovals();
  int LockWait(Report report) const;
  Outcome ChangeList(const EntryWriter* write, Report report);
  Recheck LookAgain(const desclist::LockedList& step, bool install) const;
  Outcome Replace(desclist::LockedList& step, const EntryWriter* write, const desclist::EntryCodes* codes,
                  Report report);
  Outcome AppendInPlace(desclist::LockedList& step, const EntryWriter& write, const desclist::EntryCodes* codes);
  Outcome AppendToNewList(desclist::LockedList& step, const EntryWriter& write, const desclist::EntryCodes* codes);
  Outcome AppendByReplacement(desclist::LockedList& step, const EntryWriter& write,
                              const desclist::EntryCodes* codes, const desclist::MarkCut& cut,
                              std::uint32_t textLength, int lastByte);
  void Unregister();
  void JoinBatch(const EntryWriter* write, std::size_t bytes);

  ShortText dir_;
  ShortText name_;
  ShortText key_;
  ShortText listPath_;
  ListPolicy policy_;
  desclist::ListBatch* batch_ = nullptr;
  dos::HeldDirectory held_;
  DosError heldError_ = DosError::kNone;
  Answer lookedUp_ = Answer::kNotYet;
  bool lookedUpStampValid_ = false;
  // The lookup's lock was refused for good (a lock file not ours, an error): a batch's
  // commit could not have it either.
  mutable bool lockRefused_ = false;
  dos::EntryInfo lookedUpStamp_;
  bool removalMarked_ = false;
  bool done_ = false;
  RemovalMode mode_ = RemovalMode::kNoBackup;
  ListUpdate* nextOpen_ = nullptr;  // the program's open updates, for the end of the run
};
