// Finding, reading and checking the SuperMaster.
#include "outside/standin/uc2_dictionary.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "outside/standin/uc2_decode.h"

namespace standin::uc2 {
namespace {

// SUPER.DAT of the UC2 source release (December 2015).
constexpr std::uint8_t kSha256[SHA256_DIGEST_SIZE] = {
    0x4f, 0x2e, 0x3f, 0xb4, 0x8a, 0x28, 0x8f, 0x66, 0xa7, 0x6b, 0x0e, 0x26, 0xcb, 0x28, 0x30, 0xf3,
    0xf0, 0x29, 0x7f, 0x36, 0x86, 0x75, 0x28, 0x53, 0xde, 0x65, 0xb8, 0x2e, 0x64, 0x6e, 0x84, 0x0e};

// Relative to the install prefix; SuperMasterPlaces puts it behind one or two steps up from the
// helper folder.
constexpr const char* kFile = "share/quarvo/uc2/SUPER.DAT";

// One result for the whole process, good or bad: after a failed load, bytes stays empty and fault
// holds the message SuperMaster hands out.
struct Loaded {
  bool tried = false;
  std::vector<std::uint8_t> bytes;  // empty until it is read and checked
  std::string fault;
};
Loaded loaded;

// The folder of the helper programs: the running program's, or the one above it for a
// stand-in in unpackers/.
std::string HelperFolder() {
  char self[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned count.
  const ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  if (got <= 0) return std::string();
  std::filesystem::path folder = std::filesystem::path(std::string(self, static_cast<std::size_t>(got))).parent_path();
  if (folder.filename() == "unpackers") folder = folder.parent_path();
  return folder.string();
}

// Assigns bytes only once every check has passed; on failure it sets fault and leaves bytes as
// they were.
bool ReadChecked(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& fault) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fault = "cannot open the UC2 dictionary " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::vector<std::uint8_t> data(kSuperMasterSize);
  std::size_t got = 0;
  // Type and size are settled before reading, so anything but a regular file of 49152 bytes skips
  // the loop and is refused below.
  const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kSuperMasterSize);
  // read may give fewer bytes than asked, so it goes on until the buffer is full; an early end or
  // an error leaves got short.
  while (plain && got < data.size()) {
    const ssize_t r = read(fd, data.data() + got, data.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(fd);
  std::uint8_t digest[SHA256_DIGEST_SIZE] = {};
  if (plain && got == data.size()) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, data.size(), data.data());
    sha256_digest(&ctx, sizeof digest, digest);
  }
  if (!plain || got != data.size() || std::memcmp(digest, kSha256, sizeof digest) != 0) {
    fault = "the UC2 dictionary " + path + " is not UC2's SuperMaster (SUPER.DAT, 49152 bytes)";
    return false;
  }
  bytes = std::move(data);
  return true;
}

}  // namespace

std::vector<std::string> SuperMasterPlaces() {
  const std::string helpers = HelperFolder();
  if (helpers.empty()) return {};
  // With programs in /x/bin the first gives /x/share/quarvo/uc2/SUPER.DAT; with /x/libexec/quarvo
  // the second gives the same path.
  return {(std::filesystem::path(helpers) / ".." / kFile).lexically_normal().string(),
          (std::filesystem::path(helpers) / ".." / ".." / kFile).lexically_normal().string()};
}

void LoadSuperMaster() {
  if (loaded.tried) return;
  // Set before the attempt, so that a failure is remembered too and the file is not looked for
  // again.
  loaded.tried = true;
#ifdef QUARVO_TEST_HOOKS
  // Test builds: a dictionary of the test's choice (missing, wrong).
  if (const char* path = std::getenv("QUARVO_TEST_UC2_DICTIONARY"); path != nullptr && *path != '\0') {
    ReadChecked(path, loaded.bytes, loaded.fault);
    return;
  }
#endif
  const std::vector<std::string> places = SuperMasterPlaces();
  for (const std::string& place : places) {
    // The first place that exists decides: if its file fails the check, the next place is not
    // tried.
    if (access(place.c_str(), F_OK) == 0) {
      ReadChecked(place, loaded.bytes, loaded.fault);
      return;
    }
  }
  loaded.fault = "no UC2 dictionary (SUPER.DAT) at " + (places.empty() ? std::string("?") : places.front());
  for (std::size_t i = 1; i < places.size(); ++i) loaded.fault += " or " + places[i];
}

bool LoadSuperMasterFrom(const std::string& path, std::string& fault) {
  // Keeps a later SuperMaster call from searching the usual places and replacing this result.
  loaded.tried = true;
  loaded.fault.clear();
  // A failed ReadChecked would otherwise leave an earlier dictionary in use.
  loaded.bytes.clear();
  const bool ok = ReadChecked(path, loaded.bytes, loaded.fault);
  fault = loaded.fault;
  return ok;
}

const std::vector<std::uint8_t>* SuperMaster(std::string& fault) {
  LoadSuperMaster();
  if (loaded.bytes.empty()) {
    fault = loaded.fault;
    return nullptr;
  }
  // Points into the shared state, so a later LoadSuperMasterFrom changes what the caller sees.
  return &loaded.bytes;
}

}  // namespace standin::uc2
