// A directory held open while the program works in it, and the files in it named
// relative to it, one name at a time. A name that is a symbolic link is never followed
// for a write, and files the program makes for itself are made new (never opened when
// the name exists), so a name someone else plants beside ours cannot send our bytes
// elsewhere. Only what the program asks; env/posix/ answers it with directory handles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/short_text.h"

namespace dos {

enum class EntryType { kMissing, kFile, kLink, kDirectory, kOther };

struct EntryInfo {
  EntryType type = EntryType::kMissing;
  std::uint32_t permissions = 0;  // the host's permission bits (owner, group, others)
  bool readOnly = false;          // the DOS read-only attribute: the owner may not write
  // Which file this is and when it last changed: equal stamps mean nobody has written,
  // truncated or replaced it in between (an append changes the size, a replacement the
  // inode, any write the change times).
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  std::uint32_t owner = 0;  // the host account that owns it, and its group
  std::uint32_t group = 0;
};

// Why a file under one of our own names beside the list is not taken for ours: only a
// plain file (reached without following a link) that an account which may write the
// list made is ours. Anyone who may add names to the directory may plant one.
enum class NotOurs { kOurs, kLink, kNotAFile, kOtherOwner };
// `file` is what stands under our name, `list` the list it belongs to (kMissing when
// there is none yet). Ours: owned by the running account, by the list's owner, or, for
// a list its group may write, by a member of that group.
NotOurs JudgeOurs(const EntryInfo& file, const EntryInfo& list);
// "a link", "not a plain file", "owned by another user (NAME)": for standard error.
std::string WhyNotOurs(NotOurs why, const EntryInfo& file);

// Text that names the file itself, not its name: it differs for a file that has taken
// the name since.
inline std::string FileIdentity(const EntryInfo& info) {
  return std::to_string(info.device) + ":" + std::to_string(info.inode);
}

inline bool SameStamp(const EntryInfo& a, const EntryInfo& b) {
  return a.type == b.type && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs;
}

class HeldDirectory {
 public:
  HeldDirectory();
  ~HeldDirectory();
  HeldDirectory(HeldDirectory&&) noexcept;
  HeldDirectory& operator=(HeldDirectory&&) noexcept;
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // Holds the directory a DOS path names (a trailing backslash is allowed). The path
  // itself is taken as the user gave it, links and all; the names in it are not.
  DosError Open(const ShortText& dosDir);
  bool IsOpen() const;
  // The host path the directory was held by, and what the held directory itself is
  // (kMissing when not open): the one held, whatever its path names by now.
  const std::string& HostDirectory() const;
  EntryInfo Self() const;

  // The name under which `name` (one component, as DOS spells it) stands in the
  // directory: the exact name when it exists, else the first that folds alike (A to Z),
  // else `name` itself, for a file still to be made.
  std::string Find(std::string_view name) const;
  // What stands under a name, a link reported as a link.
  EntryInfo Info(std::string_view name) const;
  // The names a DOS search of the directory lists: 8.3 names, one per folded spelling
  // (the first in byte order), sorted. Whatever each one is, Info says.
  std::vector<std::string> ShortNames() const;

  enum class Access {
    kRead,       // an existing file, read only (a link is followed: reading is harmless)
    kReadNoLink, // an existing file that is no link, read only: for directories where a
                 // link would hand us another user's file to copy out
    kReadWrite,  // an existing file that is no link, for reading and writing from its start
    kAppend,     // as kReadWrite, positioned for appending as File's kAppend leaves it
    kCreateNew,  // a new file: fails with kFileExists when the name is taken
  };
  // Opens `name` into `file`. kCreateNew gives the file exactly `permissions` when they
  // are given (the process's file mask does not narrow them), else the bits any new
  // file gets. A name that is a link is refused with kAccessDenied for writing and
  // for kReadNoLink.
  DosError OpenFile(std::string_view name, Access access, File& file,
                    std::optional<std::uint32_t> permissions = std::nullopt) const;
  // A name for a file of our own: `prefix` followed by ten random letters and digits.
  static std::string RandomName(std::string_view prefix);

  // Gives `from` the name `to`, replacing what `to` named in one step.
  DosError Replace(std::string_view from, std::string_view to) const;
  // Makes `link` a second name of the file `existing` (which is no link); fails with
  // kFileExists when `link` is taken.
  DosError Link(std::string_view existing, std::string_view link) const;
  // Erases a name; a link is erased itself, never what it points to.
  DosError Erase(std::string_view name) const;
  // Sets a file's DOS attributes, never through a link.
  DosError SetAttributes(std::string_view name, std::uint8_t attributes) const;
  // Makes the directory's names (renames, new and erased names) last through a crash.
  DosError Sync() const;

  // What an open file is, by its handle (not by a name that may stand for another
  // file by now); kMissing when it is not open.
  static EntryInfo InfoOf(const File& file);

 private:
  friend class RecordLock;
  friend class DirectoryClaim;
  // Holds an open directory handle (taken over) whose host path is hostPath.
  void Adopt(int handle, std::string hostPath);
  int handle() const;  // the host's handle of the directory, -1 when not open
  std::string hostPath(std::string_view name) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dos
