// The list changes of one directory pass, committed in batches: each file's entry (and
// the removal of its old lines) is decided and shown as the file is processed, and
// joins the batch; the batch goes to the list in one locked step, with one look at each
// file's entry under the lock, and one append or one rewrite for all of them, one sync.
// A kill loses at most the batch in progress (its files have no new entry, and the next
// run describes them again); the list is never torn: old entries stay until their
// replacement is committed with them.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "desclist/list_update.h"
#include "env/held_directory.h"
#include "env/short_text.h"

namespace desclist {

// A file whose outcome the batch's commit changed: its name and what its line would
// have said ("Description not installed: ...", or the re-check's words).
struct LateOutcome {
  ShortText name;
  std::string line;
};

class ListBatch {
 public:
  // The batch of the directory `dir` (with its trailing backslash) under `policy`.
  ListBatch(const ShortText& dir, const ListPolicy& policy);
  ~ListBatch();  // lets it go; commits nothing (see CommitAtExit)
  ListBatch(const ListBatch&) = delete;
  ListBatch& operator=(const ListBatch&) = delete;

  const ShortText& dir() const { return dir_; }
  bool empty() const { return pending_.empty(); }
  // A file of that name (lower case) waits in the batch.
  bool Holds(const ShortText& key) const;
  // The batch should go now: it is a second old, or holds about 64 KiB of entries.
  bool Due() const;

  // One file's change, as the file's update leaves it. `entry` is the whole entry as
  // it would be written with the lookup's codes after a line end (empty for a removal
  // alone); `write` writes it again with the codes the list holds at the commit.
  struct Pending {
    ShortText name;
    ShortText key;
    bool removal = false;
    RemovalMode mode = RemovalMode::kNoBackup;
    int lookedUp = 0;  // 0: no lookup; 1: found; 2: not found
    bool stampValid = false;
    dos::EntryInfo stamp;
    EntryWriter write;  // null for a removal alone
    std::size_t bytes = 0;
  };
  void Add(Pending pending);

  // Commits what the batch holds, in one locked step (at the end of the run: without
  // waiting for the lock). The files whose outcome that changes are kept for TakeLate.
  void Commit(bool atExit = false);
  // The files whose outcome a commit changed since the last call, for a line each
  // after the batch.
  std::vector<LateOutcome> TakeLate();

  // The handler for the end of the program: a batch still open at a break goes to the
  // list, silently (the console has finished by then). Registered once at start-up.
  static void CommitAtExit();

 private:
  struct Plan;
  static void CommitOpenBatches();
  std::vector<LateOutcome> CommitPending(bool atExit);
  void Decide(LockedList& step, Plan& plan);
  std::vector<LateOutcome> AllFail(const std::string& line) const;
  DosError Write(LockedList& step, Plan& plan);
  DosError AppendAll(LockedList& step, Plan& plan);
  DosError RewriteAll(LockedList& step, Plan& plan);
  DosError WriteEntries(OutBuffer& out, int lastByte, const Plan& plan) const;

  ShortText dir_;
  ListPolicy policy_;
  dos::HeldDirectory held_;
  DosError heldError_ = DosError::kNone;
  std::vector<Pending> pending_;
  std::size_t bytes_ = 0;
  std::vector<LateOutcome> late_;
  long long startedMs_ = 0;
  ListBatch* nextOpen_ = nullptr;
};

}  // namespace desclist
