// The installation: one new entry, made from the WorkDir's material, added to the list
// by the file's list update. An entry that cannot be written in full is taken back, so
// that the list keeps every other byte, and the file's line says so.
#include "desclist/desclist.h"

#include <algorithm>
#include <optional>
#include <string>

#include "desclist/entry_format.h"
#include "desclist/list_core.h"
#include "env/cp437.h"
#include "env/dos_files.h"
#include "env/dos_paths.h"
#include "job/file_job.h"
#include "job/file_outcome.h"
#include "job/run_options.h"
#include "job/work_dir_files.h"
#include "recognise/paths.h"
#include "recognise/material.h"

namespace desclist {
namespace {

// Copies the source's text (up to its first 0x1A) into the entry by the copy rules.
// The source is the WorkDir's file of that name, never a file a link there points to.
DosError CopySource(const std::string& name, OutBuffer& out) {
  dos::File file;
  DosError e = WorkDirFiles().OpenFile(name, dos::HeldDirectory::Access::kReadNoLink, file);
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

// The entry's name field: the file's name in lower case, or with /NAMES:HOST the host
// file's own spelling ("Demo.ZIP"), for Linux tools that match names with their case.
// The lookup folds A to Z, so it finds either. A long name is always in the spelling
// the pass listed it in (code page 437 for a UTF-8 name), quoted when it holds a space.
ShortText EntryName(const ShortText& dir) {
  // A UTF-8 list names a long name as the host spells it.
  if (fileJob.longName && fileJob.listUtf8 && !fileJob.hostName.empty()) {
    return ShortText(NameFieldOf(fileJob.hostName.view()));
  }
  if (fileJob.longName) return ShortText(NameFieldOf(fileJob.fileName.view()));
  if (!runOptions.hostNames) return fileJob.fileName;
  const std::optional<std::string> host = dos::HostPath(dir + fileJob.fileName);
  if (!host) return fileJob.fileName;
  const std::string_view base = std::string_view(*host).substr(host->find_last_of('/') + 1);
  // Only a spelling of the same name will do (it always is, unless the file went).
  return LowerCase(ShortText(base)) == fileJob.fileName ? ShortText(base) : fileJob.fileName;
}

// What an entry is made of, taken when the file is processed: the entry may be written
// later (with a pass's batch), when the material is gone and fileJob is another file's.
struct EntryMaking {
  ShortText name;        // the name field
  std::string text;      // the description, by the copy rules
  ShortText lineBreak;   // of the file's line settings
  EntryCodes codes;      // the lookup's
  bool self = false;     // the program's own entry
  bool addUploader = false;
  bool bbbsMode = false;
};

// Writes the whole entry: the line end the list still lacks, the name, the text, the
// uploader line and codes, CR LF.
DosError WriteEntry(OutBuffer& out, int lastByte, const EntryMaking& making, const EntryCodes& codes) {
  // A list whose text does not end with a line end would glue the entry onto
  // another file's line.
  if (lastByte >= 0 && !IsLineEnd(static_cast<std::uint8_t>(lastByte))) out.Put("\r\n");
  out.Put(making.name.view());
  out.Put(' ');
  if (making.self) {
    out.Put(kSelfDescription);
  } else {
    out.Put(making.text);
    if (making.addUploader && !codes.uploader.empty()) {
      out.Put(UploaderLine(making.lineBreak, codes.uploader).view());
    }
    if (making.bbbsMode) out.Put(CarriedCodes(codes.kept, codes.uploader).view());
  }
  out.Put("\r\n");
  return out.Flush();
}

void EraseMaterial(const std::string& diz, const std::string& sdi) {
  if (fileJob.dizPresent) (void)EraseWorkFile(diz);
  if (fileJob.sdiPresent) (void)EraseWorkFile(sdi);
}

}  // namespace
}  // namespace desclist

void InstallDescription(ListUpdate& update) {
  using namespace desclist;
  fileJob.installFailed = false;
  const std::string diz = WorkFileName(kDizName);
  const std::string sdi = WorkFileName(kSdiName);
  fileJob.dizPresent = WorkFilePresent(diz);
  fileJob.sdiPresent = WorkFilePresent(sdi);
  const std::string& source = fileJob.dizPresent ? diz : sdi;
  const bool self = fileJob.fileName == kSelfName;

  // No material: nothing is written; a removal made for this file stands.
  if (!self && !fileJob.dizPresent && !fileJob.sdiPresent) {
    fileRecord.outcome = FileOutcome::kNoMaterial;
    update.Commit();
    return;
  }
  if (self) {
    fileRecord.source = DescriptionSource::kSelf;
  } else if (fileRecord.source == DescriptionSource::kNone) {
    fileRecord.source = fileJob.dizPresent ? DescriptionSource::kFileIdDiz : DescriptionSource::kDescSdi;
  }

  // Into the new list that replaces the old entry in one step, or at the list's end.
  EntryMaking making;
  making.name = EntryName(update.dir());
  making.lineBreak = fileJob.lineBreak;
  making.codes = EntryCodes{fileJob.keptCodes, fileJob.uploader};
  making.self = self;
  making.addUploader = runOptions.addUploader;
  making.bbbsMode = runOptions.bbbsMode;
  DosError read = DosError::kNone;
  if (!self) {
    StringSink sink(making.text);
    OutBuffer out(sink);
    read = CopySource(source, out);
    if (Ok(read)) read = out.Flush();
    // The description's code page text goes into a UTF-8 list converted; its lines are
    // broken by characters, as the copy counts the source's bytes.
    if (fileJob.listUtf8) making.text = cp437::TextToUtf8(making.text);
  }
  // The old entry's codes as the lookup found them, or as the list holds them now when
  // another run changed it since.
  const ListUpdate::Outcome outcome =
      !Ok(read) ? update.Fail(read)
                : update.Append([making](OutBuffer& out, int lastByte, const EntryCodes* rechecked) {
                    return WriteEntry(out, lastByte, making, rechecked != nullptr ? *rechecked : making.codes);
                  });
  if (!self) EraseMaterial(diz, sdi);
  // Not installed: a failure, or another run's entry that the policy keeps (said on
  // the file's line either way).
  if (outcome != ListUpdate::Outcome::kInstalled) {
    fileJob.installFailed = true;
    fileRecord.outcome =
        outcome == ListUpdate::Outcome::kKept ? FileOutcome::kKept : FileOutcome::kNotInstalled;
    return;
  }
  fileRecord.outcome = FileOutcome::kDescribed;
  fileRecord.entryUtf8 = fileJob.listUtf8;
  // For the run's report: the entry as written, without its line end.
  if (fileRecord.reportEntry) {
    std::string entry;
    StringSink sink(entry);
    OutBuffer out(sink);
    (void)WriteEntry(out, -1, making, making.codes);
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    fileRecord.entry = std::move(entry);
  }

  if (runOptions.toScreen) ShowSimListing(update);
}
