// Music modules: one description line per module, made from its song title.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "env/console.h"
#include "env/cp437.h"
#include "env/dos_attributes.h"
#include "env/dos_files.h"
#include "env/held_directory.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "job/work_dir_files.h"
#include "recognise/module_formats.h"
#include "recognise/paths.h"
#include "sources/sources.h"
#include "recognise/material.h"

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

namespace {

// Opens the WorkDir's file_id.diz for one line more at its end: the file that stands
// there, or a new one. A name that is no plain file (a link) is refused.
DosError OpenDizForAppend(dos::File& diz) {
  using Access = dos::HeldDirectory::Access;
  const dos::HeldDirectory& work = WorkDirFiles();
  const std::string name = WorkFileName(kDizName);
  const dos::EntryType type = work.Info(name).type;
  if (type == dos::EntryType::kMissing) {
    const DosError e = work.OpenFile(kDizName, Access::kCreateNew, diz);
    if (e != DosError::kFileExists) return e;  // else made meanwhile: appended to
  } else if (type != dos::EntryType::kFile) {
    return DosError::kAccessDenied;
  }
  return work.OpenFile(name, Access::kAppend, diz);
}

// The module's description line: its tag, then the title and, for a MOD with a 6CHN
// or 8CHN tag, the channel text. A module that cannot be read gives an empty title.
ShortText ModuleLine(const ModuleFormat& format, dos::File& module, const ShortText& ext) {
  ShortText text;
  if (module.IsOpen()) {
    char buffer[64];
    std::string_view channels;
    if (ext == "mod") {
      const std::string_view tag = ReadAt(module, kModTagOffset, 4, buffer);
      if (tag == "6CHN") channels = " - 6 channels";
      if (tag == "8CHN") channels = " - 8 channels";
    }
    AppendNonZero(text, ReadAt(module, format.titleOffset, format.titleBytes, buffer));
    if (!channels.empty()) {
      AppendNonZero(text, ReadAt(module, format.titleBytes, kModExtraBytes, buffer));
      text += channels;
    }
    module.Close();
  }
  ShortText line(format.tag);
  line += ':';
  line += static_cast<char>(cp437::kHardSpace);
  line += text;
  line += static_cast<char>(cp437::kHardSpace);
  return line;
}

// Adds the line to the WorkDir's file_id.diz and echoes it. A line that is not there
// in full leaves no description at all: the caller keeps the old entry.
DosError AddModuleLine(const ShortText& line) {
  dos::File diz;
  DosError e = OpenDizForAppend(diz);
  if (Ok(e)) e = diz.Write(line.view());
  if (Ok(e)) e = diz.Write(std::string_view("\r\n"));
  if (diz.IsOpen()) {
    const DosError closed = diz.Close();
    if (Ok(e)) e = closed;
  }
  if (!Ok(e)) {
    (void)EraseWorkFile(WorkFileName(kDizName));
    return e;
  }

  // Echo, right of the file's progress line. The title's bytes are the module's own:
  // shown as glyphs, so none of them can move the cursor over the line. A long name
  // that reaches past the column is not written over.
  if (con::WhereX() < 33) con::GotoXY(33, con::WhereY());
  con::TextColor(2);
  con::WriteLiteral(line);
  con::WriteLn();
  con::TextColor(7);
  return DosError::kNone;
}

}  // namespace

DosError DescribeModule(const ShortText& name, const ShortText& dir, const ShortText& ext) {
  const ModuleFormat* format = FindModuleFormat(ext);
  if (format == nullptr) return DosError::kNone;
  dos::File module;
  (void)module.Open(dir + name, dos::OpenMode::kReadOnly);
  return AddModuleLine(ModuleLine(*format, module, ext));
}

DosError DescribeArchiveModules() {
  if (!fileJob.modulesExtracted || !fileJob.unpackerRan) return DosError::kNone;
  const dos::HeldDirectory& work = WorkDirFiles();
  const std::vector<std::string> names = work.ShortNames();
  // Format by format, in the table's order; only the plain files the unpacker left.
  for (const ModuleFormat& format : kModuleFormats) {
    for (const std::string& name : names) {
      const ShortText ext = LowerCase(ExtPart(ShortText(name)));
      if (ext.view() != format.ext || work.Info(name).type != dos::EntryType::kFile) continue;
      dos::File module;
      (void)work.OpenFile(name, dos::HeldDirectory::Access::kReadNoLink, module);
      const DosError e = AddModuleLine(ModuleLine(format, module, ext));
      (void)EraseWorkFile(name);
      if (!Ok(e)) return e;
    }
  }
  return DosError::kNone;
}
