// The append journal: its bytes, and the roll-back of an append that did not finish.
//
// The journal is a header line, "quarvo-append 2 KEEP NAME IDENTITY BEFORE REMOVED ADDED
// HASH" (NAME in hex, the three sizes in decimal), then the `before`, `removed` and
// `added` bytes; HASH (FNV-1a, 64 bits, in hex) covers all of it but itself, so a
// journal cut short by a crash is known as such. Older builds wrote version 1, without
// ADDED and its bytes.
#include "desclist/append_journal.h"

#include <cinttypes>
#include <cstdio>

#include "desclist/entry_reader.h"
#include "dosnames/fold.h"
#include "env/host_notes.h"

namespace desclist {
namespace {

constexpr std::string_view kMagic1 = "quarvo-append 1 ";
constexpr std::string_view kMagic2 = "quarvo-append 2 ";

std::uint64_t Fnv1a(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::string_view part : {a, b, c, d}) {
    for (char ch : part) {
      h ^= static_cast<std::uint8_t>(ch);
      h *= 0x100000001b3ULL;
    }
  }
  return h;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex += kDigits[static_cast<std::uint8_t>(c) >> 4];
    hex += kDigits[static_cast<std::uint8_t>(c) & 15];
  }
  return hex;
}

bool Unhex(std::string_view hex, std::string& bytes) {
  const auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string HeadOf(const AppendJournal& j) {
  std::string head = std::string(j.version == 1 ? kMagic1 : kMagic2) + std::to_string(j.keep) + " " +
                     Hex(j.name) + " " + j.identity + " " + std::to_string(j.before.size()) + " " +
                     std::to_string(j.removed.size()) + " ";
  if (j.version != 1) head += std::to_string(j.added.size()) + " ";
  return head;
}

std::uint64_t HashOf(const AppendJournal& j) {
  return Fnv1a(HeadOf(j), j.before, j.removed, j.version == 1 ? std::string_view() : j.added);
}

// The next space-ended field of `line`.
bool Field(std::string_view& line, std::string_view& field) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0) return false;
  field = line.substr(0, space);
  line.remove_prefix(space + 1);
  return true;
}

bool Number(std::string_view text, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

std::string EncodeJournal(const AppendJournal& journal) {
  const std::string head = HeadOf(journal);
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016" PRIx64 "\n", HashOf(journal));
  return head + hash + journal.before + journal.removed + (journal.version == 1 ? "" : journal.added);
}

bool DecodeJournal(std::string_view bytes, AppendJournal& journal) {
  const std::size_t lineEnd = bytes.find('\n');
  if (lineEnd == std::string_view::npos) return false;
  AppendJournal j;
  const std::string_view magic = bytes.substr(0, kMagic2.size());
  if (magic == kMagic1) {
    j.version = 1;
  } else if (magic != kMagic2) {
    return false;
  }
  std::string_view line = bytes.substr(kMagic2.size(), lineEnd - kMagic2.size());
  std::string_view keep, name, identity, before, removed, added;
  std::uint64_t keepValue = 0, beforeSize = 0, removedSize = 0, addedSize = 0;
  if (!Field(line, keep) || !Field(line, name) || !Field(line, identity) || !Field(line, before) ||
      !Field(line, removed) || (j.version != 1 && !Field(line, added)) || !Number(keep, keepValue) ||
      keepValue > 0xFFFFFFFFu || !Number(before, beforeSize) || !Number(removed, removedSize) ||
      (j.version != 1 && !Number(added, addedSize)) || line.size() != 16) {
    return false;
  }
  const std::string_view rest = bytes.substr(lineEnd + 1);
  if (beforeSize > kJournalContext || removedSize > rest.size() || addedSize > rest.size() ||
      rest.size() != beforeSize + removedSize + addedSize) {
    return false;
  }
  j.keep = static_cast<std::uint32_t>(keepValue);
  if (!Unhex(name, j.name)) return false;
  j.identity = std::string(identity);
  j.before = std::string(rest.substr(0, beforeSize));
  j.removed = std::string(rest.substr(beforeSize, removedSize));
  j.added = std::string(rest.substr(beforeSize + removedSize));
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, HashOf(j));
  if (line != hash) return false;
  journal = std::move(j);
  return true;
}

