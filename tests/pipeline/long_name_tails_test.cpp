// End to end under /LFN: archives of every kind named with spaces reach their unpackers
// whole, quoted in the tail; a name the 126-character cut would break is not run.
#include <fstream>
#include <map>

#include "tests/pipeline/fixtures.h"

namespace pipeline_test {
namespace {

const std::string kRecorder = std::string(QUARVO_BIN_DIR) + "/test_helpers/recording_command_processor";
const std::string kMasks = "*.mod *.ult *.far *.mtm *.xm *.s3m *.669 *.stm";
const std::string kInstalled = "Description successfully installed!";
const std::string kNoMaterial = "No description-material found!";

struct Call {
  std::string tail, cwd;
};

// The recording command processor's calls: "call", tail, directory, details.
std::vector<Call> Recorded(const fs::path& file) {
  std::vector<Call> calls;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("call\t", 0) != 0) continue;
    const std::size_t tailEnd = line.find('\t', 5);
    const std::size_t cwdEnd = line.find('\t', tailEnd + 1);
    calls.push_back({line.substr(5, tailEnd - 5), line.substr(tailEnd + 1, cwdEnd - tailEnd - 1)});
  }
  return calls;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One archive of each kind, named with spaces, each with a FILE_ID.DIZ (the two kinds
// nothing here reads are headers and filler); one more zip named in UTF-8, and an arj
// whose name begins with the arj stand-in's own option.
class LongNameTails : public AreaTest {
 protected:
  struct Archive {
    std::string host;                  // the file's host name
    std::string dos;                   // as the tail and the list spell it (code page 437)
    std::string prefix, modulePrefix;  // command prefixes of the two calls
    bool zipOrder = false;
    std::string description;           // what our own unpackers find; empty: nothing
  };

  std::vector<Archive> MakeArchives() {
    const std::string text(1500, 'x');
    const std::string cafe = "Caf\xC3\xA9 Demos.zip";
    PutArchive(Format::kZip, "Amiga Demos 1994.zip", {{"FILE_ID.DIZ", Crlf({"Zip demos"})}, Payload(1)});
    PutArchive(Format::kZip, cafe, {{"FILE_ID.DIZ", Crlf({"Cafe demos"})}, Payload(8)});
    PutArchive(Format::kArj, "Sysop Tools 4.arj", {{"FILE_ID.DIZ", Crlf({"Arj tools"})}, Payload(2)});
    PutArchive(Format::kArj, "-y Switch.arj", {{"FILE_ID.DIZ", Crlf({"Not a switch"})}, Payload(9)});
    PutArchive(Format::kLzh, "Door Games 7.lzh", {{"DESC.SDI", Crlf({"Lzh games"})}, Payload(3)});
    MakeByteArchive("zoo", At("Old Stuff.zoo"), {{"FILE_ID.DIZ", Crlf({"Zoo stuff"})}, {"DATA.BIN", text}});
    MakeByteArchive("arc", At("Packed Things.pak"), {{"FILE_ID.DIZ", Crlf({"Pak things"})}, {"DATA.BIN", text}});
    Put("Hyper Pack.hpk", "HPAK" + Filler(2000, 4));
    Put("Ultra Comp.uc2", std::string("UC2\x1a") + Filler(2000, 5));
    const std::string zip = "/c pkunzip -d -o ", zipModules = "/e:1024 /c pkunzip -d -o ", arj = "/c arj e -y ";
    return {
        {"Amiga Demos 1994.zip", "Amiga Demos 1994.zip", zip, zipModules, true, "Zip demos"},
        {cafe, "Caf\x82 Demos.zip", zip, zipModules, true, "Cafe demos"},
        {"Sysop Tools 4.arj", "Sysop Tools 4.arj", arj, arj, false, "Arj tools"},
        {"-y Switch.arj", "-y Switch.arj", arj, arj, false, "Not a switch"},
        {"Door Games 7.lzh", "Door Games 7.lzh", "/c lha e -m -a ", "/c lha e -m -a ", false, "Lzh games"},
        {"Old Stuff.zoo", "Old Stuff.zoo", "/c zoo -e:o ", "/c zoo -e:o ", false, "Zoo stuff"},
        {"Packed Things.pak", "Packed Things.pak", "/c pkunpak -r ", "/c pkunpak -r ", false, "Pak things"},
        {"Hyper Pack.hpk", "Hyper Pack.hpk", "/c hpack x -oa -zs ", "/c hpack x -oa -zs ", false, ""},
        {"Ultra Comp.uc2", "Ultra Comp.uc2", "/c uc e ", "/c uc e ", false, ""},
    };
  }

  // The WorkDir as the tails name it: "/TMP:work" below the area, in upper case.
  std::string WorkDos() const { return Upper(area_.dos() + "WORK\\"); }
};

// Through a recording command processor that fails every call: both calls of every kind,
// byte for byte, in the archive's directory.
TEST_F(LongNameTails, EveryKindThroughARecordingCommandProcessor) {
  const std::vector<Archive> archives = MakeArchives();
  std::string exits = "1";  // every call fails, so that the module call follows
  for (std::size_t i = 1; i < 2 * archives.size(); ++i) exits += ",1";
  TempDir record;
  const fs::path file = record.path() / "calls";
  const RunResult r = testing_support::RunQuarvo(
      {"/LFN", "/EXT", "/TMP:work", "*.*"}, area_.path(), "",
      {"COMSPEC=" + kRecorder, "RECORD_FILE=" + file.string(), "RECORD_EXITS=" + exits});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::multiset<std::string> expected, got;
  for (const Archive& a : archives) {
    const std::string name = '"' + a.dos + '"';
    if (a.zipOrder) {
      expected.insert(a.prefix + name + " file_id.diz desc.sdi " + WorkDos());
      expected.insert(a.modulePrefix + name + " " + kMasks + " " + WorkDos());
    } else {
      expected.insert(a.prefix + name + " " + WorkDos() + " file_id.diz desc.sdi");
      expected.insert(a.modulePrefix + name + " " + WorkDos() + " " + kMasks);
    }
  }
  for (const Call& call : Recorded(file)) {
    got.insert(call.tail);
    EXPECT_EQ(fs::path(call.cwd), area_.path());
  }
  EXPECT_EQ(got, expected);
}

// Through our own command processor and stand-ins: the five kinds read here install
// their descriptions under the quoted long names; the two that nothing reads give none.
TEST_F(LongNameTails, EveryKindThroughOurOwnCommandProcessor) {
  const std::vector<Archive> archives = MakeArchives();
  const RunResult r = Run({"/LFN", "/EXT", "/TMP:work", "*.*"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> entries;  // in the search's order: byte order
  for (const Archive& a : archives) {
    SCOPED_TRACE(a.host);
    // The transcript shows a code page name as the UTF-8 it came from.
    if (a.description.empty()) {
      EXPECT_EQ(LineOf(r.out, a.host), kNoMaterial) << r.out;
    } else {
      EXPECT_EQ(LineOf(r.out, a.host), kInstalled) << r.out;
      entries[a.host] = '"' + a.dos + "\" " + a.description + "   \r\n";
    }
  }
  std::string expected;
  for (const auto& [name, entry] : entries) expected += entry;
  EXPECT_EQ(List(), expected);
  EXPECT_FALSE(fs::exists(At("work")));
  EXPECT_FALSE(fs::exists(At("WORK")));
}

// A name so long that the cut would break it: no call, and the archive is reported as
// one no unpacker could take; a long name without a space goes unquoted.
TEST_F(LongNameTails, ANameTheCutWouldBreakIsNotRun) {
  const std::string tooLong = "A long archive name that runs on and on " + std::string(50, 'x') + ".zip";
  PutArchive(Format::kZip, tooLong, {{"FILE_ID.DIZ", Crlf({"never read"})}, Payload(6)});
  PutArchive(Format::kZip, "explzh_723-h0_lh5.zip", {{"FILE_ID.DIZ", Crlf({"read"})}, Payload(7)});
  TempDir record;
  const fs::path file = record.path() / "calls";
  const RunResult r = testing_support::RunQuarvo({"/LFN", "/TMP:work", "*.zip"}, area_.path(), "",
                                                 {"COMSPEC=" + kRecorder, "RECORD_FILE=" + file.string()});
  EXPECT_EQ(r.exitCode, 75);
  // As for an unpacker that cannot be started; the recorder's exit 0 alone is no material.
  EXPECT_EQ(LineOf(r.out, tooLong), "Could not execute unpacker..." + kNoMaterial) << r.out;
  EXPECT_EQ(LineOf(r.out, "explzh_723-h0_lh5.zip"), kNoMaterial) << r.out;
  const std::vector<Call> calls = Recorded(file);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tail, "/c pkunzip -d -o explzh_723-h0_lh5.zip file_id.diz desc.sdi " + WorkDos());
}

}  // namespace
}  // namespace pipeline_test
