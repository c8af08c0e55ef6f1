// The append journal: what the next access to the list does with a journal that a
// killed run left, in each state the list can be in by then, and with files under the
// journal's name that no run of ours made.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "desclist/append_journal.h"
#include "env/held_directory.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "a.zip A\r\nb.zip B\r\n\x1A\r\n";  // its text ends before the mark
constexpr std::uint32_t kKeep = 18;                         // where an entry goes
const std::string kEntry = "new.zip New text   \r\n";
const fs::path kJournal = std::string(desclist::kJournalName);

// The journal of an append of new.zip to kOld, as the installation writes it (version
// 2), or as the builds before it did (version 1, without the entry's bytes); `name` is
// the entry's name field, lower case.
std::string JournalFor(const ListDir& dir, int version = 2, const std::string& name = "new.zip",
                       const std::string& entry = kEntry) {
  desclist::AppendJournal j;
  j.version = version;
  j.name = name;
  dos::HeldDirectory held;
  EXPECT_EQ(held.Open(ShortText(dir.Dos())), DosError::kNone);
  j.identity = dos::FileIdentity(held.Info("descript.ion"));
  j.keep = kKeep;
  j.before = kOld.substr(0, kKeep);
  j.removed = kOld.substr(kKeep);
  if (version == 2) j.added = entry;
  return desclist::EncodeJournal(j);
}

// The next run's lookup, its first access to the list.
void NextRunReads(const ListDir& dir) {
  ListUpdate update(dir.DosDir(), "x.zip");
  FindOldEntry(update);
}

// The killed run's own writes, in place.
void ListAtTheKill(const ListDir& dir, const std::string& bytes) {
  fs::resize_file(dir.ListHost(), 0);
  std::FILE* f = std::fopen(dir.ListHost().c_str(), "r+b");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

struct JournalCase {
  const char* what;
  std::string listAtTheKill;  // the list as the killed run left it
  bool tornJournal;           // the journal itself cut short
  std::string expected;       // the list once the next run has begun
};

TEST(AppendJournal, NextAccessLeavesACompleteList) {
  const std::string head = kOld.substr(0, kKeep);
  const JournalCase cases[] = {
      {"killed before the append began", kOld, false, kOld},
      {"killed after the mark was cut", head, false, kOld},
      {"killed in the entry's name", head + "new.z", false, kOld},
      {"killed in the entry's text", head + "new.zip New te", false, kOld},
      {"killed before the entry's LF", head + "new.zip New text   \r", false, kOld},
      {"killed after the whole entry", head + kEntry, false, head + kEntry},
      {"a journal cut short: its run had not touched the list", kOld, true, kOld},
      // Bytes the journal did not see: the list is left as it is.
      {"the list shorter than the journal's length", "a.zip A\r\n", false, "a.zip A\r\n"},
      {"other bytes before the entry", "x.zip X\r\nb.zip B\r\nnew.z", false, "x.zip X\r\nb.zip B\r\nnew.z"},
      // More than one unfinished entry after the kept length: never taken back.
      {"a second line after the entry", head + kEntry + "c.zip C", false, head + kEntry + "c.zip C"},
      {"another entry in its place", head + "c.zip Other\r\nnew.z", false, head + "c.zip Other\r\nnew.z"},
  };
  for (const int version : {2, 1}) {
    for (const JournalCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(version));
      ListDir dir;
      dir.SetList(kOld);
      std::string journal = JournalFor(dir, version);
      if (c.tornJournal) journal.resize(journal.size() - 3);
      WriteFile(dir.Host() / kJournal, journal);
      ListAtTheKill(dir, c.listAtTheKill);
      NextRunReads(dir);
      EXPECT_EQ(dir.List(), c.expected);
      EXPECT_FALSE(dir.Exists(kJournal));
    }
  }
}

// The journal of version 2 knows the entry's bytes: a tail that is not their beginning
// is none of its append's doing, even when it reads as an entry of the same name.
TEST(AppendJournal, OnlyABeginningOfTheRecordedEntryIsTakenBack) {
  const std::string head = kOld.substr(0, kKeep);
  for (const std::string& tail : {std::string("new.zip Other te"), std::string("new.zip New text   x")}) {
    ListDir dir;
    dir.SetList(kOld);
    WriteFile(dir.Host() / kJournal, JournalFor(dir));
    ListAtTheKill(dir, head + tail);
    NextRunReads(dir);
    EXPECT_EQ(dir.List(), head + tail);
    EXPECT_FALSE(dir.Exists(kJournal));
  }
}

// An entry of a spaced long name begins with its quoted name, and the journal names it
// so (quotes and all): a complete one stays, a cut one goes.
TEST(AppendJournal, AQuotedEntryIsJudgedByItsQuotedName) {
  const std::string head = kOld.substr(0, kKeep);
  const std::string entry = "\"New File.zip\" New text   \r\n";
  for (const int version : {2, 1}) {
    for (const auto& [atTheKill, expected] :
         {std::pair{head + entry, head + entry}, std::pair{head + "\"New File.zip\" New te", kOld}}) {
      ListDir dir;
      dir.SetList(atTheKill);
      WriteFile(dir.Host() / kJournal, JournalFor(dir, version, "\"new file.zip\"", entry));
      NextRunReads(dir);
      EXPECT_EQ(dir.List(), expected);
    }
  }
}

