// zip and lzh/lha, read in-process with libarchive.
#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "outside/standin/standin.h"

namespace standin {
namespace {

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
  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return false;
  if (format == Format::kZip) archive_read_support_format_zip(a.get());
  else archive_read_support_format_lha(a.get());
  MemberSink& sink = *request.sink;
  if (archive_read_open_filename(a.get(), request.archivePath.c_str(), 65536) != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    sink.Say(std::string("cannot read archive: ") + (why ? why : "unknown format"));
    return false;
  }
  bool readSomething = false;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return true;
    if (r == ARCHIVE_FATAL) {
      const char* why = archive_error_string(a.get());
      sink.Say(std::string("damaged archive: ") + (why ? why : "read error"));
      return readSomething;
    }
    readSomething = true;
    if (r == ARCHIVE_FAILED) continue;  // this entry only
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr) continue;
    const bool regular = archive_entry_filetype(entry) == AE_IFREG &&
                         archive_entry_hardlink(entry) == nullptr &&
                         archive_entry_symlink(entry) == nullptr;
    const std::uint64_t declared =
        archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
            ? static_cast<std::uint64_t>(archive_entry_size(entry))
            : 0;
    const std::string shortName = request.Choose(path, regular, declared);
    if (shortName.empty()) continue;
    if (!sink.Begin(shortName)) continue;
    bool fatal = false;
    if (CopyData(a.get(), sink, fatal)) sink.Commit();
    else sink.Abort();
    if (fatal) return true;
  }
}

}  // namespace standin
