// arj archives through the stand-in's own reader: the header chain, then every member
// unpacked. A member never hands on more than its header declares, and one called
// whole is exactly its declared size and matches its CRC-32. With QUARVO_ARJ_ORACLE
// naming 7-Zip's 7zz, an archive of plain members is whole here exactly when 7zz tests
// it as sound (the corpus replay runs so; a fuzzing run without it is faster).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The stand-ins are programs of their own, outside the library: their pure parts are
// compiled in here.
#include "outside/standin/archive_bytes.cpp"
#include "outside/standin/arj_decode.cpp"
#include "outside/standin/arj_headers.cpp"
#include "tests/fuzz/fuzz_target.h"

extern char** environ;

namespace {

// Past this much a member's data is not taken (the consumer refuses), so an input
// that declares gigabytes costs no more than this.
constexpr std::uint64_t kMostTaken = 256u << 10;

// 7zz's verdict on the archive bytes: true when `7zz t` finds every member sound.
bool SoundBy7zz(const char* sevenZip, std::string_view bytes) {
  char path[] = "/tmp/quarvo-arj-oracle-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) __builtin_trap();
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) __builtin_trap();
  close(fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char t[] = "t", typed[] = "-tarj", quiet[] = "-bd";
  char* argv[] = {const_cast<char*>(sevenZip), t, typed, quiet, path, nullptr};
  pid_t pid = -1;
  int status = -1;
  if (posix_spawn(&pid, sevenZip, &actions, nullptr, argv, environ) != 0) __builtin_trap();
  posix_spawn_file_actions_destroy(&actions);
  waitpid(pid, &status, 0);
  unlink(path);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(bytes);
  const standin::ArjHeaders headers = standin::ReadArjHeaders(in);
  if (!headers.readable) return 0;

  bool allWhole = true;
  bool comparable = !headers.members.empty();  // plain members alone, small enough to take whole
  for (const standin::ArjMember& m : headers.members) {
    comparable = comparable && m.regular && !m.encrypted && m.method <= 4 && m.originalSize <= kMostTaken;
    std::uint64_t handed = 0;
    std::uint32_t crc = 0;
    const standin::ArjUnpacked result =
        standin::UnpackArjMember(in, m, [&](const unsigned char* piece, std::size_t count) {
          handed += count;
          if (handed > m.originalSize) __builtin_trap();
          crc = standin::Crc32(crc, piece, count);
          return handed <= kMostTaken;
        });
    if (result == standin::ArjUnpacked::kWhole && (handed != m.originalSize || crc != m.crc32)) __builtin_trap();
    if (result == standin::ArjUnpacked::kUnknownMethod && m.method <= 4) __builtin_trap();
    allWhole = allWhole && result == standin::ArjUnpacked::kWhole;
  }

  static const char* const oracle = std::getenv("QUARVO_ARJ_ORACLE");
  if (oracle != nullptr && *oracle != '\0' && comparable && SoundBy7zz(oracle, bytes) != allWhole) __builtin_trap();
  return 0;
}