bool CompleteEntry(std::string_view added, std::string_view name) {
  if (added.substr(0, 2) == "\r\n") added.remove_prefix(2);
  if (added.size() < name.size() + 3 || added.substr(added.size() - 2) != "\r\n") return false;
  added.remove_suffix(2);
  if (added.find_first_of("\r\n") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (dosnames::FoldLower(added[i]) != name[i]) return false;
  }
  const auto separator = static_cast<std::uint8_t>(added[name.size()]);
  return separator == ' ' || separator == kHardSpace;
}

bool WholeEntries(std::string_view added, std::string_view firstName) {
  if (added.substr(0, 2) == "\r\n") added.remove_prefix(2);
  const std::size_t firstEnd = added.find("\r\n");
  if (firstEnd == std::string_view::npos || !CompleteEntry(added.substr(0, firstEnd + 2), firstName)) return false;
  for (std::size_t at = firstEnd + 2; at < added.size();) {
    const std::size_t end = added.find("\r\n", at);
    if (end == std::string_view::npos || end == at) return false;
    const std::string_view line = added.substr(at, end - at);
    if (line.find_first_of("\r\n") != std::string_view::npos) return false;
    at = end + 2;
  }
  return true;
}

bool TornEntry(std::string_view tail, std::string_view name) {
  if (tail.size() > kJournalAddedLimit) return false;
  // The line end written first where the list's text lacked one, or the start of it.
  if (tail.substr(0, 2) == "\r\n") {
    tail.remove_prefix(2);
  } else if (tail == "\r") {
    return true;
  }
  // One line, cut anywhere: its CR may be there, its LF not (that would complete it).
  if (tail.find('\n') != std::string_view::npos) return false;
  const std::size_t cr = tail.find('\r');
  if (cr != std::string_view::npos && cr + 1 != tail.size()) return false;
  for (std::size_t i = 0; i < name.size() && i < tail.size(); ++i) {
    if (dosnames::FoldLower(tail[i]) != name[i]) return false;
  }
  if (tail.size() > name.size()) {
    const auto separator = static_cast<std::uint8_t>(tail[name.size()]);
    if (separator != ' ' && separator != kHardSpace) return false;
  }
  return true;
}

DosError RestoreList(dos::File& list, const AppendJournal& journal) {
  DosError e = list.Seek(journal.keep);
  if (Ok(e)) e = list.Write(journal.removed);
  if (Ok(e)) e = list.Truncate();
  if (Ok(e)) e = list.Sync();
  return e;
}

DosError WriteJournal(const dos::HeldDirectory& dir, const AppendJournal& journal,
                      std::uint32_t permissions) {
  dos::File file;
  DosError e = dir.OpenFile(kJournalName, dos::HeldDirectory::Access::kCreateNew, file, permissions);
  if (!Ok(e)) return e;
  e = file.Write(EncodeJournal(journal));
  if (Ok(e)) e = file.Sync();
  const DosError closed = file.Close();
  if (Ok(e)) e = closed;
  // Its name too: after a power cut the journal must be there if the append is.
  if (Ok(e)) e = dir.Sync();
  if (!Ok(e)) dir.Erase(kJournalName);
  return e;
}

