// Lists that other Linux tools share: a UTF-8 byte-order mark in front of the first
// entry, and entries named in the host file's own spelling (/NAMES:HOST).
#include <filesystem>
#include <string>

#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

TEST(ByteOrderMark, TheLookupAndTheRemovalPassOverItAndTheCopyKeepsIt) {
  struct Case {
    const char* what;
    std::string list;
    bool found;
    std::string removed;
  };
  const Case cases[] = {
      {"the first entry behind the mark", kBom + "demo.zip Text @f\r\nx.zip y\r\n", true,
       kBom + "x.zip y\r\n"},
      {"in any case, the list's only entry", kBom + "DEMO.ZIP Text\r\n", true, kBom},
      {"another file's entry first", kBom + "x.zip y\r\ndemo.zip t\r\n", true,
       kBom + "x.zip y\r\n"},
      {"only the mark", kBom, false, kBom},
      {"a mark inside the list is a byte of its line", "x.zip y\r\n" + kBom + "demo.zip t\r\n",
       false, "x.zip y\r\n" + kBom + "demo.zip t\r\n"},
      {"part of a mark is a byte of the name field", "\xEF\xBB" "demo.zip t\r\n", false,
       "\xEF\xBB" "demo.zip t\r\n"},
  };
  for (const Case& c : cases) {
    for (std::size_t size : {desclist::ListReader::kMinBufferSize,
                             desclist::ListReader::kDefaultBufferSize}) {
      EXPECT_EQ(LookupIn(c.list, "demo.zip", size).found, c.found) << c.what;
      EXPECT_EQ(RemoveIn(c.list, "demo.zip", size), c.removed) << c.what;
    }
  }
  EXPECT_EQ(LookupIn(kBom + "demo.zip Text @d3 @f\r\n", "demo.zip").keptCodes, "  @d3 @f");
}

// The entry goes behind the mark; a list that is nothing but the mark gets no line end
// of its own before the entry, so its first line is the entry.
TEST(ByteOrderMark, AnEntryFollowsTheListAndTheMarkStaysInFront) {
  struct Case {
    const char* what;
    std::string list;
    bool remove;
    std::string expected;
  };
  const Case cases[] = {
      {"appended", kBom + "x.zip y\r\n", false, kBom + "x.zip y\r\ndemo.zip New   \r\n"},
      {"appended to only the mark", kBom, false, kBom + "demo.zip New   \r\n"},
      {"the mark and an end-of-file mark", kBom + "\x1A", false, kBom + "demo.zip New   \r\n"},
      {"replacing an entry", kBom + "x.zip y\r\ndemo.zip Old\r\n", true,
       kBom + "x.zip y\r\ndemo.zip New   \r\n"},
      {"replacing the only entry", kBom + "demo.zip Old\r\n", true, kBom + "demo.zip New   \r\n"},
  };
  for (const Case& c : cases) {
    ListDir dir;
    dir.SetList(c.list);
    dir.Describe("demo.zip", "New\r\n");
    {
      ListUpdate update(dir.DosDir(), fileJob.fileName);
      if (c.remove) update.Remove(RemovalMode::kNoBackup);
      InstallDescription(update);
    }
    EXPECT_FALSE(fileJob.installFailed) << c.what;
    EXPECT_EQ(dir.List(), c.expected) << c.what;
  }
}

TEST(HostNames, TheNameFieldIsTheHostsSpellingOnlyWhenAskedFor) {
  struct Case {
    const char* hostFile;  // nullptr: the file is not there (any more)
    bool hostNames;
    std::string field;
  };
  const Case cases[] = {
      {"Demo.Zip", true, "Demo.Zip"},
      {"DEMO.ZIP", true, "DEMO.ZIP"},
      {"demo.zip", true, "demo.zip"},
      {"DEMO.ZIP", false, "demo.zip"},
      {nullptr, true, "demo.zip"},
  };
  for (const Case& c : cases) {
    ListDir dir;
    if (c.hostFile != nullptr) WriteFile(dir.Host() / c.hostFile, "archive");
    dir.Describe("demo.zip", "New\r\n");
    runOptions.hostNames = c.hostNames;
    Install(dir.DosDir());
    EXPECT_EQ(dir.List(), c.field + " New   \r\n") << c.field;
    // The lookup folds A to Z, so the entry is the file's whatever its spelling.
    EXPECT_TRUE(LookupIn(dir.List(), "demo.zip").found) << c.field;
  }
}

}  // namespace
}  // namespace desclist_test
