// Host answers for whose a file is: the running account, a file's owner, and the members
// of a group, from the account database (getpwuid_r, getgrgid_r).
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "env/held_directory.h"

namespace dos {
namespace {

// Whether `account` belongs to `group`: as its primary group, or listed among its
// members.
bool InGroup(std::uint32_t account, std::uint32_t group) {
  std::vector<char> buffer(16 * 1024);
  struct passwd pw;
  struct passwd* pwFound = nullptr;
  std::string name;
  if (::getpwuid_r(account, &pw, buffer.data(), buffer.size(), &pwFound) == 0 && pwFound != nullptr) {
    if (pw.pw_gid == group) return true;
    name = pw.pw_name;
  }
  if (name.empty()) return false;
  for (std::size_t size = 16 * 1024; size <= 1024 * 1024; size *= 4) {
    std::vector<char> groupBuffer(size);
    struct group gr;
    struct group* grFound = nullptr;
    const int err = ::getgrgid_r(group, &gr, groupBuffer.data(), groupBuffer.size(), &grFound);
    if (err == ERANGE) continue;
    if (err != 0 || grFound == nullptr) return false;
    for (char** member = gr.gr_mem; *member != nullptr; ++member) {
      if (name == *member) return true;
    }
    return false;
  }
  return false;
}

std::string AccountName(std::uint32_t account) {
  std::vector<char> buffer(16 * 1024);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (::getpwuid_r(account, &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return pw.pw_name;
  }
  return "uid " + std::to_string(account);
}

}  // namespace

NotOurs JudgeOurs(const EntryInfo& file, const EntryInfo& list) {
  if (file.type == EntryType::kLink) return NotOurs::kLink;
  if (file.type != EntryType::kFile) return NotOurs::kNotAFile;
  if (file.owner == static_cast<std::uint32_t>(::geteuid())) return NotOurs::kOurs;
  if (list.type != EntryType::kFile) return NotOurs::kOtherOwner;
  if (file.owner == list.owner) return NotOurs::kOurs;
  if ((list.permissions & 020) != 0 && InGroup(file.owner, list.group)) return NotOurs::kOurs;
  return NotOurs::kOtherOwner;
}

std::string WhyNotOurs(NotOurs why, const EntryInfo& file) {
  switch (why) {
    case NotOurs::kOurs:
      return "ours";
    case NotOurs::kLink:
      return "a link";
    case NotOurs::kNotAFile:
      return "not a plain file";
    case NotOurs::kOtherOwner:
      break;
  }
  return "owned by another user (" + AccountName(file.owner) + ")";
}

}  // namespace dos
