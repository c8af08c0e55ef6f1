// The journal of an append to the list: a dot-name file beside the list, written and
// synced before the list changes and removed once the entry is on the disk. A run that
// finds one left by a killed run puts the list back as it was before that append.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/held_directory.h"
#include "env/short_text.h"

namespace desclist {

inline constexpr std::string_view kJournalName = ".descript.ion.journal";

// What an append is about to change: the list's bytes from `keep` on (`removed`: the
// end-of-file mark and line ends that the entry takes the place of, mostly nothing)
// are replaced by `added`, the entry.
struct AppendJournal {
  int version = 2;         // 1: the journal of older builds, which did not keep `added`
  std::string name;        // the name field of the entry appended (quotes and all), lower case
  std::string identity;    // of the list file (dos::FileIdentity of its EntryInfo)
  std::uint32_t keep = 0;  // where the entry begins
  std::string before;      // the list's last bytes before `keep` (up to 64)
  std::string removed;     // the list's bytes from `keep` to its end before the append
  std::string added;       // the bytes the append writes there (version 2)
};

inline constexpr std::size_t kJournalContext = 64;  // the most bytes `before` holds
// The most bytes an append in place may take out (`removed`) or write (`added`): an
// append beyond either takes the replacement route, which needs no journal. So a
// journal of ours is never longer than kJournalLimit, and one that is, is not ours.
inline constexpr std::size_t kJournalRemovedLimit = 4 * 1024;
inline constexpr std::size_t kJournalAddedLimit = 256 * 1024;
inline constexpr std::size_t kJournalLimit =
    kJournalRemovedLimit + kJournalAddedLimit + kJournalContext + 1024;

std::string EncodeJournal(const AppendJournal& journal);
// False for bytes that are not a whole journal (a torn one).
bool DecodeJournal(std::string_view bytes, AppendJournal& journal);

// True when `added`, the bytes after the journal's `keep`, are one whole entry of the
// journal's file as the installation writes it: a line end first where the text
// lacked one, the name, a separator, a line without CR or LF, CR LF.
bool CompleteEntry(std::string_view added, std::string_view name);
// True when `added` is whole entries as a batch of them is written (a line end first
// where the text lacked one), the first of them of `firstName`.
bool WholeEntries(std::string_view added, std::string_view firstName);
// True when `tail` can be what an append of one such entry left when it was cut short:
// a beginning of one (nothing at all included), never a second line.
bool TornEntry(std::string_view tail, std::string_view name);

// Gives `list` (open for writing) back the bytes it had before the append.
DosError RestoreList(dos::File& list, const AppendJournal& journal);

// What stands under the journal's name, judged before anything acts on it.
enum class JournalState {
  kNone,      // no journal
  kOurs,      // a plain file of an account that may write the list, within the bound
  kNotOurs,   // a link, no plain file, another account's file, or one over the bound
  kUnusable,  // ours, but it cannot be read now: it stays for a later run
};

// Takes back an append that a killed run left unfinished in the list `listName` of
// the held directory `dir`, and removes its journal. Only a journal that is ours is
// acted on, and only the bytes one unfinished append of ours leaves are taken back:
// an entry that is complete (the run was killed after writing it, or a crash kept a
// journal that was already removed) stays. A journal that does not fit the list as it
// is now (another file has the name, the recorded bytes are not there, more than one
// torn entry follows them) is removed and the list left alone. One that is not ours is
// left alone, neither acted on nor removed, and named on standard error (`dosDir`, the
// list's DOS directory, says where). Called under the list's lock.
JournalState RollBackUnfinishedAppend(const dos::HeldDirectory& dir, const std::string& listName,
                                      std::string_view dosDir);

// Writes the journal as a new file of `dir` with the list's permission bits, synced,
// its name synced in the directory too: it is on the disk before the list changes.
DosError WriteJournal(const dos::HeldDirectory& dir, const AppendJournal& journal, std::uint32_t permissions);

}  // namespace desclist