// A list that another file has replaced since (a new list renamed into place) is not
// the one the journal speaks of.
TEST(AppendJournal, ListReplacedSinceIsLeftAlone) {
  ListDir dir;
  dir.SetList(kOld);
  WriteFile(dir.Host() / kJournal, JournalFor(dir));
  const std::string replacement = kOld.substr(0, kKeep) + "new.z";
  WriteFile(dir.Host() / "other", replacement);
  fs::rename(dir.Host() / "other", dir.ListHost());
  NextRunReads(dir);
  EXPECT_EQ(dir.List(), replacement);
  EXPECT_FALSE(dir.Exists(kJournal));
}

// A list of 200 entries, and the forged journal an account that may only add files
// beside it could write: it sees the list, so its kept length and context are right.
struct Board {
  ListDir dir;
  std::string list;
  Board() {
    for (int i = 0; i < 200; ++i) list += "f" + std::to_string(i) + ".zip Entry " + std::to_string(i) + "\r\n";
    dir.SetList(list);
  }
  std::string Forged(std::uint32_t keep) const {
    desclist::AppendJournal j;
    j.name = "x.zip";
    dos::HeldDirectory held;
    EXPECT_EQ(held.Open(ShortText(dir.Dos())), DosError::kNone);
    j.identity = dos::FileIdentity(held.Info("descript.ion"));
    j.keep = keep;
    const std::size_t context = std::min<std::size_t>(desclist::kJournalContext, keep);
    j.before = list.substr(keep - context, context);
    j.added = "x.zip Whatever   \r\n";
    return desclist::EncodeJournal(j);
  }
};

enum class Left { kErased, kStays };

// Files under the journal's name that no unfinished append of ours left: the list keeps
// every entry, the next entry goes in (by a new list where the name is taken), and only
// a journal of ours that does not fit is erased; one that is not ours stays for the
// sysop to look at.
TEST(AppendJournal, PlantedJournalsCostNoEntry) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const Board&, const fs::path&)> plant;
    Left left;
    bool needsRoot;
  };
  const std::uint32_t afterTen = 10 * 16;  // "fN.zip Entry N\r\n" is 16 bytes for N < 10
  const Case cases[] = {
      {"ours, kept length 0", [](const Board& b, const fs::path& at) { WriteFile(at, b.Forged(0)); },
       Left::kErased, false},
      {"ours, kept length after ten entries",
       [&](const Board& b, const fs::path& at) { WriteFile(at, b.Forged(afterTen)); }, Left::kErased, false},
      {"ours, garbage", [](const Board&, const fs::path& at) { WriteFile(at, "quarvo-append 2 garbage\n"); },
       Left::kErased, false},
      {"ours, a torn header",
       [](const Board& b, const fs::path& at) { WriteFile(at, b.Forged(0).substr(0, 30)); }, Left::kErased,
       false},
      {"another account's, kept length 0",
       [](const Board& b, const fs::path& at) {
         WriteFile(at, b.Forged(0));
         ASSERT_EQ(::chown(at.c_str(), 4321, 4321), 0);
       },
       Left::kStays, true},
      {"a link to a journal",
       [](const Board& b, const fs::path& at) {
         WriteFile(b.dir.Host() / "elsewhere", b.Forged(0));
         fs::create_symlink(b.dir.Host() / "elsewhere", at);
       },
       Left::kStays, false},
      {"a FIFO", [](const Board&, const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); },
       Left::kStays, false},
      {"a directory", [](const Board&, const fs::path& at) { fs::create_directory(at); }, Left::kStays, false},
      {"a sparse file of 3 GiB with a journal's header",
       [](const Board& b, const fs::path& at) {
         WriteFile(at, b.Forged(0));
         fs::resize_file(at, 3ull << 30);
       },
       Left::kStays, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    Board board;
    const fs::path at = board.dir.Host() / kJournal;
    c.plant(board, at);
    board.dir.Describe("new.zip", "New text\r\n");
    Install(board.dir.DosDir());
    EXPECT_FALSE(fileJob.installFailed);
    EXPECT_EQ(board.dir.List(), board.list + kEntry);
    EXPECT_EQ(fs::exists(fs::symlink_status(at)), c.left == Left::kStays);
  }
}

// An append leaves no journal, and an entry too large for one goes in by a new list.
TEST(AppendJournal, AppendLeavesNone) {
  ListDir dir;
  dir.SetList(kOld);
  dir.Describe("new.zip", "New text\r\n");
  Install(dir.DosDir());
  EXPECT_EQ(dir.List(), kOld.substr(0, kKeep) + kEntry);
  EXPECT_FALSE(dir.Exists(kJournal));
  EXPECT_FALSE(dir.ScratchLeft());
}

}  // namespace
}  // namespace desclist_test
