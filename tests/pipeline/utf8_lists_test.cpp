// Lists that begin with a UTF-8 byte-order mark, as Double Commander writes them by
// default: their names are UTF-8 (found as the host spells them, and in code page 437
// as an earlier run wrote them), their new entries UTF-8, their line ends LF.
#include <string>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const std::string kBom = "\xEF\xBB\xBF";
const std::string kCafe = "Caf\xC3\xA9 M\xC3\xBCller.zip";  // the host's UTF-8 name
const std::string kCafe437 = "Caf\x82 M\x81ller.zip";        // the same in code page 437

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class Utf8ListTest : public AreaTest {
 protected:
  void SetUp() override {
    // A description in code page 437: e acute, u umlaut, a full block.
    PutArchive(Format::kZip, kCafe, {{"FILE_ID.DIZ", Crlf({"Caf\x82 m\x81sic \xDB"})}, Payload(80)});
  }
  // Double Commander's own list: the mark, LF line ends, the spaced name in quotes.
  const std::string dc_ = kBom + "\"" + kCafe + "\" Old description\nother.zip Other\n";
};

TEST_F(Utf8ListTest, AnEntryByTheHostsSpellingIsFoundAndKept) {
  PutList(dc_);
  const RunResult r = Run({"*.zip", "/LFN"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(LineOf(r.out, "Caf\u00E9 M\u00FCller.zip"), "Old description used") << r.out;
  EXPECT_EQ(List(), dc_);  // byte for byte
}

// Replaced: the old line goes, the new entry names the file as the host does, and its
// code page text is UTF-8; the mark stays in front, and no second entry appears.
TEST_F(Utf8ListTest, ReplacedInUtf8WithoutADuplicate) {
  PutList(dc_);
  const RunResult r = Run({"*.zip", "/LFN", "/O:Y"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(LineOf(r.out, "Caf\u00E9 M\u00FCller.zip"), "Description successfully installed!") << r.out;
  EXPECT_EQ(List(), kBom + "other.zip Other\n\"" + kCafe + "\" Caf\u00E9 m\u00FCsic \u2588   \r\n");
  EXPECT_EQ(Count(List(), "ller.zip"), 1u);

  // Run again: the entry it wrote is found and kept.
  const RunResult again = Run({"*.zip", "/LFN"});
  EXPECT_EQ(LineOf(again.out, "Caf\u00E9 M\u00FCller.zip"), "Old description used") << again.out;
  EXPECT_EQ(Count(List(), "ller.zip"), 1u);
}

// Several such files in one pass, whose entries go to the list together: each old line
// goes, whichever spelling it has, and each file has one entry.
TEST_F(Utf8ListTest, SeveralFilesReplacedTogether) {
  const std::string zoe = "Zo\xC3\xAB Demo.zip";
  PutArchive(Format::kZip, zoe, {{"FILE_ID.DIZ", Crlf({"Zo\x89"})}, Payload(82)});
  PutList(kBom + "\"" + kCafe + "\" Old\n\"Zo\x89 Demo.zip\" Old 437\r\nother.zip Other\n");
  const RunResult r = Run({"*.zip", "/LFN", "/O:Y"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string list = List();
  EXPECT_EQ(Count(list, "ller.zip"), 1u) << list;
  EXPECT_EQ(Count(list, "Demo.zip"), 1u) << list;
  EXPECT_NE(list.find("\"" + kCafe + "\" Caf\u00E9 m\u00FCsic \u2588   \r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("\"" + zoe + "\" Zo\u00EB   \r\n"), std::string::npos) << list;
  EXPECT_EQ(list.find("Old"), std::string::npos) << list;
}

// An entry an earlier run wrote in code page 437 is the same file's.
TEST_F(Utf8ListTest, ACodePageEntryInAUtf8ListIsTheFilesToo) {
  const std::string list = kBom + "\"" + kCafe437 + "\" Old 437 entry\r\nother.zip Other\n";
  PutList(list);
  RunResult r = Run({"*.zip", "/LFN"});
  EXPECT_EQ(LineOf(r.out, "Caf\u00E9 M\u00FCller.zip"), "Old description used") << r.out;
  EXPECT_EQ(List(), list);
  r = Run({"*.zip", "/LFN", "/O:Y"});
  EXPECT_EQ(List(), kBom + "other.zip Other\n\"" + kCafe + "\" Caf\u00E9 m\u00FCsic \u2588   \r\n");
}

// The preview shows a UTF-8 entry converted back to the screen's code page.
TEST_F(Utf8ListTest, ThePreviewShowsAUtf8EntryAsItsCharacters) {
  PutList(kBom + "\"" + kCafe + "\" Gr\xC3\xBC\xC3\x9F Gott \xE2\x82\xAC @d12\n");
  const RunResult r = Run({"*.zip", "/LFN", "/O:A"}, "y\n");
  // Code page 437 has no euro sign: it shows as ?.
  EXPECT_NE(r.out.find("Gr\u00FC\u00DF Gott ?"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("12 Gr"), std::string::npos) << r.out;  // the download count's column
}

// Short names too: the text is converted, and a line is broken after 46 characters,
// not bytes.
TEST_F(Utf8ListTest, LinesAreBrokenByCharacters) {
  PutArchive(Format::kZip, "WIDE.ZIP", {{"FILE_ID.DIZ", Crlf({std::string(50, '\x82')})}, Payload(81)});
  PutList(kBom + "other.zip Other\n");
  const RunResult r = Run({"wide.zip"});
  EXPECT_EQ(r.exitCode, 0);
  std::string e46, e4;
  for (int i = 0; i < 46; ++i) e46 += "\u00E9";
  for (int i = 0; i < 4; ++i) e4 += "\u00E9";
  EXPECT_EQ(List(), kBom + "other.zip Other\nwide.zip " + e46 + "@n" + e4 + "   \r\n");
}

// Without the mark a list stays code page 437.
TEST_F(Utf8ListTest, AListWithoutTheMarkGetsCodePageEntries) {
  PutList("other.zip Other\r\n");
  Run({"*.zip", "/LFN"});
  EXPECT_EQ(List(), "other.zip Other\r\n\"" + kCafe437 + "\" Caf\x82 m\x81sic \xDB   \r\n");
}

}  // namespace
}  // namespace pipeline_test
