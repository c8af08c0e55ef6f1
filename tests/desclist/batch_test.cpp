// A pass's batch of list changes: files join it as they are processed and go to the
// list in one step, with each file's entry looked up again under the lock.
#include <filesystem>
#include <string>
#include <vector>

#include "desclist/list_batch.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

namespace fs = std::filesystem;

ListPolicy BatchPolicy(bool replace, bool backup) {
  ListPolicy policy;
  policy.replaceNewEntries = replace;
  policy.backup = backup ? RemovalMode::kBackup : RemovalMode::kNoBackup;
  policy.batch = true;
  return policy;
}

// One file as the per-file route treats it under /O:Y: looked up, its old lines marked
// to go, its entry installed into the batch.
void Describe(ListDir& dir, desclist::ListBatch& batch, const ListPolicy& policy, const std::string& name,
              const std::string& text) {
  dir.Describe(name, text);
  ListUpdate update(dir.DosDir(), ShortText(name), policy, &batch);
  if (FindOldEntry(update)) update.Remove(policy.backup);
  InstallDescription(update);
  EXPECT_FALSE(fileJob.installFailed) << name;
}

TEST(ListBatch, NothingReachesTheListBeforeTheCommitThenAllAtOnce) {
  struct Case {
    const char* what;
    std::string list;
    bool backup;
    std::string after;
  };
  const std::string old = "a.zip Old a\r\nkeep.zip Kept\r\nb.zip Old b\r\n";
  const Case cases[] = {
      {"appended only", "keep.zip Kept\r\n\x1A", false, "keep.zip Kept\r\na.zip New a   \r\nb.zip New b   \r\nc.zip New c   \r\n"},
      {"replacing, no backup", old, false, "keep.zip Kept\r\na.zip New a   \r\nb.zip New b   \r\nc.zip New c   \r\n"},
      {"replacing, the list before the batch as backup", old, true,
       "keep.zip Kept\r\na.zip New a   \r\nb.zip New b   \r\nc.zip New c   \r\n"},
      {"a first list", "", false, "a.zip New a   \r\nb.zip New b   \r\nc.zip New c   \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ListDir dir;
    if (!c.list.empty()) dir.SetList(c.list);
    const ListPolicy policy = BatchPolicy(true, c.backup);
    desclist::ListBatch batch(dir.DosDir(), policy);
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) {
      Describe(dir, batch, policy, name, std::string("New ") + name[0] + "\r\n");
    }
    EXPECT_EQ(dir.Exists("descript.ion") ? dir.List() : "", c.list);
    batch.Commit();
    EXPECT_TRUE(batch.TakeLate().empty());
    EXPECT_EQ(dir.List(), c.after);
    EXPECT_EQ(dir.Exists("descript.bak"), c.backup);
    if (c.backup) {
      EXPECT_EQ(ReadFile(dir.Host() / "descript.bak"), c.list);
    }
    EXPECT_FALSE(dir.ScratchLeft());
    EXPECT_FALSE(dir.Exists(".descript.ion.journal"));
  }
}

// Another run adds an entry for a file of the batch between its lookup and the commit:
// the policy decides under the lock, and a kept entry is said after the batch.
TEST(ListBatch, TheCommitLooksEachEntryUpAgain) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    ListDir dir;
    dir.SetList("x.zip X\r\n");
    const ListPolicy policy = BatchPolicy(replace, false);
    desclist::ListBatch batch(dir.DosDir(), policy);
    Describe(dir, batch, policy, "a.zip", "Ours a\r\n");
    Describe(dir, batch, policy, "b.zip", "Ours b\r\n");
    dir.SetList("x.zip X\r\nb.zip Theirs @d3\r\n");
    batch.Commit();
    const std::vector<desclist::LateOutcome> late = batch.TakeLate();
    if (replace) {
      EXPECT_TRUE(late.empty());
      EXPECT_EQ(dir.List(), "x.zip X\r\na.zip Ours a   \r\nb.zip Ours b   @d3 \r\n");
    } else {
      ASSERT_EQ(late.size(), 1u);
      EXPECT_EQ(late[0].name, "b.zip");
      EXPECT_EQ(late[0].line, "(entry changed by another run) Old description used");
      EXPECT_EQ(dir.List(), "x.zip X\r\nb.zip Theirs @d3\r\na.zip Ours a   \r\n");
    }
  }
}

// A commit that cannot write costs each file of the batch its entry, said after it;
// the list keeps every byte.
TEST(ListBatch, AFailedCommitIsSaidForEachFile) {
  ListDir dir;
  const std::string list = "a.zip Old a\r\n";
  dir.SetList(list);
  const ListPolicy policy = BatchPolicy(true, false);
  desclist::ListBatch batch(dir.DosDir(), policy);
  Describe(dir, batch, policy, "a.zip", "New a\r\n");
  Describe(dir, batch, policy, "b.zip", "New b\r\n");
  fs::permissions(dir.ListHost(), fs::perms(0444));
  batch.Commit();
  const std::vector<desclist::LateOutcome> late = batch.TakeLate();
  ASSERT_EQ(late.size(), 2u);
  for (const desclist::LateOutcome& l : late) {
    EXPECT_EQ(l.line, "Description not installed: could not write descript.ion (error 5)") << l.name.str();
  }
  EXPECT_EQ(dir.List(), list);
  EXPECT_FALSE(dir.ScratchLeft());
}

// A second file of the same name (a long name and its case twin) looks up what the
// first put in the batch: the batch goes first.
TEST(ListBatch, AFileWhoseNameWaitsInTheBatchCommitsItFirst) {
  ListDir dir;
  dir.SetList("x.zip X\r\n");
  const ListPolicy policy = BatchPolicy(true, false);
  desclist::ListBatch batch(dir.DosDir(), policy);
  Describe(dir, batch, policy, "Twin.zip", "First\r\n");
  Describe(dir, batch, policy, "TWIN.ZIP", "Second\r\n");
  batch.Commit();
  EXPECT_EQ(dir.List(), "x.zip X\r\nTWIN.ZIP Second   \r\n");
}

}  // namespace
}  // namespace desclist_test
