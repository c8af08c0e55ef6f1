// The DOS name rules, pure: folding, 8.3 names, both kinds of wildcard, the folded
// lookup over a listing, the errno table and the PATH search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "dosnames/fold.h"
#include "dosnames/host_errors.h"
#include "dosnames/lookup.h"
#include "dosnames/path_search.h"
#include "dosnames/short_name.h"
#include "dosnames/wildcard.h"

namespace {

TEST(Folding, OnlyAToZ) {
  EXPECT_EQ(dosnames::UpperAscii("readme.txt"), "README.TXT");
  EXPECT_EQ(dosnames::LowerAscii("Mixed@[Z]"), "mixed@[z]");
  // Code page letters and the bytes beside A-Z and a-z keep their case.
  EXPECT_EQ(dosnames::UpperAscii("\x84rger`{"), "\x84RGER`{");
  EXPECT_EQ(dosnames::LowerAscii("\x8E@["), "\x8E@[");
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool match;
};

TEST(WildcardMatch, DosRulesOnTheEightThreeSplit) {
  const MatchCase cases[] = {
      {"*.*", "README", true},
      {"*.*", "DEMO.ZIP", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      // "*" without a dot is "????????.   ": names without an extension only.
      {"*", "README", true},
      {"*", "DEMO.ZIP", false},
      {"*.", "README", true},
      {"*.", "DEMO.ZIP", false},
      {"readme.", "README", true},
      {"readme.", "README.TXT", false},
      {"README", "readme", true},  // case does not count
      {"*.zip", "demo.ZIP", true},
      {"*.zip", "DEMO.ZI", false},
      {"*.ZIP", "DEMO.ZIPX", true},  // names are cut to 8.3 before comparing
      // "?" matches one character, or none at the end of a part.
      {"FILE?.TXT", "FILE1.TXT", true},
      {"FILE?.TXT", "FILE.TXT", true},
      {"FILE?.TXT", "FILE12.TXT", false},
      {"F?LE.TXT", "FLE.TXT", false},
      {"*.?", "A.B", true},
      {"*.?", "A", true},
      {"*.?", "A.BC", false},
      {"????????.???", "ANYNAME.EXT", true},
      // Characters after "*" in a part are ignored, as DOS ignores them.
      {"*A.TXT", "B.TXT", true},
      {"D*.*", "DEMO.ZIP", true},
      {"D*.*", "ZDEMO.ZIP", false},
      {"descript.ion", "DESCRIPT.ION", true},
      {"descript.ion", "DESCRIPT.BAK", false},
      {"VERYLONGNAME.TXT", "VERYLONG.TXT", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dosnames::WildcardMatch(c.pattern, c.name), c.match)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

TEST(IsShortName, OnlyValidEightThreeNamesAreListed) {
  const std::pair<const char*, bool> cases[] = {
      {"README", true},         {"readme.txt", true},     {"A.B", true},
      {"12345678.123", true},   {"$$$", true},            {"FILE_ID.DIZ", true},
      {"a-b!#%&'(){}~^@`.x", false},  // name part too long
      {"!#%&'(){.}~^", true},   {"123456789", false},     {"NAME.1234", false},
      {"README.", false},       {".profile", false},      {".", false},
      {"..", false},            {"", false},              {"A.B.C", false},
      {"with space", false},    {"a+b", false},           {"a,b", false},
      {"a[1]", false},          {"a;b", false},           {"a=b", false},
      {"\x80\xFE.\xE9", true},  // code page bytes
      // 0xFF ends a name in the description list.
      {"\x80\xFF.\xE9", false},  {"\xFF", false},         {"a.\xFF", false},
      {"tab\tx", false},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(dosnames::IsShortName(name), valid) << "name [" << name << "]";
  }
}

TEST(ShortNames, AsDosUnpackersWroteThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"FILE_ID.DIZ", "FILE_ID.DIZ"},
      {"file_id.diz", "FILE_ID.DIZ"},
      {"Desc.Sdi", "DESC.SDI"},
      {"README", "README"},
      {"A Long Song Title.mod", "A_LONG_S.MOD"},
      {"song.title.mod", "SONG_TIT.MOD"},
      {"tune.mod2", "TUNE.MOD"},
      {"x+y=z.xm", "X_Y_Z.XM"},
      {".hidden", "_HIDDEN"},
      {".mod", "_MOD"},
      {"trailing.", "TRAILING"},
      {"...", "___"},
      {"a\x01" "b.txt", "A_B.TXT"},
      {"\x84rger.mod", "\x84RGER.MOD"},  // bytes above 0x7F are DOS letters
      {"\xFFsong.mod", "_SONG.MOD"},      // but for 0xFF, which the list cannot hold
      {".", ""},
      {"..", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dosnames::ShortNameOf(in), out) << in;
}

TEST(MemberPatterns, MatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"file_id.diz", "FILE_ID.DIZ", true}, {"file_id.diz", "File_Id.Diz", true},
      {"file_id.diz", "file_id.diz.bak", false}, {"*.mod", "SONG.MOD", true},
      {"*.mod", "song.mod2", false}, {"*.xm", "a.b.XM", true}, {"*.669", "x.669", true},
      {"*.f", "SONG.FAR", false}, {"a?c", "ABC", true}, {"a?c", "AC", false},
      {"*", "", true}, {"*.*", "noext", false}, {"**x", "abx", true},
  };
  for (const Case& c : cases) EXPECT_EQ(dosnames::MaskMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(MemberPatterns, ManyStarsStayFast) {
  const std::string name(5000, 'a');
  EXPECT_FALSE(dosnames::MaskMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
}


// The exact spelling wins; else the first folded match in byte order; "NAME." is NAME;
// a name held in no form keeps its spelling (without trailing dots).
TEST(FoldedLookup, ExactThenFirstFoldedInByteOrder) {
  const dosnames::ListedDirectory dir({"ab", "Ab", "README", "readme.txt", "Files", "x.", "zz"});
  const std::pair<const char*, const char*> cases[] = {
      {"AB", "Ab"},  // "Ab" before "ab" in byte order
      {"ab", "ab"},
      {"Ab", "Ab"},
      {"aB", "Ab"},
      {"readme", "README"},
      {"README.TXT", "readme.txt"},
      {"readme.", "README"},
      {"FILES..", "Files"},
      {"x.", "x."},  // held as spelt, dots and all
      {"X.", "x."},
      {"new.txt", "new.txt"},
      {"New.", "New"},
      {"...", "..."},
  };
  for (const auto& [name, host] : cases) {
    EXPECT_EQ(dosnames::LookUpComponent(name, dir), host) << name;
  }
}

TEST(FoldedLookup, OneAnswerPerFolding) {
  dosnames::FoldedNames names;
  for (const char* n : {"b.TXT", "B.txt", "B.TXT", "a"}) names.Add(n);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names.FirstFolded("b.txt"), "B.TXT");
  EXPECT_EQ(names.FirstFolded("C"), std::nullopt);
  std::vector<std::string> firsts = names.Firsts();
  std::sort(firsts.begin(), firsts.end());
  EXPECT_EQ(firsts, (std::vector<std::string>{"B.TXT", "a"}));
}

// Rows where a file call and a program start read the same errno differently, and
// the defaults of each kind of call.
TEST(HostErrors, OneTableForFileCallsAndStarts) {
  using dosnames::HostCall;
  struct Case {
    int err;
    HostCall call;
    DosError dos;
  };
  const Case cases[] = {
      {0, HostCall::kMeta, DosError::kNone},
      {ENOENT, HostCall::kMeta, DosError::kFileNotFound},
      {ENOENT, HostCall::kStart, DosError::kFileNotFound},
      {ENOTDIR, HostCall::kMeta, DosError::kPathNotFound},
      {ELOOP, HostCall::kRead, DosError::kPathNotFound},
      {EACCES, HostCall::kMeta, DosError::kAccessDenied},
      {EACCES, HostCall::kStart, DosError::kAccessDenied},
      {EPERM, HostCall::kWrite, DosError::kAccessDenied},
      {EISDIR, HostCall::kMeta, DosError::kAccessDenied},
      {ETXTBSY, HostCall::kWrite, DosError::kAccessDenied},
      {ETXTBSY, HostCall::kStart, DosError::kBadFormat},
      {EROFS, HostCall::kMeta, DosError::kWriteProtect},
      {EMFILE, HostCall::kMeta, DosError::kTooManyOpenFiles},
      {ENFILE, HostCall::kMeta, DosError::kTooManyOpenFiles},
      {EMFILE, HostCall::kStart, DosError::kTooManyOpenFiles},
      {EAGAIN, HostCall::kStart, DosError::kNotEnoughMemory},
      {EAGAIN, HostCall::kRead, DosError::kDiskReadError},
      {EBADF, HostCall::kRead, DosError::kInvalidHandle},
      {ENOSPC, HostCall::kMeta, DosError::kDiskWriteError},
      {EDQUOT, HostCall::kWrite, DosError::kDiskWriteError},
      {EXDEV, HostCall::kMeta, DosError::kNotSameDevice},
      {EXDEV, HostCall::kStart, DosError::kBadFormat},
      {EIO, HostCall::kRead, DosError::kDiskReadError},
      {EIO, HostCall::kWrite, DosError::kDiskWriteError},
      {EIO, HostCall::kMeta, DosError::kAccessDenied},
      {ENOEXEC, HostCall::kStart, DosError::kBadFormat},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosnames::FromErrno(c.err, c.call), c.dos)
        << "errno " << c.err << " call " << static_cast<int>(c.call);
  }
}

// Directories in order, spellings in order within each; relative and empty entries
// are never searched.
TEST(PathSearch, AbsoluteDirectoriesInOrderSpellingsWithinEach) {
  const std::set<std::string> programs = {"/bin/tool", "/usr/bin/TOOL", "./tool", "tool",
                                          "/opt/x/Tool"};
  const auto isProgram = [&](const std::string& p) { return programs.contains(p); };
  struct Case {
    const char* path;
    std::vector<std::string> spellings;
    const char* found;  // empty: none
  };
  const Case cases[] = {
      {"/usr/bin:/bin", {"tool", "TOOL"}, "/usr/bin/TOOL"},
      {"/usr/bin:/bin", {"tool"}, "/bin/tool"},
      {".:/usr/bin", {"tool"}, ""},
      {":bin:/opt/x", {"tool", "Tool"}, "/opt/x/Tool"},
      {"", {"tool"}, ""},
  };
  for (const Case& c : cases) {
    const auto got = dosnames::SearchPath(c.path, c.spellings, isProgram);
    EXPECT_EQ(got.value_or(""), c.found) << c.path;
  }
}

}  // namespace
