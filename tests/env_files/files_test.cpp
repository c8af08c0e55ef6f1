// DOS file handles and whole-file services on a real host tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "env/dos_environment.h"
#include "env/dos_files.h"
#include "env/exec.h"
#include "env/posix/host_fs.h"
#include "tree.h"

namespace {

using env_files_test::ReadFile;
using env_files_test::Tree;
using env_files_test::WriteFile;

TEST(FileOpen, RefusalsGiveTheDosCode) {
  Tree t;
  const std::string d = t.dos() + "FILES\\";
  struct Case {
    std::string path;
    dos::OpenMode mode;
    DosError error;
  };
  const Case cases[] = {
      {d + "none.txt", dos::OpenMode::kReadOnly, DosError::kFileNotFound},
      {d + "none.txt", dos::OpenMode::kAppend, DosError::kFileNotFound},
      {d + "nodir\\x.txt", dos::OpenMode::kReadOnly, DosError::kPathNotFound},
      {d + "nodir\\x.txt", dos::OpenMode::kCreate, DosError::kPathNotFound},
      {d + "small.txt\\x", dos::OpenMode::kReadOnly, DosError::kPathNotFound},
      {d + "SUB", dos::OpenMode::kReadOnly, DosError::kAccessDenied},
      {d + "SUB", dos::OpenMode::kCreate, DosError::kAccessDenied},
      {d + "*.txt", dos::OpenMode::kReadOnly, DosError::kFileNotFound},
      {d + "small.tx?", dos::OpenMode::kCreate, DosError::kFileNotFound},
      // Read-only refuses writing even to a user the host lets through.
      {d + "readonly.txt", dos::OpenMode::kCreate, DosError::kAccessDenied},
      {d + "readonly.txt", dos::OpenMode::kAppend, DosError::kAccessDenied},
      {"D:\\x.txt", dos::OpenMode::kReadOnly, DosError::kInvalidDrive},
      {"", dos::OpenMode::kReadOnly, DosError::kFileNotFound},
  };
  for (const auto& c : cases) {
    dos::File f;
    EXPECT_EQ(f.Open(ShortText(c.path), c.mode), c.error) << c.path;
    EXPECT_FALSE(f.IsOpen()) << c.path;
    EXPECT_EQ(f.LastError(), c.error) << c.path;
  }
  EXPECT_EQ(ReadFile(t.files() / "readonly.txt"), "ro");
  EXPECT_FALSE(std::filesystem::exists(t.files() / "small.tx?"));
}

TEST(FileOpen, AFifoIsRefusedWithoutHanging) {
  Tree t;
  ASSERT_EQ(::mkfifo((t.files() / "pipe").c_str(), 0644), 0);
  dos::File f;
  EXPECT_EQ(f.Open(ShortText(t.dos() + "files\\pipe"), dos::OpenMode::kReadOnly),
            DosError::kAccessDenied);
}

TEST(FileOpen, ReadOnlyOpensAReadOnlyFile) {
  Tree t;
  dos::File f;
  ASSERT_EQ(f.Open(ShortText(t.dos() + "files\\READONLY.TXT"), dos::OpenMode::kReadOnly),
            DosError::kNone);
  std::uint8_t b = 0;
  EXPECT_TRUE(f.ReadByte(b));
  EXPECT_EQ(b, 'r');
  EXPECT_EQ(f.WriteByte('x'), DosError::kAccessDenied);
}

TEST(FileCreate, NewNamesKeepTheProgramsSpellingAndOldOnesAreTruncated) {
  Tree t;
  dos::File f;
  ASSERT_EQ(f.Open(ShortText(t.dos() + "FILES\\descript.ion"), dos::OpenMode::kCreate), DosError::kNone);
  ASSERT_EQ(f.Write("abc"), DosError::kNone);
  ASSERT_EQ(f.Close(), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "descript.ion"), "abc");
  struct stat st;
  ASSERT_EQ(::stat((t.files() / "descript.ion").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0644u, 0u);

  ASSERT_EQ(f.Open(ShortText(t.dos() + "FILES\\DESCRIPT.ION"), dos::OpenMode::kCreate), DosError::kNone);
  ASSERT_EQ(f.Close(), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "descript.ion"), "");
  EXPECT_FALSE(std::filesystem::exists(t.files() / "DESCRIPT.ION"));
}

