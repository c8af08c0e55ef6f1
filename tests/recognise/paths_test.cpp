// The path and text routines: pure splits as tables, and the three questions put to
// the DOS layer on a real temporary tree.
#include "recognise/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Dir keeps its closing separator and ext its dot, so where nothing was cut the three expected
// fields joined give the path back: "C:" + "X" + ".ZIP" is "C:X.ZIP".
struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

TEST(SplitPath, SplitsAtLastSeparatorAndFirstDot) {
  const SplitCase cases[] = {
      {"C:\\BBS\\FILES\\ARCH.ZIP", "C:\\BBS\\FILES\\", "ARCH", ".ZIP"},
      {"A.B.C", "", "A", ".B.C"},                     // extension from the first dot
      {"C:\\DIR.EXT\\FILE", "C:\\DIR.EXT\\", "FILE", ""},  // dots of the directory don't count
      {"C:X.ZIP", "C:", "X", ".ZIP"},
      {"README.", "", "README", "."},
      {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},  // name cut to 8, extension to 4
      {"\\", "\\", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    const PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.dir, c.dir) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
}

TEST(SplitPath, DirectoryPartIsCutTo67Characters) {
  // The directory is 3 + 70 + 1 = 74 characters long, so the cut at 67 keeps "C:\" and 64 of the
  // D's and loses the closing backslash. The name must still be X: the separator is looked for in
  // the whole path, not in the cut directory.
  const std::string dir = "C:\\" + std::string(70, 'D') + "\\";
  const PathParts p = SplitPath(dir + "X.ZIP");
  EXPECT_EQ(p.dir.str(), dir.substr(0, 67));
  EXPECT_EQ(p.name, "X");
}

// Unlike SplitCase, these fields come without punctuation: the drive has no colon, the directory
// no closing backslash unless it is the root, and the extension no dot, except that a bare
// trailing dot stays ".". "X.TEXT" gives "TEX" because the cut to four characters counts the dot.
struct PartCase {
  const char* path;
  const char* drive;
  const char* dirPart;
  const char* namePart;
  const char* extPart;
};

TEST(PathParts, DriveDirNameAndExtension) {
  const PartCase cases[] = {
      {"C:\\BBS\\FILES\\X.ZIP", "C", "\\BBS\\FILES", "X", "ZIP"},
      {"c:\\x", "C", "\\", "x", ""},
      {"C:\\X.ZIP", "C", "\\", "X", "ZIP"},
      {"C:X.ZIP", "C", "", "X", "ZIP"},
      {"X.ZIP", "", "", "X", "ZIP"},
      {"FILES\\X.ZIP", "", "FILES", "X", "ZIP"},
      {"\\", "", "\\", "", ""},
      {"C:\\", "C", "\\", "", ""},
      {"ab:c\\d", "", "ab:c", "d", ""},  // first colon is not the second character
      {"README.", "", "", "README", "."},
      {"README", "", "", "README", ""},
      {"A.B.C", "", "", "A", "B.C"},
      {"X.TEXT", "", "", "X", "TEX"},
      {"C:\\DIR.EXT\\FILE", "C", "\\DIR.EXT", "FILE", ""},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DriveLetter(c.path), c.drive) << c.path;
    EXPECT_EQ(DirPart(c.path), c.dirPart) << c.path;
    EXPECT_EQ(NamePart(c.path), c.namePart) << c.path;
    EXPECT_EQ(ExtPart(c.path), c.extPart) << c.path;
  }
}

TEST(DriveLetter, UsesTheWiderUpperCasing) {
  // 0x84 becomes 0x8E here, while UpperCase leaves 0x84 as it is, so the two casings can't be
  // swapped for each other.
  EXPECT_EQ(DriveLetter("\x84:\\X"), "\x8E");
}

// The characters [ @ { and ` sit directly beside the letter ranges, so a range that is off by one
// shows up here. The literals are split after each \x escape because a following A or a would be
// read as another hex digit.
TEST(CaseFolding, AsciiOnlyAndLengthKept) {
  EXPECT_EQ(LowerCase("DEMO.ZIP"), "demo.zip");
  EXPECT_EQ(LowerCase("\x8E" "AZ[@"), "\x8E" "az[@");  // the capital a umlaut stays
  EXPECT_EQ(UpperCase("demo.zip"), "DEMO.ZIP");
  EXPECT_EQ(UpperCase("\x84" "az{`"), "\x84" "AZ{`");
  EXPECT_EQ(LowerCase(""), "");
  EXPECT_EQ(UpperCase(""), "");
}

TEST(UpCaseChar, LettersAndTheEightCodePageCapitals) {
  const std::pair<int, int> pairs[] = {{0x84, 0x8E}, {0x81, 0x9A}, {0x94, 0x99}, {0x86, 0x8F},
                                       {0x91, 0x92}, {0x82, 0x90}, {0xA4, 0xA5}, {0x87, 0x80}};
  // Going through all 256 values also proves what must stay: a capital such as 0x8E, and each code
  // page letter outside the table, comes back unchanged.
  for (int ch = 0; ch < 256; ++ch) {
    int expected = ch;
    if (ch >= 'a' && ch <= 'z') expected = ch - 'a' + 'A';
    for (const auto& [small, capital] : pairs) {
      if (ch == small) expected = capital;
    }
    EXPECT_EQ(UpCaseChar(static_cast<std::uint8_t>(ch)), expected) << ch;
  }
}

