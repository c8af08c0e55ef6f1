// Checking the tail's work directory against the handed-down one.
#include "outside/standin/work_dir.h"

#include <sys/stat.h>

#include <cstdlib>

#include "dosnames/fold.h"
#include "outside/standin/dos_names.h"

namespace standin {
namespace {

// A DOS path as one text to compare: upper case, "\" for "/", no drive, no trailing "\".
std::string Comparable(std::string_view dosPath) {
  // For example, "C:\Work\" and "/work" both come out as "\WORK".
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  std::string out = dosnames::UpperAscii(dosPath);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  while (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

// Device and inode in decimal, joined by a colon, to match the text of QUARVO_WORKDIR_ID; an inode
// number alone can repeat on another device.
std::string IdOf(const struct stat& st) {
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// Needed because Comparable drops the drive: "D:\WORK" would otherwise match a handed-down
// "/work". A path without a drive counts as C.
bool IsDriveC(std::string_view dosPath) {
  return dosPath.size() < 2 || dosPath[1] != ':' || dosnames::FoldUpper(dosPath[0]) == 'C';
}

}  // namespace

std::optional<std::string> WorkDirHostPath(std::string_view dosWorkDir) {
  const char* handed = std::getenv("QUARVO_WORKDIR");
  if (handed != nullptr && handed[0] == '/' && IsDriveC(dosWorkDir) &&
      Comparable(dosWorkDir) == Comparable(handed)) {
    // Returned as handed down, letter case included, with no lookup that could pick a case twin.
    return std::string(handed);
  }
  return HostPathOf(dosWorkDir);
}

bool IsHandedDownWorkDir(int dirFd, const std::string& hostPath, std::string_view dosWorkDir,
                         std::string& why) {
  const char* id = std::getenv("QUARVO_WORKDIR_ID");
  if (id == nullptr || id[0] == '\0') return true;
  struct stat st {};
  // fstat asks the open directory itself, whatever hostPath has come to name since.
  const int got = dirFd >= 0 ? fstat(dirFd, &st) : stat(hostPath.c_str(), &st);
  if (got == 0 && IdOf(st) == id) return true;
  why = "work directory " + std::string(dosWorkDir) + " is " + hostPath +
        ", not the directory Quarvo handed down";
  return false;
}

}  // namespace standin
