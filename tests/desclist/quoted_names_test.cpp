// Names in double quotes, the convention of lists that name long files: one name field
// for the lookup, the removal and the preview; a quote without its closing one is a
// bare field as before. And the name field an entry is written with.
#include <string>

#include "desclist/entry_format.h"
#include "tests/desclist/list_fixture.h"

namespace desclist_test {
namespace {

struct QuotedCase {
  const char* what;
  std::string list;
  std::string name;  // lower case, as the pass hands it over
  Lookup lookup;
  std::string afterRemoval;
};

const QuotedCase kQuotedCases[] = {
    {"a quoted name with spaces", "x.zip a\r\n\"Amiga Demos 1994.zip\" Old @d5\r\ny.zip b\r\n",
     "amiga demos 1994.zip", {true, "  @d5", ""}, "x.zip a\r\ny.zip b\r\n"},
    {"quotes around a short name", "\"DEMO.ZIP\" Old @f\r\n", "demo.zip", {true, "  @f", ""}, ""},
    {"a hard space after the closing quote", "\"a b.zip\"\xFF@f\r\n", "a b.zip", {true, "  @f", ""},
     ""},
    {"the description glued to the closing quote", "\"a b.zip\"@f\r\n", "a b.zip",
     {true, "  @f", ""}, ""},
    {"only the quoted name, then the line end", "\"a b.zip\"\r\nx.zip @f\r\n", "a b.zip",
     {true, " ", ""}, "x.zip @f\r\n"},
    {"only the quoted name at the end of the text", "x.zip a\n\"a b.zip\"", "a b.zip",
     {true, " ", ""}, "x.zip a\n"},
    {"LF line ends, as other tools write them", "\"a b.zip\" A @d1\n\"c d.zip\" C\n", "c d.zip",
     {true, " ", ""}, "\"a b.zip\" A @d1\n"},
    {"every quoted and bare entry of the file goes", "\"demo.zip\" a\r\ndemo.zip b\r\n", "demo.zip",
     {true, " ", ""}, ""},
    {"a longer quoted name is another file's", "\"a b.zip x\" @f\r\n", "a b.zip", {false, " ", ""},
     "\"a b.zip x\" @f\r\n"},
    {"a shorter quoted name is another file's", "\"a b.zi\" @f\r\n", "a b.zip", {false, " ", ""},
     "\"a b.zi\" @f\r\n"},
    // Without its closing quote the field is a bare one, up to the first space: no
    // file's name begins with a quote.
    {"a lone quote is a bare field", "\"demo.zip old\r\n", "demo.zip", {false, " ", ""},
     "\"demo.zip old\r\n"},
    {"a closing quote on the next line does not count", "\"a b.zip\r\n\" x\r\n", "a b.zip",
     {false, " ", ""}, "\"a b.zip\r\n\" x\r\n"},
    {"a spaced name without quotes is no entry of it", "Amiga Demos.zip Old\r\n", "amiga demos.zip",
     {false, " ", ""}, "Amiga Demos.zip Old\r\n"},
};

TEST(QuotedNameField, LookupAndRemovalTakeItAsOneName) {
  for (const QuotedCase& c : kQuotedCases) {
    EXPECT_EQ(LookupIn(c.list, c.name), c.lookup) << c.what;
    EXPECT_EQ(RemoveIn(c.list, c.name), c.afterRemoval) << c.what;
  }
}

// The removal decides on a line while its name field is still in the buffer: with a
// quoted name of the longest kind at every place across a refill.
TEST(QuotedNameField, RemovalAcrossBufferBoundaries) {
  const std::string name(250, 'n');
  const std::string spaced = name.substr(0, 100) + " " + name.substr(101);
  const std::string entry = "\"" + spaced + "\" Old\r\n";
  for (std::size_t filler = 0; filler < 600; filler += 7) {
    const std::string head = "f.zip " + std::string(filler, 'x') + "\r\n";
    EXPECT_EQ(RemoveIn(head + entry + "g.zip y\r\n", spaced, desclist::ListReader::kMinBufferSize),
              head + "g.zip y\r\n")
        << filler;
  }
}

// A UTF-8 list (one behind a byte-order mark) also takes the host's spelling of the
// file's name: every case above reads alike with a second spelling that matches
// nothing, and a field in either spelling is the file's.
TEST(QuotedNameField, AUtf8ListTakesEitherSpelling) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const QuotedCase& c : kQuotedCases) {
    NoteHostSpelling(ShortText(c.name), ShortText("no such " + c.name + " anywhere"));
    EXPECT_EQ(LookupIn(bom + c.list, c.name), c.lookup) << c.what;
    EXPECT_EQ(RemoveIn(bom + c.list, c.name), bom + c.afterRemoval) << c.what;
  }
  const std::string host = "Caf\xC3\xA9 M\xC3\xBCller.zip";  // the host's UTF-8 name
  const std::string cp437 = "caf\x82 m\x81ller.zip";           // the pass's key
  NoteHostSpelling(ShortText(cp437), ShortText(host));
  const std::string list = bom + "x.zip a\n\"" + host + "\" Theirs @d5\n\"Caf\x82 M\x81ller.zip\" Ours\r\n" +
                           host + "x Other\n";
  EXPECT_EQ(LookupIn(list, cp437), (Lookup{true, "  @d5", ""}));
  EXPECT_EQ(RemoveIn(list, cp437), bom + "x.zip a\n" + host + "x Other\n");
  // Without the mark the host's spelling is no spelling of the file.
  EXPECT_EQ(LookupIn(list.substr(3), cp437), (Lookup{true, " ", ""}));
}

TEST(EntryName, QuotedWhenItHoldsASpace) {
  EXPECT_EQ(desclist::NameFieldOf("Amiga Demos 1994.zip"), "\"Amiga Demos 1994.zip\"");
  EXPECT_EQ(desclist::NameFieldOf("explzh_723-h0_lh5.lzh"), "explzh_723-h0_lh5.lzh");
  EXPECT_EQ(desclist::NameFieldOf("demo.zip"), "demo.zip");
}

TEST(PreviewFigures, ALongNameIsCutToElevenAndMarked) {
  EXPECT_EQ(desclist::NameColumn(ShortText("Amiga Demos 1994.zip")), "Amiga Demos\xAF");
  EXPECT_EQ(desclist::NameColumn(ShortText("twelve.chars")), "twelve.chars");
  EXPECT_EQ(desclist::NameColumn(ShortText("thirteen.char")), "thirteen.ch\xAF");
  EXPECT_EQ(desclist::NameColumn(ShortText("demo.zip")), "demo.zip");
}

}  // namespace
}  // namespace desclist_test