namespace {

void NoteNotOurs(std::string_view dosDir, const std::string& why) {
  host::Note("quarvo: " + std::string(kJournalName) + " in " + std::string(dosDir) + " ignored: " + why);
}

// Reads a journal that is ours into `bytes`: a plain file, by its handle, no more than
// the bound. kNotOurs when what was opened is not ours after all.
JournalState ReadOurJournal(const dos::HeldDirectory& dir, const dos::EntryInfo& list,
                            std::string_view dosDir, std::string& bytes) {
  const dos::EntryInfo named = dir.Info(kJournalName);
  if (named.type == dos::EntryType::kMissing) return JournalState::kNone;
  const auto notOurs = [&](const std::string& why) {
    NoteNotOurs(dosDir, why);
    return JournalState::kNotOurs;
  };
  if (const dos::NotOurs why = dos::JudgeOurs(named, list); why != dos::NotOurs::kOurs) {
    return notOurs(dos::WhyNotOurs(why, named));
  }
  if (named.size > kJournalLimit) return notOurs("too large");
  dos::File file;
  if (!Ok(dir.OpenFile(kJournalName, dos::HeldDirectory::Access::kReadNoLink, file))) {
    return JournalState::kUnusable;
  }
  const dos::EntryInfo opened = dos::HeldDirectory::InfoOf(file);
  if (const dos::NotOurs why = dos::JudgeOurs(opened, list); why != dos::NotOurs::kOurs) {
    return notOurs(dos::WhyNotOurs(why, opened));
  }
  char block[4096];
  for (;;) {
    std::size_t done = 0;
    if (!Ok(file.Read(block, sizeof block, done))) return JournalState::kUnusable;
    if (done == 0) break;
    bytes.append(block, done);
    if (bytes.size() > kJournalLimit) return notOurs("too large");
  }
  return JournalState::kOurs;
}

// Whether the bytes after the journal's `keep` are what one unfinished append of the
// journal's entry leaves (restore), the whole entry (keep), or anything else (the
// journal does not fit).
enum class Tail { kTorn, kComplete, kForeign };

Tail JudgeTail(const AppendJournal& journal, std::string_view tail) {
  if (journal.version == 1) {
    if (CompleteEntry(tail, journal.name)) return Tail::kComplete;
    return TornEntry(tail, journal.name) ? Tail::kTorn : Tail::kForeign;
  }
  // The recorded bytes must themselves be whole entries, the first of the journal's name.
  if (!WholeEntries(journal.added, journal.name)) return Tail::kForeign;
  if (tail == journal.added) return Tail::kComplete;
  if (tail.size() < journal.added.size() && journal.added.compare(0, tail.size(), tail) == 0) {
    return Tail::kTorn;
  }
  return Tail::kForeign;
}

}  // namespace

JournalState RollBackUnfinishedAppend(const dos::HeldDirectory& dir, const std::string& listName,
                                      std::string_view dosDir) {
  if (dir.Info(kJournalName).type == dos::EntryType::kMissing) return JournalState::kNone;  // mostly
  const dos::EntryInfo now = dir.Info(listName);
  std::string bytes;
  const JournalState state = ReadOurJournal(dir, now, dosDir, bytes);
  if (state != JournalState::kOurs) return state;
  const auto drop = [&] {
    dir.Erase(kJournalName);
    return JournalState::kNone;
  };
  AppendJournal journal;
  // A torn journal: its run was killed before it touched the list.
  if (!DecodeJournal(bytes, journal)) return drop();
  // A list replaced since (or gone) is not the file the append changed.
  if (now.type != dos::EntryType::kFile || dos::FileIdentity(now) != journal.identity) return drop();
  dos::File list;
  if (!Ok(dir.OpenFile(listName, dos::HeldDirectory::Access::kReadWrite, list))) {
    return JournalState::kUnusable;
  }
  // The bytes before the entry must be those the journal saw.
  std::uint32_t size = 0;
  std::string seen(journal.before.size(), '\0');
  std::size_t done = 0;
  bool fits = journal.keep >= journal.before.size() && Ok(list.Size(size)) && size >= journal.keep &&
              Ok(list.Seek(static_cast<std::uint32_t>(journal.keep - journal.before.size())));
  if (fits && !seen.empty()) fits = Ok(list.Read(seen.data(), seen.size(), done)) && done == seen.size();
  if (fits && seen != journal.before) fits = false;
  // More than one entry's worth after it is never one unfinished append.
  if (fits && size - journal.keep > kJournalAddedLimit + 2) fits = false;
  Tail tail = Tail::kForeign;
  if (fits) {
    std::string added(size - journal.keep, '\0');
    if (Ok(list.Read(added.data(), added.size(), done)) && done == added.size()) tail = JudgeTail(journal, added);
  }
  const DosError restored = tail == Tail::kTorn ? RestoreList(list, journal) : DosError::kNone;
  list.Close();
  if (!Ok(restored)) return JournalState::kUnusable;
  return drop();
}

}  // namespace desclist
