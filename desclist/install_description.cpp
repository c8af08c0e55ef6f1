// The installation: one new entry, made from the WorkDir's material, appended to the
// list. An entry that cannot be written in full is taken back, so that the list keeps
// every other byte, and the file's line says so.
#include "desclist/desclist.h"
#include "desclist/entry_format.h"
#include "desclist/list_core.h"
#include "env/dos_files.h"
#include "env/file_truncate.h"
#include "recognise/paths.h"
#include "job/file_job.h"
#include "job/run_options.h"

namespace desclist {
namespace {

// The last byte of a list's text (after the end-of-file cut), or -1 when it is empty.
DosError LastTextByte(const ShortText& path, int& last) {
  last = -1;
  dos::File file;
  DosError e = file.Open(path, dos::OpenMode::kReadOnly);
  if (!Ok(e)) return e;
  std::uint64_t textEnd = kNoTextEnd;
  std::uint32_t size = 0;
  e = FindFileTextEnd(file, textEnd, size);
  if (!Ok(e)) return e;
  const std::uint64_t length = textEnd < size ? textEnd : size;
  if (length == 0) return DosError::kNone;
  e = file.Seek(static_cast<std::uint32_t>(length - 1));
  if (!Ok(e)) return e;
  std::uint8_t byte = 0;
  std::size_t done = 0;
  e = file.Read(&byte, 1, done);
  if (Ok(e) && done == 1) last = byte;
  return e;
}

// Copies the source's text (up to its first 0x1A) into the entry by the copy rules.
DosError CopySource(const ShortText& path, OutBuffer& out) {
  dos::File file;
  DosError e = file.Open(path, dos::OpenMode::kReadOnly);
  if (!Ok(e)) return e;
  FileSource source(file);
  ListReader reader(source, kNoTextEnd, 16 * 1024);
  CopyState state;
  const int width = fileJob.lineWidth;
  const ShortText& lineBreak = fileJob.lineBreak;
  std::uint8_t b = 0;
  while (reader.Get(b) && b != kEofMark) CopyRuleByte(state, b, width, lineBreak, out);
  e = reader.error();
  file.Close();
  return e;
}

// Writes the whole entry: the line end the list still lacks, the name, the text, the
// uploader line and codes, CR LF.
DosError WriteEntry(OutBuffer& out, int lastByte, const ShortText& sourcePath) {
  // A list whose text does not end with a line end would glue the entry onto
  // another file's line.
  if (lastByte >= 0 && !IsLineEnd(static_cast<std::uint8_t>(lastByte))) out.Put("\r\n");
  out.Put(fileJob.fileName.view());
  out.Put(' ');
  DosError e = DosError::kNone;
  if (fileJob.fileName == kSelfName) {
    out.Put(kSelfDescription);
  } else {
    e = CopySource(sourcePath, out);
    if (runOptions.addUploader && !fileJob.uploader.empty()) {
      out.Put(UploaderLine(fileJob.lineBreak, fileJob.uploader).view());
    }
    if (runOptions.bbbsMode) out.Put(CarriedCodes(fileJob.keptCodes, fileJob.uploader).view());
  }
  out.Put("\r\n");
  const DosError flushed = out.Flush();
  return Ok(e) ? flushed : e;
}

void EraseMaterial(const ShortText& diz, const ShortText& sdi) {
  if (fileJob.dizPresent) dos::Erase(diz);
  if (fileJob.sdiPresent) dos::Erase(sdi);
}

void Failed(DosError error) {
  ReportInstallFailure(error);
  fileJob.installFailed = true;
}

}  // namespace
}  // namespace desclist

void InstallDescription() {
  using namespace desclist;
  fileJob.installFailed = false;
  const ShortText diz = runPaths.workDir + "file_id.diz";
  const ShortText sdi = runPaths.workDir + "desc.sdi";
  fileJob.dizPresent = FileExists(diz);
  fileJob.sdiPresent = FileExists(sdi);
  const ShortText sourcePath = fileJob.dizPresent ? diz : sdi;
  const ShortText& name = fileJob.fileName;
  const ShortText& listPath = runPaths.descListPath;
  const bool self = name == kSelfName;

  // 1. No material: nothing is written; a removal made for this file stands.
  if (!self && !fileJob.dizPresent && !fileJob.sdiPresent) {
    if (ReplacementFailed(listPath, name)) {
      ClearPending();
    } else {
      FinishListUpdate();
    }
    return;
  }

  // 2. The old entry could not be taken out (already reported): the list stays as
  //    it is, holding the old entry.
  if (ReplacementFailed(listPath, name)) {
    ClearPending();
    if (!self) EraseMaterial(diz, sdi);
    fileJob.installFailed = true;
    return;
  }

  // 3. Replacing: the entry goes into the waiting new list, which then takes the
  //    list's place in one step.
  if (ReplacementPending(listPath, name)) {
    FileSink sink(PendingFile());
    OutBuffer out(sink);
    const DosError e = WriteEntry(out, PendingLastByte(), sourcePath);
    if (!self) EraseMaterial(diz, sdi);
    if (!Ok(e)) {
      AbandonPending();
      return Failed(e);
    }
    if (const DosError c = CommitPending(true); !Ok(c)) return Failed(c);
  } else {
    // 4. Appending: on a failed or short write the list is cut back to its length.
    FinishListUpdate();
    const bool existed = FileExists(listPath);
    int lastByte = -1;
    DosError e = DosError::kNone;
    if (existed) e = LastTextByte(listPath, lastByte);
    dos::File list;
    if (Ok(e)) e = list.Open(listPath, existed ? dos::OpenMode::kAppend : dos::OpenMode::kCreate);
    std::uint32_t startLength = 0;
    if (Ok(e)) e = list.Size(startLength);
    if (!Ok(e)) {
      if (list.IsOpen()) list.Close();
      if (!self) EraseMaterial(diz, sdi);
      return Failed(e);
    }
    FileSink sink(list);
    OutBuffer out(sink);
    e = WriteEntry(out, lastByte, sourcePath);
    if (Ok(e)) e = list.Sync();
    const DosError closed = list.Close();
    if (Ok(e)) e = closed;
    if (!self) EraseMaterial(diz, sdi);
    if (!Ok(e)) {
      if (existed) {
        dos::TruncateFile(listPath, startLength);
      } else {
        dos::Erase(listPath);
      }
      return Failed(e);
    }
    dos::SetAttributes(listPath, dos::kAttrHidden);
  }

  if (runOptions.toScreen) ShowSimListing(name, runPaths.targetDir);
}
