// The append journal: its bytes, and the roll-back of an append that did not finish.
//
// The journal is a header line, "quarvo-append 1 KEEP NAME IDENTITY BEFORE REMOVED HASH"
// (NAME in hex),
// then the `before` and `removed` bytes; HASH (FNV-1a, 64 bits, in hex) covers all of
// it but itself, so a journal cut short by a crash is known as such.
#include "desclist/append_journal.h"

#include <cinttypes>
#include <cstdio>

#include "desclist/entry_reader.h"
#include "dosnames/fold.h"

namespace desclist {
namespace {

constexpr std::string_view kMagic = "quarvo-append 1 ";

std::uint64_t Fnv1a(std::string_view a, std::string_view b, std::string_view c) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::string_view part : {a, b, c}) {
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
  return std::string(kMagic) + std::to_string(j.keep) + " " + Hex(j.name) + " " + j.identity + " " +
         std::to_string(j.before.size()) + " " + std::to_string(j.removed.size()) + " ";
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
  std::snprintf(hash, sizeof hash, "%016" PRIx64 "\n", Fnv1a(head, journal.before, journal.removed));
  return head + hash + journal.before + journal.removed;
}

bool DecodeJournal(std::string_view bytes, AppendJournal& journal) {
  const std::size_t lineEnd = bytes.find('\n');
  if (lineEnd == std::string_view::npos || bytes.substr(0, kMagic.size()) != kMagic) return false;
  std::string_view line = bytes.substr(kMagic.size(), lineEnd - kMagic.size());
  std::string_view keep, name, identity, before, removed;
  std::uint64_t keepValue = 0, beforeSize = 0, removedSize = 0;
  if (!Field(line, keep) || !Field(line, name) || !Field(line, identity) || !Field(line, before) ||
      !Field(line, removed) || !Number(keep, keepValue) || keepValue > 0xFFFFFFFFu ||
      !Number(before, beforeSize) || !Number(removed, removedSize) || line.size() != 16) {
    return false;
  }
  const std::string_view rest = bytes.substr(lineEnd + 1);
  if (beforeSize > kJournalContext || rest.size() != beforeSize + removedSize) return false;
  AppendJournal j;
  j.keep = static_cast<std::uint32_t>(keepValue);
  if (!Unhex(name, j.name)) return false;
  j.identity = std::string(identity);
  j.before = std::string(rest.substr(0, beforeSize));
  j.removed = std::string(rest.substr(beforeSize));
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, Fnv1a(HeadOf(j), j.before, j.removed));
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
  if (!Ok(e)) dir.Erase(kJournalName);
  return e;
}

void RollBackUnfinishedAppend(const dos::HeldDirectory& dir, const std::string& listName) {
  if (dir.Info(kJournalName).type == dos::EntryType::kMissing) return;  // none, mostly
  const auto drop = [&] { dir.Erase(kJournalName); };
  if (dir.Info(kJournalName).type != dos::EntryType::kFile) return;  // not ours: left alone
  std::string bytes;
  {
    dos::File file;
    if (!Ok(dir.OpenFile(kJournalName, dos::HeldDirectory::Access::kRead, file))) return;
    char block[4096];
    for (;;) {
      std::size_t done = 0;
      if (!Ok(file.Read(block, sizeof block, done))) return;
      if (done == 0) break;
      bytes.append(block, done);
    }
  }
  AppendJournal journal;
  // A torn journal: its run was killed before it touched the list.
  if (!DecodeJournal(bytes, journal)) return drop();
  // A list replaced since (or gone) is not the file the append changed.
  const dos::EntryInfo now = dir.Info(listName);
  if (now.type != dos::EntryType::kFile || dos::FileIdentity(now) != journal.identity) return drop();
  dos::File list;
  if (!Ok(dir.OpenFile(listName, dos::HeldDirectory::Access::kReadWrite, list))) return;
  // The bytes before the entry must be those the journal saw.
  std::uint32_t size = 0;
  std::string seen(journal.before.size(), '\0');
  std::size_t done = 0;
  bool fits = journal.keep >= journal.before.size() && Ok(list.Size(size)) && size >= journal.keep &&
              Ok(list.Seek(static_cast<std::uint32_t>(journal.keep - journal.before.size())));
  if (fits && !seen.empty()) fits = Ok(list.Read(seen.data(), seen.size(), done)) && done == seen.size();
  if (fits && seen != journal.before) fits = false;
  std::string added;
  bool complete = false;
  if (fits) {
    added.resize(size - journal.keep);
    complete = Ok(list.Read(added.data(), added.size(), done)) && done == added.size() &&
               CompleteEntry(added, journal.name);
  }
  const DosError restored = fits && !complete ? RestoreList(list, journal) : DosError::kNone;
  list.Close();
  if (Ok(restored)) drop();
}

}  // namespace desclist
