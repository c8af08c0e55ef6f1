// zip and lzh/lha, read in-process with libarchive. A zip is read through its central
// directory (the seekable reader), so members that are not asked for cost nothing.
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>

#include "outside/standin/member_types.h"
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

  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  if (!a) return false;
  if (format == Format::kZip) archive_read_support_format_zip_seekable(a.get());
  else archive_read_support_format_lha(a.get());
  if (archive_read_open_filename(a.get(), request.archivePath.c_str(), 65536) != ARCHIVE_OK) {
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
