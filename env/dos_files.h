// DOS file-system services: paths, directories, search, attributes, files. Only
// what a DOS program may ask; env/posix/ answers it on the host file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dosnames/dos_error.h"
#include "env/short_text.h"

namespace dos {

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAnyFile = 0x3F;

// ---- Paths and directories -------------------------------------------------

// The host path a DOS path names: drive C: is "/", lookups fold A-Z one component
// at a time (exact match first). A component that exists in neither form keeps the
// spelling given. Empty optional for an invalid drive.
std::optional<std::string> HostPath(const ShortText& dosPath);

// The current directory of the default drive: "C:" + host cwd with "\" (a root is "C:\").
ShortText CurrentDirectory();
// Change drive and directory ("C:\x", "\x", "x", "C:"). Other drives fail.
DosError ChangeDirectory(const ShortText& path);
DosError MakeDirectory(const ShortText& path);
DosError RemoveDirectory(const ShortText& path);  // fails when not empty

// Fully qualified, upper case, "." and ".." resolved, trailing "\" kept; the path
// need not exist. Sets error and gives empty text on an invalid drive.
ShortText CanonicalName(const ShortText& path, DosError& error);

// True when both paths name one existing directory, also under different names (a
// link to it, a second mount), as the host sees it.
bool SameDirectory(const ShortText& a, const ShortText& b);

// ---- Attributes ------------------------------------------------------------

DosError GetAttributes(const ShortText& path, std::uint8_t& attributes);
DosError SetAttributes(const ShortText& path, std::uint8_t attributes);

// ---- Directory search (find first / find next) -------------------------------

// One caller's search. Independent searches never disturb one another.
struct SearchRec {
  std::uint8_t attr = 0;
  std::uint32_t time = 0;  // packed DOS date (high word) and time (low word)
  std::uint32_t size = 0;
  ShortText name;          // as DOS reports it: upper case 8.3, at most 12 characters
  std::shared_ptr<struct SearchState> state;  // owned by the layer
};

// pattern: a DOS path whose last component may hold * and ?; mask: 0x20, 0x10 or 0x3F.
DosError FindFirst(const ShortText& pattern, std::uint8_t mask, SearchRec& rec);
DosError FindNext(SearchRec& rec);  // kNoMoreFiles at the end

// ---- Files -----------------------------------------------------------------

DosError Erase(const ShortText& path);
// Fails with kAccessDenied when the target exists, as under DOS.
DosError Rename(const ShortText& from, const ShortText& to);
// Host-level safe replacement: makes `to` name the file `from` in one step (the
// target may exist; it is replaced atomically). Both in the same directory.
DosError ReplaceFile(const ShortText& from, const ShortText& to);
// Makes `link` a second name of `existing` (hard link); fails when link exists.
DosError LinkFile(const ShortText& existing, const ShortText& link);

enum class OpenMode { kReadOnly, kCreate, kAppend };

// A DOS file handle with a buffer; byte, block and text access. Move-only.
// Text reading treats no byte specially: callers see CR, LF and 0x1A as bytes.
class File {
 public:
  File();
  ~File();
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // kReadOnly: existing file, read access only. kCreate: new empty file (an existing
  // one is truncated). kAppend: existing file, cut at the first 0x1A within its last
  // 128 bytes, writing position at the end.
  DosError Open(const ShortText& path, OpenMode mode);
  bool IsOpen() const;

  // Reads one byte; false at the end of the file (or on error: see LastError).
  bool ReadByte(std::uint8_t& byte);
  bool AtEnd();
  // Block read and write: done holds the count actually moved.
  DosError Read(void* buffer, std::size_t count, std::size_t& done);
  DosError Write(const void* buffer, std::size_t count, std::size_t& done);
  DosError Write(std::string_view bytes);  // all or an error
  DosError WriteByte(std::uint8_t byte);
  DosError Size(std::uint32_t& size);
  DosError Seek(std::uint32_t position);
  DosError Flush();   // buffered bytes to the host (and fsync when durable is set)
  DosError Sync();    // Flush, then fsync
  DosError Close();   // flushes; an error of the flush is reported here
  DosError LastError() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Time stamps -------------------------------------------------------------

struct DateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
DateTime UnpackTime(std::uint32_t packed);
std::uint32_t PackTime(const DateTime& dt);

// ---- Environment and arguments -------------------------------------------------

// The value of an environment variable, the name matched without regard to case
// (a name stored in upper case, as DOS stores them, first).
std::optional<ShortText> GetEnv(const ShortText& name);

// The command tail: argv[1..] joined by spaces, as DOS would hand it over.
void SetCommandLine(int argc, char** argv);
// The words of the tail: runs of bytes above 0x20, no quoting.
int ParamCount();
ShortText ParamStr(int index);  // 1-based; empty when out of range

}  // namespace dos
