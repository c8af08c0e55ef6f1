// Names for files and directories of our own: a prefix and random letters.
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "env/posix/host_fs.h"

namespace dos::host {

std::string RandomName(std::string_view prefix) {
  static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
    // No entropy yet (early boot): different enough between processes, and O_EXCL or
    // a refusing rename catches a name that is taken after all.
    bits = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
           static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&bits));
  }
  std::string out(prefix);
  for (int i = 0; i < 10; ++i, bits /= 36) out += kLetters[bits % 36];
  return out;
}

}  // namespace dos::host