// With capitalise set, the first character and each one after a replaced character are raised: in
// "john.smith" the j, then the s after the dot. Without it only the replacement happens, so
// "a.b.c" keeps its small a.
TEST(ReplaceChar, ReplacesAndCapitalisesFollowers) {
  struct Case {
    const char* text;
    char find, replacement;
    bool capitalise;
    const char* expected;
  };
  const Case cases[] = {
      {"john.smith", '.', ' ', true, "John Smith"},
      {"Abc.", '.', ' ', true, "Abc "},           // ends with the find character
      {"..x", '.', ' ', true, "  X"},             // the follower is tested in its turn
      {"x.\x84", '.', ' ', true, "X \x8E"},       // a umlaut follower gets its capital
      {"a.b.c", '.', '_', false, "a_b_c"},
      {"abc", '.', ' ', true, "Abc"},             // the first character is always raised
      {"", '.', ' ', true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceChar(c.text, c.find, c.replacement, c.capitalise), c.expected) << c.text;
  }
}

// The DOS name of a host path below the temporary directory.
std::string Dos(const TempDir& tmp, const std::string& rel) { return tmp.dos() + rel; }

TEST(FileExists, OpensForReadingOnly) {
  TempDir tmp;
  WriteFile(tmp.path() / "plain.txt", "x");
  WriteFile(tmp.path() / "locked.txt", "x");
  chmod((tmp.path() / "locked.txt").c_str(), 0444);
  std::filesystem::create_directory(tmp.path() / "sub");

  EXPECT_TRUE(FileExists(Dos(tmp, "plain.txt")));
  // The host file is named in lower case, so this passes only if the lookup ignores case.
  EXPECT_TRUE(FileExists(Dos(tmp, "PLAIN.TXT")));
  EXPECT_TRUE(FileExists(Dos(tmp, "locked.txt")));  // read-only attribute
  EXPECT_FALSE(FileExists(Dos(tmp, "sub")));         // a directory
  EXPECT_FALSE(FileExists(Dos(tmp, "missing.txt")));
  EXPECT_FALSE(FileExists(Dos(tmp, "*.txt")));       // a wildcard name
  EXPECT_FALSE(FileExists(""));
}

TEST(IsDirectory, WithAndWithoutTrailingBackslash) {
  TempDir tmp;
  std::filesystem::create_directory(tmp.path() / "Sub");
  WriteFile(tmp.path() / "file.txt", "x");

  EXPECT_TRUE(IsDirectory(Dos(tmp, "Sub\\")));
  EXPECT_TRUE(IsDirectory(Dos(tmp, "SUB")));
  EXPECT_TRUE(IsDirectory(tmp.dos()));
  EXPECT_TRUE(IsDirectory("C:\\"));
  EXPECT_FALSE(IsDirectory(Dos(tmp, "file.txt")));
  EXPECT_FALSE(IsDirectory(Dos(tmp, "missing\\")));
  EXPECT_FALSE(IsDirectory("D:\\"));
}

TEST(IsDirectory, LooksOnlyAtTheFirst67Characters) {
  TempDir tmp;
  const std::string base = tmp.dos();
  // Keeps the subtraction below from wrapping round, and leaves at least 8 characters for the
  // directory name.
  ASSERT_LT(base.size(), 60u);
  // Pads the name so that the whole DOS path is exactly 67 characters: a base of 20 gets a name of
  // 47.
  const std::string name(67 - base.size(), 'd');
  std::filesystem::create_directory(tmp.path() / name);
  const std::string exact = base + name;
  ASSERT_EQ(exact.size(), 67u);
  EXPECT_TRUE(IsDirectory(exact + "XYZ"));  // 70 characters, the tail unseen
  // Here the X is character 67 and still counts, so the path names a directory that doesn't exist.
  // With the line above, this fixes the limit at exactly 67.
  EXPECT_FALSE(IsDirectory(exact.substr(0, 66) + "XYZ"));
}

TEST(CanonicalPath, FullyQualifiedUpperCaseTrailingBackslashKept) {
  TempDir tmp;
  std::filesystem::path cwd = std::filesystem::current_path();
  // Relative names are resolved against the process's current directory, so the test has to move
  // into the temporary one to know the expected prefix.
  std::filesystem::current_path(tmp.path());
  std::string upper = tmp.dos();
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));

  EXPECT_EQ(CanonicalPath("$$$\\").str(), upper + "$$$\\");
  // Neither a nor b is created here, so the ".." is resolved in the text of the path alone.
  EXPECT_EQ(CanonicalPath("a\\..\\b").str(), upper + "B");
  EXPECT_EQ(CanonicalPath("\\"), "C:\\");
  EXPECT_EQ(CanonicalPath("c:\\x\\.\\y\\"), "C:\\X\\Y\\");
  EXPECT_EQ(CanonicalPath("D:\\TEMP\\"), "");  // an invalid drive
  // The current directory belongs to the whole process; left changed, it would carry over into
  // later tests. The EXPECT checks above don't leave the function when they fail, so this line is
  // still reached.
  std::filesystem::current_path(cwd);
}

}  // namespace
