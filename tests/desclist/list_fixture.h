// Helpers of the description-list tests: running the stream cores over memory, and a
// directory with a WorkDir in which the list functions run on real files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "desclist/desclist.h"
#include "job/work_dir_files.h"
#include "desclist/entry_reader.h"
#include "desclist/list_core.h"
#include "env/dos_attributes.h"
#include "env/screen.h"
#include "job/file_job.h"
#include "job/run_options.h"
#include "tests/support/temp_dir.h"

namespace desclist_test {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The text end of an in-memory list, found as for a file.
inline std::uint64_t MemoryTextEnd(std::string_view list) {
  return desclist::TextEnd(list.size(), list);
}

struct Lookup {
  bool found = false;
  std::string keptCodes;
  std::string uploader;
  friend bool operator==(const Lookup&, const Lookup&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Lookup& l) {
  return os << "{found=" << l.found << " kept='" << l.keptCodes << "' uploader='" << l.uploader
            << "'}";
}

inline Lookup LookupIn(std::string_view list, std::string_view name,
                       std::size_t bufferSize = desclist::ListReader::kDefaultBufferSize) {
  desclist::MemorySource source(list);
  desclist::ListReader reader(source, MemoryTextEnd(list), bufferSize);
  ShortText kept = " ";
  ShortText uploader;
  Lookup result;
  result.found = desclist::LookupEntry(reader, ShortText(name), kept, uploader);
  result.keptCodes = kept.str();
  result.uploader = uploader.str();
  return result;
}

inline std::string RemoveIn(std::string_view list, std::string_view name,
                            std::size_t bufferSize = desclist::ListReader::kDefaultBufferSize) {
  desclist::MemorySource source(list);
  desclist::ListReader reader(source, MemoryTextEnd(list), bufferSize);
  std::string out;
  desclist::StringSink sink(out);
  desclist::OutBuffer buffer(sink, 512);
  desclist::CopyWithoutEntries(reader, ShortText(name), buffer);
  buffer.Flush();
  return out;
}

// A target directory with a WorkDir inside, set as the run's paths; FileJob and
// RunOptions start as the pipeline leaves them for a BBBS-mode file.
class ListDir {
 public:
  ListDir() {
    std::filesystem::create_directories(WorkHost());
    runOptions = RunOptions{};
    runPaths = RunPaths{};
    runPaths.targetDir = Dos();
    runPaths.workDir = ShortText(Dos() + "WORK\\");
    passWorkDir = PassWorkDir{};  // held anew at its first use
    runPaths.descListPath = ShortText(Dos() + "descript.ion");
    fileJob = FileJob{};
    fileJob.lineWidth = 46;
    fileJob.lineBreak = "@n";
    fileJob.keptCodes = " ";
  }

  const std::filesystem::path& Host() const { return dir_.path(); }
  std::filesystem::path WorkHost() const { return dir_.path() / "work"; }
  std::string Dos() const { return dir_.dos(); }
  ShortText DosDir() const { return ShortText(Dos()); }

  std::filesystem::path ListHost() const { return Host() / "descript.ion"; }
  std::string List() const { return ReadFile(ListHost()); }
  void SetList(std::string_view bytes) const { WriteFile(ListHost(), bytes); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Host() / name); }
  bool ScratchLeft() const;

  std::uint8_t Attributes(const std::string& name) const {
    std::uint8_t attr = 0xFF;
    dos::GetAttributes(ShortText(Dos() + name), attr);
    return attr;
  }

  // The file being processed, with its description material in the WorkDir.
  void Describe(const std::string& fileName, std::string_view diz) const {
    fileJob.fileName = ShortText(fileName);
    WriteFile(WorkHost() / "file_id.diz", diz);
  }

 private:
  TempDir dir_;
};

// Whether a scratch file of the list (a dot-name other than the lock file, which stays
// for good) is left in `dir`.
inline bool ScratchLeft(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n[0] == '.' && n != ".descript.ion.lock") return true;
  }
  return false;
}
inline bool ListDir::ScratchLeft() const { return desclist_test::ScratchLeft(Host()); }

// The installation for the file being processed, in a list update of its own.
inline void Install(const ShortText& dir) {
  ListUpdate update(dir, fileJob.fileName, RunListPolicy());
  InstallDescription(update);
}

// The screen as text rows and attributes, for the preview's tests.
inline std::string ScreenRow(int row) {  // row from 1
  std::string text;
  for (int c = 0; c < bios::kColumns; ++c) text.push_back(static_cast<char>(bios::Screen()[(row - 1) * bios::kColumns + c].ch));
  return text;
}
// The whole screen, row after row.
inline std::string ScreenText() {
  std::string all;
  for (int row = 1; row <= bios::kRows; ++row) all += ScreenRow(row) + "\n";
  return all;
}
inline bios::Cell ScreenCell(int column, int row) {  // both from 1
  return bios::Screen()[(row - 1) * bios::kColumns + (column - 1)];
}

}  // namespace desclist_test
