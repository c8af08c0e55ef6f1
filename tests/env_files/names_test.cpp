// Pure DOS path rules: canonical names, path resolution, time stamps, the command
// tail.
#include <gtest/gtest.h>

#include <vector>

#include "env/dos_environment.h"
#include "env/dos_path.h"
#include "env/dos_paths.h"
#include "env/dos_time.h"

namespace {

struct CanonicalCase {
  const char* path;
  const char* cwd;
  const char* result;  // empty: refused
  DosError error;
};

TEST(Canonical, FullyQualifiedUpperCaseDotsResolved) {
  const CanonicalCase cases[] = {
      {"\\", "/srv", "C:\\", DosError::kNone},
      {"C:\\", "/srv", "C:\\", DosError::kNone},
      {"c:", "/srv/Bbs", "C:\\SRV\\BBS", DosError::kNone},
      {"files\\x.zip", "/srv/bbs", "C:\\SRV\\BBS\\FILES\\X.ZIP", DosError::kNone},
      {"C:files\\", "/srv/bbs", "C:\\SRV\\BBS\\FILES\\", DosError::kNone},
      {"..\\$$$\\", "/srv/bbs", "C:\\SRV\\$$$\\", DosError::kNone},
      {"\\a\\.\\b\\..\\c", "/srv", "C:\\A\\C", DosError::kNone},
      {"\\..\\..\\x", "/srv", "C:\\X", DosError::kNone},  // ".." stops at the root
      {"/srv/bbs/", "/", "C:\\SRV\\BBS\\", DosError::kNone},
      {"\\files.", "/", "C:\\FILES", DosError::kNone},  // FILES. names FILES
      {"\\dir\\.", "/", "C:\\DIR", DosError::kNone},
      {"\\a\\\\b", "/", "C:\\A\\B", DosError::kNone},
      {"\\Long Host Name\\x", "/", "C:\\LONG HOST NAME\\X", DosError::kNone},
      {"\\caf\xC3\xA9", "/", "C:\\CAF\xC3\xA9", DosError::kNone},  // A-Z only
      {"D:\\x", "/", "", DosError::kInvalidDrive},
      {"a:", "/", "", DosError::kInvalidDrive},
      {"", "/", "", DosError::kPathNotFound},
  };
  for (const auto& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(dos::path::Canonical(c.path, c.cwd, out), c.error) << c.path;
    EXPECT_EQ(out, c.result) << c.path;
  }
}

TEST(Canonical, ANameEndsAtItsZeroByteAsDosReadsIt) {
  std::string out;
  EXPECT_EQ(dos::path::Canonical(std::string_view("\\a\0\\b", 5), "/", out), DosError::kNone);
  EXPECT_EQ(out, "C:\\A");
}

TEST(Canonical, ANameThatWouldNotFitIsRefusedNotCut) {
  const std::string deep = "/" + std::string(200, 'a') + "/" + std::string(60, 'b');
  std::string out;
  EXPECT_EQ(dos::path::Canonical("x", deep, out), DosError::kPathNotFound);
  EXPECT_EQ(out, "");
}

TEST(CanonicalName, UsesTheHostCurrentDirectory) {
  DosError e = DosError::kNone;
  EXPECT_EQ(dos::CanonicalName("\\tmp\\x\\", e), "C:\\TMP\\X\\");
  EXPECT_EQ(e, DosError::kNone);
  EXPECT_EQ(dos::CanonicalName("E:\\tmp", e), "");
  EXPECT_EQ(e, DosError::kInvalidDrive);
}

TEST(Resolve, KeepsTheHostSpellingOfTheCurrentDirectory) {
  dos::path::ResolvedPath r;
  ASSERT_EQ(dos::path::Resolve("..\\New\\.\\x", "/Srv/Bbs", r), DosError::kNone);
  EXPECT_EQ(r.parts, (std::vector<std::string>{"Srv", "New", "x"}));
  EXPECT_EQ(r.hostSpelled, 1u);
  EXPECT_FALSE(r.trailingSeparator);
  ASSERT_EQ(dos::path::Resolve("C:", "/Srv", r), DosError::kNone);
  EXPECT_TRUE(r.driveOnly);
}

TEST(PackTime, RoundTripsAndLaysOutTheBits) {
  const dos::DateTime dt{1994, 7, 23, 13, 45, 58};
  const std::uint32_t packed = dos::PackTime(dt);
  EXPECT_EQ(packed >> 16, (14u << 9) | (7u << 5) | 23u);
  EXPECT_EQ(packed & 0xFFFF, (13u << 11) | (45u << 5) | 29u);
  const dos::DateTime back = dos::UnpackTime(packed);
  EXPECT_EQ(back.year, 1994);
  EXPECT_EQ(back.month, 7);
  EXPECT_EQ(back.day, 23);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 45);
  EXPECT_EQ(back.second, 58);
  // Odd seconds lose their last bit, as DOS stores two-second steps.
  EXPECT_EQ(dos::UnpackTime(dos::PackTime({2000, 1, 1, 0, 0, 7})).second, 6);
  // Out-of-range years are held at the ends of what the stamp can say.
  EXPECT_EQ(dos::UnpackTime(dos::PackTime({1970, 1, 1, 0, 0, 0})).year, 1980);
  EXPECT_EQ(dos::UnpackTime(dos::PackTime({2200, 1, 1, 0, 0, 0})).year, 2107);
  EXPECT_EQ(dos::UnpackTime(0).year, 1980);
}

TEST(CommandLine, WordsAreRunsOfBytesAboveSpaceWithoutQuoting) {
  char a0[] = "quarvo", a1[] = "/O:Y", a2[] = "\"my dir\\*.zip\"", a3[] = "\t/S\x01x", a4[] = "";
  char* argv[] = {a0, a1, a2, a3, a4};
  dos::SetCommandLine(5, argv);
  EXPECT_EQ(dos::ParamCount(), 5);
  EXPECT_EQ(dos::ParamStr(1), "/O:Y");
  EXPECT_EQ(dos::ParamStr(2), "\"my");
  EXPECT_EQ(dos::ParamStr(3), "dir\\*.zip\"");
  EXPECT_EQ(dos::ParamStr(4), "/S");
  EXPECT_EQ(dos::ParamStr(5), "x");
  EXPECT_EQ(dos::ParamStr(0), "");
  EXPECT_EQ(dos::ParamStr(6), "");
  dos::SetCommandLine(1, argv);
  EXPECT_EQ(dos::ParamCount(), 0);
}

}  // namespace