TEST(FileAppend, CutsAtTheFirstEndMarkWithinTheLast128Bytes) {
  Tree t;
  const std::string b200(200, 'b');
  const std::pair<std::string, std::string> cases[] = {
      {"", "X"},
      {"abc", "abcX"},
      {"abc\x1A", "abcX"},
      {"abc\x1A\x1A\r\n", "abcX"},  // the first mark of the tail
      {"a\x1A" + b200, "a\x1A" + b200 + "X"},  // too far back: kept
      {b200 + "\x1A" + "tail", b200 + "X"},
      {std::string(72, 'c') + "\x1A" + std::string(127, 'd'), std::string(72, 'c') + "X"},
      {std::string(71, 'c') + "\x1A" + std::string(128, 'd'),
       std::string(71, 'c') + "\x1A" + std::string(128, 'd') + "X"},
  };
  for (const auto& [before, after] : cases) {
    WriteFile(t.files() / "list.txt", before);
    dos::File f;
    ASSERT_EQ(f.Open(ShortText(t.dos() + "files\\LIST.TXT"), dos::OpenMode::kAppend), DosError::kNone);
    ASSERT_EQ(f.WriteByte('X'), DosError::kNone);
    ASSERT_EQ(f.Close(), DosError::kNone);
    EXPECT_EQ(ReadFile(t.files() / "list.txt"), after) << before.size();
  }
}

TEST(FileRead, BytesComeAsTheyAreAndBlocksCountWhatMoved) {
  Tree t;
  std::string big;
  for (int i = 0; i < 100000; ++i) big.push_back(static_cast<char>(i * 7));
  WriteFile(t.files() / "big.bin", big);
  WriteFile(t.files() / "text.txt", std::string("a\r\n\x1A" "b", 5));

  dos::File f;
  ASSERT_EQ(f.Open(ShortText(t.dos() + "files\\text.txt"), dos::OpenMode::kReadOnly), DosError::kNone);
  std::string seen;
  std::uint8_t b;
  while (f.ReadByte(b)) seen.push_back(static_cast<char>(b));
  EXPECT_EQ(seen, std::string("a\r\n\x1A" "b", 5));  // no byte is special
  EXPECT_TRUE(f.AtEnd());
  EXPECT_EQ(f.LastError(), DosError::kNone);

  ASSERT_EQ(f.Open(ShortText(t.dos() + "files\\big.bin"), dos::OpenMode::kReadOnly), DosError::kNone);
  std::uint32_t size = 0;
  ASSERT_EQ(f.Size(size), DosError::kNone);
  EXPECT_EQ(size, 100000u);
  std::string got(3, '\0');
  std::size_t done = 0;
  ASSERT_EQ(f.Read(got.data(), 3, done), DosError::kNone);  // small, through the buffer
  EXPECT_EQ(done, 3u);
  std::string rest(120000, '\0');
  ASSERT_EQ(f.Read(rest.data(), rest.size(), done), DosError::kNone);  // big, past the end
  EXPECT_EQ(done, 100000u - 3);
  rest.resize(done);
  EXPECT_EQ(got + rest, big);
  EXPECT_TRUE(f.AtEnd());

  ASSERT_EQ(f.Seek(99990), DosError::kNone);
  ASSERT_EQ(f.Read(got.data(), 3, done), DosError::kNone);
  EXPECT_EQ(got, big.substr(99990, 3));
  EXPECT_FALSE(f.AtEnd());
  ASSERT_EQ(f.Close(), DosError::kNone);
}

