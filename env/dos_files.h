// DOS files: erasing, renaming and linking names, and the buffered file handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dosnames/dos_error.h"
#include "env/short_text.h"

namespace dos {

DosError Erase(const ShortText& path);
// Fails with kAccessDenied when the target exists, as under DOS.
DosError Rename(const ShortText& from, const ShortText& to);
// Host-level safe replacement: makes `to` name the file `from` in one step (the
// target may exist; it is replaced atomically). Both in the same directory.
DosError ReplaceFile(const ShortText& from, const ShortText& to);
// Makes `link` a second name of `existing` (hard link); fails when link exists.
DosError LinkFile(const ShortText& existing, const ShortText& link);

enum class OpenMode { kReadOnly, kCreate, kAppend, kReadWrite, kCreateNew, kReadOnlyNoLink, kCreateNoLink };

class HeldDirectory;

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
  // 128 bytes, writing position at the end. kReadWrite: existing file, read and write
  // access, every byte as it is, position at the start.
  // For the program's own scratch files in directories others may write:
  // kCreateNew: a new empty file, made only when nothing stands under the name yet
  // (kFileExists otherwise, also for a symbolic link, which is never followed).
  // kReadOnlyNoLink: as kReadOnly, but a name that is a symbolic link is refused
  // (kAccessDenied).
  // kCreateNoLink: as kCreate, but a name that is a symbolic link is refused
  // (kAccessDenied) and never followed, for a file the user names for the run's output.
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
  // Cuts the file at the current position (a write of no bytes, under DOS).
  DosError Truncate();
  DosError Flush();   // buffered bytes to the host (and fsync when durable is set)
  DosError Sync();    // Flush, then fsync
  DosError Close();   // flushes; an error of the flush is reported here
  DosError LastError() const;

 private:
  friend class HeldDirectory;
  // Takes over a host file already opened and checked, as Open leaves it.
  void Adopt(int hostHandle, std::string hostPath, bool writable);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dos
