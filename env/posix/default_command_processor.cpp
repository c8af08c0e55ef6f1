// Where our own command processor lives on Linux, as a DOS box installs its command
// processor and supplies COMSPEC for it: beside the running binary in a build tree,
// in ../libexec/quarvo/ relative to it once installed.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "env/exec.h"
#include "env/host_notes.h"

namespace dos {
namespace {

// The file name of the command processor stand-in.
constexpr const char* kCommandProcessorName = "command";
// Its folder in an installed tree, relative to the folder above the binary's.
constexpr const char* kInstalledFolder = "libexec/quarvo/";

bool IsProgram(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A path that does not fit the program's text type names no program at all.
ShortText AsComspec(const std::string& path) {
  if (path.size() > ShortText::kMaxLength) return ShortText();
  return ShortText(path);
}

}  // namespace

ShortText DefaultComspec() {
  char self[PATH_MAX];
  const ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  if (got <= 0) return ShortText();
  // The binary's folder, and the one above it ("/usr/bin/" and "/usr/").
  std::string folder(self, static_cast<std::size_t>(got));
  const std::size_t slash = folder.rfind('/');
  if (slash == std::string::npos) return ShortText();
  folder.resize(slash + 1);
  std::string above = folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1);
  above.resize(above.rfind('/') + 1);

  const std::string beside = folder + kCommandProcessorName;
  if (IsProgram(beside)) return AsComspec(beside);
  const std::string installed = above + kInstalledFolder + kCommandProcessorName;
  if (IsProgram(installed)) return AsComspec(installed);
  host::Note("quarvo: the command processor is neither " + beside + " nor " + installed +
             ", so no archive can be unpacked (reinstall, or set COMSPEC)");
  // The DOS side then meets a program it cannot start, as with a COMSPEC naming none.
  return AsComspec(beside);
}

}  // namespace dos