TEST(FileWrite, MixedWritesSeeksAndReadsBackOnOneHandle) {
  Tree t;
  dos::File f;
  ASSERT_EQ(f.Open(ShortText(t.dos() + "files\\out.bin"), dos::OpenMode::kCreate), DosError::kNone);
  std::string expect;
  const std::string block(70000, 'z');
  ASSERT_EQ(f.Write("head"), DosError::kNone);
  expect += "head";
  std::size_t done = 0;
  ASSERT_EQ(f.Write(block.data(), block.size(), done), DosError::kNone);
  EXPECT_EQ(done, block.size());
  expect += block;
  for (int i = 0; i < 40000; ++i) {
    ASSERT_EQ(f.WriteByte(static_cast<std::uint8_t>('0' + i % 10)), DosError::kNone);
    expect.push_back(static_cast<char>('0' + i % 10));
  }
  std::uint32_t size = 0;
  ASSERT_EQ(f.Size(size), DosError::kNone);  // counts what is still buffered
  EXPECT_EQ(size, expect.size());

  // Back to the start: read, then overwrite in the middle of what was read ahead.
  ASSERT_EQ(f.Seek(0), DosError::kNone);
  std::string four(4, '\0');
  ASSERT_EQ(f.Read(four.data(), 4, done), DosError::kNone);
  EXPECT_EQ(four, "head");
  ASSERT_EQ(f.Write("ZZ"), DosError::kNone);
  expect.replace(4, 2, "ZZ");
  ASSERT_EQ(f.Flush(), DosError::kNone);
  ASSERT_EQ(f.Sync(), DosError::kNone);
  ASSERT_EQ(f.Close(), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "out.bin"), expect);
}

TEST(File, ClosedAndMovedFromHandlesRefuseWork) {
  Tree t;
  dos::File f;
  std::uint8_t b;
  std::size_t done;
  char buf[4];
  EXPECT_FALSE(f.ReadByte(b));
  EXPECT_EQ(f.LastError(), DosError::kFileNotOpen);
  EXPECT_EQ(f.Read(buf, 4, done), DosError::kFileNotOpen);
  EXPECT_EQ(f.Write("x"), DosError::kFileNotOpen);
  EXPECT_EQ(f.Close(), DosError::kFileNotOpen);

  ASSERT_EQ(f.Open(ShortText(t.dos() + "files\\moved.txt"), dos::OpenMode::kCreate), DosError::kNone);
  ASSERT_EQ(f.Write("kept"), DosError::kNone);
  dos::File g = std::move(f);
  EXPECT_FALSE(f.IsOpen());  // NOLINT: checking the moved-from state on purpose
  EXPECT_EQ(f.Write("x"), DosError::kFileNotOpen);
  EXPECT_EQ(f.LastError(), DosError::kFileNotOpen);
  EXPECT_EQ(g.Close(), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "moved.txt"), "kept");
  // A moved-from handle can open again.
  EXPECT_EQ(f.Open(ShortText(t.dos() + "files\\moved.txt"), dos::OpenMode::kReadOnly), DosError::kNone);
}

