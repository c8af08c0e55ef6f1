// zip and lzh/lha, read in-process with libarchive. A zip is read through its central
// directory (the seekable reader), so members that are not asked for cost nothing.
#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"

namespace standin {
namespace {

// The archive file for libarchive: read, seek and skip on one descriptor. The zip
// reader seeks to each member's local header, so blocks are small, and a skip costs
// one lseek (libarchive's own file reader adds an fstat to each).
class ArchiveFile {
 public:
  explicit ArchiveFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ArchiveFile() {
    if (fd_ >= 0) close(fd_);
  }
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  // Opens a for reading through this file.
  int OpenFor(archive* a) {
    if (fd_ < 0) {
      archive_set_error(a, errno, "%s", std::strerror(errno));
      return ARCHIVE_FATAL;
    }
    archive_read_set_callback_data(a, this);
    archive_read_set_read_callback(a, &Read);
    archive_read_set_seek_callback(a, &Seek);
    archive_read_set_skip_callback(a, &Skip);
    return archive_read_open1(a);
  }

 private:
  static la_ssize_t Read(archive* a, void* self, const void** block) {
    ArchiveFile& f = *static_cast<ArchiveFile*>(self);
    for (;;) {
      const ssize_t got = read(f.fd_, f.buffer_, sizeof f.buffer_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) archive_set_error(a, errno, "%s", std::strerror(errno));
      *block = f.buffer_;
      return got;
    }
  }
  static la_int64_t Seek(archive*, void* self, la_int64_t offset, int whence) {
    return lseek(static_cast<ArchiveFile*>(self)->fd_, offset, whence);
  }
  static la_int64_t Skip(archive*, void* self, la_int64_t request) {
    ArchiveFile& f = *static_cast<ArchiveFile*>(self);
    const off_t at = lseek(f.fd_, 0, SEEK_CUR);
    if (at < 0 || lseek(f.fd_, request, SEEK_CUR) < 0) return 0;  // the reader reads past instead
    return request;
  }

  int fd_ = -1;
  char buffer_[4096];
};

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// Copies the current entry's data into the sink. Any warning counts: libarchive
// reports a bad checksum as a warning at the end of the data.
bool CopyData(archive* a, MemberSink& sink, bool& fatal) {
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t expected = 0;  // sparse entries come with gaps: refuse them
  for (;;) {
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) return true;
    if (r != ARCHIVE_OK) {
      fatal = r == ARCHIVE_FATAL;
      const char* why = archive_error_string(a);
      sink.Say(std::string("damaged member data: ") + (why ? why : "read error"));
      return false;
    }
    if (offset != expected) return false;
    if (!sink.Write(block, size)) return false;
    expected += static_cast<la_int64_t>(size);
  }
}

}  // namespace

bool ReadWithLibarchive(const Request& request, Format format) {
  MemberSink& sink = *request.sink;
  // The headers' own view of each member's type, and the member count, first.
  const HeaderWalk walk =
      format == Format::kZip ? WalkZipHeaders(request.archivePath) : WalkLzhHeaders(request.archivePath);
  if (walk.tooMany) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  std::optional<RegularPaths> zipPaths;
  if (format == Format::kZip) zipPaths.emplace(walk);

  // libarchive turns each member's DOS time into local time; with TZ unset the C
  // library looks at /etc/localtime again for every member. The times are not used.
  setenv("TZ", "UTC0", 1);
  ArchiveFile file(request.archivePath);
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return false;
  if (format == Format::kZip) archive_read_support_format_zip_seekable(a.get());
  else archive_read_support_format_lha(a.get());
  if (file.OpenFor(a.get()) != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    sink.Say(std::string("cannot read archive: ") + (why ? why : "unknown format"));
    return false;
  }
  bool readSomething = false;
  for (std::size_t index = 0;; ++index) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return true;
    if (r == ARCHIVE_FATAL) {
      const char* why = archive_error_string(a.get());
      sink.Say(std::string("damaged archive: ") + (why ? why : "read error"));
      return readSomething;
    }
    readSomething = true;
    if (index >= kMaxMembers) {  // the walk stopped short of what the reader finds
      sink.Say("more than " + std::to_string(kMaxMembers) + " members, no more taken");
      return true;
    }
    if (r == ARCHIVE_FAILED) continue;  // this entry only
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr) continue;
    // zip members are matched to the directory by name (the reader goes by offset),
    // lzh members by their place in the header chain.
    bool plainByHeaders = false;
    if (zipPaths) {
      const char* utf8 = archive_entry_pathname_utf8(entry);
      plainByHeaders = zipPaths->Regular(path) || (utf8 != nullptr && zipPaths->Regular(utf8));
    } else {
      plainByHeaders = index < walk.entries.size() && walk.entries[index].regular;
    }
    const bool regular = plainByHeaders && archive_entry_filetype(entry) == AE_IFREG &&
                         archive_entry_hardlink(entry) == nullptr &&
                         archive_entry_symlink(entry) == nullptr;
    const std::uint64_t declared =
        archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
            ? static_cast<std::uint64_t>(archive_entry_size(entry))
            : 0;
    const Request::Choice choice = request.Choose(path, regular, declared);
    if (choice.empty()) continue;
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    bool fatal = false;
    if (CopyData(a.get(), sink, fatal)) sink.Commit();
    else sink.Abort();
    if (fatal) return true;
  }
}

}  // namespace standin
