// Music modules: one description line per module, made from its song title.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "env/console.h"
#include "env/cp437.h"
#include "env/dos_attributes.h"
#include "env/dos_files.h"
#include "env/dos_search.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "recognise/module_formats.h"
#include "recognise/paths.h"
#include "sources/sources.h"

namespace {

// A MOD names its channel count in the four bytes at 1080; the 8 bytes after the
// title then belong to the description as well.
constexpr std::size_t kModTagOffset = 1080;
constexpr std::size_t kModExtraBytes = 8;

// Reads up to count bytes at offset; a short or unreadable file gives fewer (or none).
std::string_view ReadAt(dos::File& file, std::size_t offset, std::size_t count, char* buffer) {
  std::size_t done = 0;
  if (!Ok(file.Seek(static_cast<std::uint32_t>(offset)))) return {};
  if (!Ok(file.Read(buffer, count, done))) return {};
  return std::string_view(buffer, done);
}

void AppendNonZero(ShortText& text, std::string_view bytes) {
  for (char c : bytes) {
    if (c != 0) text += c;
  }
}

}  // namespace

DosError DescribeModule(const ShortText& name, const ShortText& dir, const ShortText& ext) {
  const ModuleFormat* format = FindModuleFormat(ext);
  if (format == nullptr) return DosError::kNone;

  // Title and, for a MOD with a 6CHN or 8CHN tag, the channel text.
  ShortText text;
  dos::File module;
  if (Ok(module.Open(dir + name, dos::OpenMode::kReadOnly))) {
    char buffer[64];
    std::string_view channels;
    if (ext == "mod") {
      const std::string_view tag = ReadAt(module, kModTagOffset, 4, buffer);
      if (tag == "6CHN") channels = " - 6 channels";
      if (tag == "8CHN") channels = " - 8 channels";
    }
    AppendNonZero(text, ReadAt(module, format->titleOffset, format->titleBytes, buffer));
    if (!channels.empty()) {
      AppendNonZero(text, ReadAt(module, format->titleBytes, kModExtraBytes, buffer));
      text += channels;
    }
    module.Close();
  }

  ShortText line(format->tag);
  line += ':';
  line += static_cast<char>(cp437::kHardSpace);
  line += text;
  line += static_cast<char>(cp437::kHardSpace);

  // One line more in the WorkDir's file_id.diz. A line that is not there in full leaves
  // no description at all: the caller keeps the old entry.
  const ShortText dizPath = runPaths.workDir + "file_id.diz";
  dos::File diz;
  const dos::OpenMode mode = FileExists(dizPath) ? dos::OpenMode::kAppend : dos::OpenMode::kCreate;
  DosError e = diz.Open(dizPath, mode);
  if (Ok(e)) e = diz.Write(line.view());
  if (Ok(e)) e = diz.Write(std::string_view("\r\n"));
  if (diz.IsOpen()) {
    const DosError closed = diz.Close();
    if (Ok(e)) e = closed;
  }
  if (!Ok(e)) {
    (void)dos::Erase(dizPath);
    return e;
  }

  // Echo, right of the file's progress line. The title's bytes are the module's own:
  // shown as glyphs, so none of them can move the cursor over the line.
  con::GotoXY(33, con::WhereY());
  con::TextColor(2);
  con::WriteLiteral(line);
  con::WriteLn();
  con::TextColor(7);
  return DosError::kNone;
}

DosError DescribeArchiveModules() {
  if (!fileJob.modulesExtracted || !fileJob.unpackerRan) return DosError::kNone;
  // Format by format, in the table's order.
  for (const ModuleFormat& format : kModuleFormats) {
    dos::SearchRec rec;
    DosError found = dos::FindFirst(runPaths.workDir + "*." + format.ext, dos::kAttrArchive, rec);
    while (Ok(found)) {
      const ShortText foundName = NamePart(rec.name) + "." + ExtPart(rec.name);
      const DosError e = DescribeModule(foundName, runPaths.workDir, LowerCase(ExtPart(rec.name)));
      dos::Erase(runPaths.workDir + foundName);
      if (!Ok(e)) return e;
      found = dos::FindNext(rec);
    }
  }
  return DosError::kNone;
}