// Runs body in a child whose file size limit is limitBytes; returns the DOS code
// the child reports through its exit status.
int InChildWithSizeLimit(rlim_t limitBytes, const std::function<DosError()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit lim = {limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::_exit(Code(body()));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileWrite, AFullDiskIsAWriteErrorNotASuccess) {
  Tree t;
  const ShortText name = ShortText(t.dos() + "files\\full.bin");
  // A big write fails at once.
  EXPECT_EQ(InChildWithSizeLimit(1000, [&] {
              dos::File f;
              if (!Ok(f.Open(name, dos::OpenMode::kCreate))) return DosError::kInvalidFunction;
              const std::string block(100000, 'x');
              std::size_t done = 0;
              return f.Write(block.data(), block.size(), done);
            }),
            Code(DosError::kDiskWriteError));
  // A small one is buffered: Close reports it.
  EXPECT_EQ(InChildWithSizeLimit(5, [&] {
              dos::File f;
              if (!Ok(f.Open(name, dos::OpenMode::kCreate))) return DosError::kInvalidFunction;
              if (!Ok(f.Write("0123456789"))) return DosError::kInvalidFunction;
              return f.Close();
            }),
            Code(DosError::kDiskWriteError));
}

// The table itself is the name rules' own (tests/dosnames); here, what only the host
// can tell: a missing file in a missing directory is a missing path.
TEST(FromErrno, HostErrorsAsDosCodes) {
  Tree t;
  const std::string inFiles = t.files().string() + "/none";
  const std::string inMissing = t.files().string() + "/nodir/none";
  using Op = dosnames::HostCall;
  struct Case {
    int err;
    Op op;
    const std::string* path;
    DosError dos;
  };
  const Case cases[] = {
      {ENOENT, Op::kMeta, &inFiles, DosError::kFileNotFound},
      {ENOENT, Op::kMeta, &inMissing, DosError::kPathNotFound},
      {ENOENT, Op::kWrite, &inMissing, DosError::kPathNotFound},
      {EROFS, Op::kWrite, &inMissing, DosError::kWriteProtect},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::host::FromErrno(c.err, c.op, *c.path), c.dos) << c.err;
  }
}

TEST(Rename, RefusesAnExistingTargetAndKeepsBoth) {
  Tree t;
  const std::string d = t.dos() + "FILES\\";
  EXPECT_EQ(dos::Rename(ShortText(d + "small.txt"), ShortText(d + "noext")), DosError::kAccessDenied);
  // The target exists under another spelling: still refused.
  EXPECT_EQ(dos::Rename(ShortText(d + "small.txt"), ShortText(d + "demo.zip")), DosError::kAccessDenied);
  EXPECT_EQ(ReadFile(t.files() / "small.txt"), "small");
  EXPECT_EQ(ReadFile(t.files() / "DEMO.ZIP"), std::string("PK\x03\x04x", 5));

  EXPECT_EQ(dos::Rename(ShortText(d + "none.txt"), ShortText(d + "x.txt")), DosError::kFileNotFound);
  EXPECT_EQ(dos::Rename(ShortText(d + "small.txt"), ShortText(d + "nodir\\x.txt")), DosError::kPathNotFound);
  EXPECT_EQ(dos::Rename(ShortText(d + "SMALL.TXT"), ShortText(d + "newdes.ion")), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "newdes.ion"), "small");
  EXPECT_FALSE(std::filesystem::exists(t.files() / "small.txt"));
  // Directories rename too (into a name that is free).
  EXPECT_EQ(dos::Rename(ShortText(d + "MIXED"), ShortText(d + "other")), DosError::kNone);
  EXPECT_TRUE(std::filesystem::is_directory(t.files() / "other"));
}

TEST(ReplaceFile, TakesTheTargetsPlaceInOneStep) {
  Tree t;
  const std::string d = t.dos() + "FILES\\";
  WriteFile(t.files() / "newdes.ion", "new list");
  WriteFile(t.files() / "descript.ion", "old list");
  EXPECT_EQ(dos::ReplaceFile(ShortText(d + "newdes.ion"), ShortText(d + "DESCRIPT.ION")), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "descript.ion"), "new list");
  EXPECT_FALSE(std::filesystem::exists(t.files() / "newdes.ion"));
  EXPECT_EQ(dos::ReplaceFile(ShortText(d + "newdes.ion"), ShortText(d + "descript.ion")),
            DosError::kFileNotFound);
}

