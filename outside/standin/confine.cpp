// Landlock for the stand-ins. The interface is declared here in full (system call
// numbers, rights, attribute layouts), so that older kernel headers build it too.
#include "outside/standin/confine.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace standin {
namespace {

// The same numbers on every architecture (the unified system call table).
constexpr long kCreateRuleset = 444;
constexpr long kAddRule = 445;
constexpr long kRestrictSelf = 446;
constexpr std::uint32_t kCreateRulesetVersion = 1u << 0;
constexpr int kRulePathBeneath = 1;

constexpr std::uint64_t kExecute = 1ull << 0;
constexpr std::uint64_t kWriteFile = 1ull << 1;
constexpr std::uint64_t kReadFile = 1ull << 2;
constexpr std::uint64_t kReadDir = 1ull << 3;
constexpr std::uint64_t kRemoveFile = 1ull << 5;
constexpr std::uint64_t kMakeReg = 1ull << 8;
constexpr std::uint64_t kRefer = 1ull << 13;     // ABI 2
constexpr std::uint64_t kTruncate = 1ull << 14;  // ABI 3
constexpr std::uint64_t kIoctlDev = 1ull << 15;  // ABI 5

// Every file system right of an ABI: ABI 1 has bits 0 to 12.
std::uint64_t HandledRights(int abi) {
  std::uint64_t rights = (1ull << 13) - 1;
  if (abi >= 2) rights |= kRefer;
  if (abi >= 3) rights |= kTruncate;
  if (abi >= 5) rights |= kIoctlDev;
  return rights;
}

struct RulesetAttr {
  std::uint64_t handledAccessFs;
};

struct __attribute__((packed)) PathBeneathAttr {
  std::uint64_t allowedAccess;
  std::int32_t parentFd;
};

// Where the system's libraries, tools and settings lie (read and run only).
constexpr const char* kSystemPlaces[] = {"/usr", "/lib", "/lib64", "/lib32", "/bin", "/sbin",
                                         "/etc", "/proc", "/sys", "/opt"};
// Devices the stand-ins and the host tools open.
constexpr const char* kDevices[] = {"/dev/null", "/dev/urandom", "/dev/zero"};

bool AddRule(int ruleset, int fd, std::uint64_t rights) {
  PathBeneathAttr rule{rights, fd};
  return syscall(kAddRule, ruleset, kRulePathBeneath, &rule, 0) == 0;
}

// A rule for a path; a place this system does not have is no error.
bool AddPathRule(int ruleset, const char* path, std::uint64_t rights, std::string& why) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  const bool ok = AddRule(ruleset, fd, rights);
  if (!ok) why = std::string("cannot allow ") + path + ": " + std::strerror(errno);
  close(fd);
  return ok;
}

}  // namespace

int LandlockAbi() {
  const long abi = syscall(kCreateRuleset, nullptr, 0, kCreateRulesetVersion);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

Confinement ConfineCall(const std::string& archivePath, int workDirFd, std::string& why) {
  const long abi = syscall(kCreateRuleset, nullptr, 0, kCreateRulesetVersion);
  if (abi < 0) {
    if (errno == ENOSYS || errno == EOPNOTSUPP) return Confinement::kUnsupported;
    why = std::string("no Landlock ABI: ") + std::strerror(errno);
    return Confinement::kFailed;
  }
  const std::uint64_t handled = HandledRights(static_cast<int>(abi));
  RulesetAttr attr{handled};
  const int ruleset = static_cast<int>(syscall(kCreateRuleset, &attr, sizeof attr, 0));
  if (ruleset < 0) {
    why = std::string("cannot create a Landlock ruleset: ") + std::strerror(errno);
    return Confinement::kFailed;
  }
  const std::uint64_t read = kExecute | kReadFile | kReadDir;
  // Inside the WorkDir: reading, and making, writing, renaming and erasing plain files.
  const std::uint64_t work =
      (kReadFile | kReadDir | kWriteFile | kRemoveFile | kMakeReg | kRefer | kTruncate) & handled;
  bool ok = true;
  for (const char* place : kSystemPlaces) ok = ok && AddPathRule(ruleset, place, read, why);
  for (const char* device : kDevices) ok = ok && AddPathRule(ruleset, device, (kReadFile | kWriteFile) & handled, why);
  ok = ok && AddPathRule(ruleset, archivePath.c_str(), kReadFile, why);
#ifdef QUARVO_TEST_HOOKS
  // Test builds: the folder of the tests' stand-ins for the host tools.
  if (const char* tools = std::getenv("QUARVO_TEST_HOST_TOOLS"); tools != nullptr && *tools != '\0')
    ok = ok && AddPathRule(ruleset, tools, read, why);
#endif
  if (ok && !AddRule(ruleset, workDirFd, work)) {
    why = std::string("cannot allow the WorkDir: ") + std::strerror(errno);
    ok = false;
  }
  if (ok && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    why = std::string("cannot set no_new_privs: ") + std::strerror(errno);
    ok = false;
  }
  if (ok && syscall(kRestrictSelf, ruleset, 0) != 0) {
    why = std::string("cannot restrict: ") + std::strerror(errno);
    ok = false;
  }
  close(ruleset);
  return ok ? Confinement::kConfined : Confinement::kFailed;
}

}  // namespace standin