TEST(LinkFile, MakesASecondNameButNeverOverAnother) {
  Tree t;
  const std::string d = t.dos() + "FILES\\";
  EXPECT_EQ(dos::LinkFile(ShortText(d + "SMALL.TXT"), ShortText(d + "descript.bak")), DosError::kNone);
  EXPECT_EQ(ReadFile(t.files() / "descript.bak"), "small");
  EXPECT_EQ(dos::LinkFile(ShortText(d + "noext"), ShortText(d + "DESCRIPT.BAK")), DosError::kFileExists);
  EXPECT_EQ(ReadFile(t.files() / "descript.bak"), "small");
  EXPECT_EQ(dos::LinkFile(ShortText(d + "none"), ShortText(d + "x")), DosError::kFileNotFound);
}

TEST(Erase, FilesOnlyAndNeverReadOnlyOnes) {
  Tree t;
  const std::string d = t.dos() + "FILES\\";
  EXPECT_EQ(dos::Erase(ShortText(d + "readonly.txt")), DosError::kAccessDenied);
  EXPECT_TRUE(std::filesystem::exists(t.files() / "readonly.txt"));
  EXPECT_EQ(dos::Erase(ShortText(d + "SUB")), DosError::kAccessDenied);
  EXPECT_EQ(dos::Erase(ShortText(d + "none.txt")), DosError::kFileNotFound);
  EXPECT_EQ(dos::Erase(ShortText(d + "nodir\\none.txt")), DosError::kPathNotFound);
  EXPECT_EQ(dos::Erase(ShortText(d + "*.*")), DosError::kFileNotFound);
  EXPECT_EQ(dos::Erase(ShortText(d + "Small.Txt")), DosError::kNone);
  EXPECT_FALSE(std::filesystem::exists(t.files() / "small.txt"));
  EXPECT_EQ(dos::Erase(ShortText(d + "a long host name.txt")), DosError::kNone);
}

TEST(GetEnv, NamesMatchWithoutRegardToCaseTheUpperCaseOneFirst) {
  ::setenv("QUARVO_ENV_TEST", "upper", 1);
  ::setenv("quarvo_env_lower", "lower", 1);
  ::setenv("quarvo_env_both", "lower", 1);
  ::setenv("QUARVO_ENV_BOTH", "upper", 1);
  EXPECT_EQ(dos::GetEnv("quarvo_env_test"), ShortText("upper"));
  EXPECT_EQ(dos::GetEnv("Quarvo_Env_Test"), ShortText("upper"));
  // A host variable spelt in lower case is found too; the DOS spelling wins a tie.
  EXPECT_EQ(dos::GetEnv("quarvo_env_lower"), ShortText("lower"));
  EXPECT_EQ(dos::GetEnv("QUARVO_ENV_LOWER"), ShortText("lower"));
  EXPECT_EQ(dos::GetEnv("Quarvo_Env_Both"), ShortText("upper"));
  ::unsetenv("quarvo_env_both");
  ::unsetenv("QUARVO_ENV_BOTH");
  EXPECT_EQ(dos::GetEnv("QUARVO_ENV"), std::nullopt);  // a prefix is not a name
  EXPECT_EQ(dos::GetEnv(""), std::nullopt);
  EXPECT_EQ(dos::GetEnv("QUARVO_ENV_TEST=upper"), std::nullopt);
  ::unsetenv("QUARVO_ENV_TEST");
  ::unsetenv("quarvo_env_lower");
}

TEST(GetEnv, ComspecIsSuppliedWhenTheHostHasNone) {
  const char* saved = ::getenv("COMSPEC");
  const std::string keep = saved ? saved : "";
  ::setenv("COMSPEC", "C:\\DOS\\COMMAND.COM", 1);
  EXPECT_EQ(dos::GetEnv("comspec"), ShortText("C:\\DOS\\COMMAND.COM"));
  ::unsetenv("COMSPEC");
  const auto supplied = dos::GetEnv("COMSPEC");
  ASSERT_TRUE(supplied.has_value());
  EXPECT_EQ(*supplied, dos::DefaultComspec());
  if (saved) ::setenv("COMSPEC", keep.c_str(), 1);
}

}  // namespace
