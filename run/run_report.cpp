// The run's tally, its exit code, the words for the DOS errors its files met, and the
// JSON Lines report.
#include "run/run_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "env/console.h"
#include "env/cp437.h"
#include "env/dos_files.h"
#include "env/dos_paths.h"
#include "env/host_notes.h"
#include "job/run_options.h"
#include "recognise/paths.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::array kOutcomes = {
    FileOutcome::kDescribed,    FileOutcome::kKept,        FileOutcome::kNoMaterial,
    FileOutcome::kNotSupported, FileOutcome::kTooSmall,    FileOutcome::kNotInstalled,
    FileOutcome::kPreviewed,    FileOutcome::kNotFound,
};

struct Tally {
  std::array<long, kOutcomes.size()> counts{};
  long files = 0;
  std::set<int> explained;  // DOS error codes already put into words
};

Tally& TheTally() {
  static Tally tally;
  return tally;
}

dos::File& ReportFile() {
  static dos::File file;
  return file;
}
ShortText& ReportPath() {
  static ShortText path;
  return path;
}

std::size_t IndexOf(FileOutcome outcome) {
  for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
    if (kOutcomes[i] == outcome) return i;
  }
  return 0;
}

// Screen text (code page 437 bytes) as UTF-8.
std::string Cp437Text(std::string_view bytes) { return cp437::TextToUtf8(bytes); }

bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<std::uint8_t>(s[i + k]);
      if ((c >> 6) != 0x2) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += n;
  }
  return true;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

const char* SourceName(DescriptionSource source) {
  switch (source) {
    case DescriptionSource::kFileIdDiz: return "FILE_ID.DIZ";
    case DescriptionSource::kDescSdi: return "DESC.SDI";
    case DescriptionSource::kModules: return "modules";
    case DescriptionSource::kEditor: return "editor";
    case DescriptionSource::kSelf: return "program";
    case DescriptionSource::kNone: break;
  }
  return nullptr;
}

// The messages that say why a file's description did not reach its list, as the
// file's line shows them; the error text runs from the first of them to the line's end.
constexpr std::string_view kFailureMessages[] = {
    kNotInstalledMessage,
    "Old description not removed: ",
    "Could not execute unpacker...",
};

std::string FailureText(std::string_view line) {
  std::size_t from = std::string_view::npos;
  for (std::string_view message : kFailureMessages) from = std::min(from, line.find(message));
  if (from == std::string_view::npos) return {};
  std::string_view text = line.substr(from);
  text = text.substr(0, text.find_first_of("\r\n"));
  return std::string(text);
}

// "(error 5)" on the file's line: the code put into words once for the run, with the
// file it was met on (the list, or the description file in the WorkDir).
void ExplainErrors(std::string_view text, const ShortText& dir) {
  constexpr std::string_view kMark = "(error ";
  for (std::size_t at = text.find(kMark); at != std::string_view::npos; at = text.find(kMark, at + 1)) {
    const std::size_t digits = at + kMark.size();
    const std::size_t close = text.find(')', digits);
    if (close == std::string_view::npos || close == digits || close - digits > 3) continue;
    int code = 0;
    bool number = true;
    for (char c : text.substr(digits, close - digits)) {
      if (c < '0' || c > '9') number = false;
      code = code * 10 + (c - '0');
    }
    if (!number || !TheTally().explained.insert(code).second) continue;
    const std::string_view before = text.substr(0, at);
    // The file the message names last before the number.
    const std::size_t diz = before.rfind("file_id.diz");
    const std::size_t list = before.rfind("descript.ion");
    std::string on;
    if (diz != std::string_view::npos && (list == std::string_view::npos || diz > list)) {
      on = runPaths.workDir.str() + "FILE_ID.DIZ";
    } else {
      const ShortText canonical = CanonicalPath(dir);
      on = (canonical.empty() ? dir : canonical).str() + "descript.ion";
    }
    host::Note("quarvo: error " + std::to_string(code) + ": " + DosErrorWords(code) + " on " +
               Cp437Text(on));
  }
}

// The host's spelling of a directory and of a file in it.
struct HostNames {
  std::string dir;
  std::string name;
};

HostNames HostNamesOf(const ShortText& dir, const ShortText& name) {
  HostNames names;
  const std::optional<std::string> file = dos::HostPath(dir + name);
  if (file && !file->empty()) {
    const std::size_t slash = file->find_last_of('/');
    names.dir = slash == 0 ? "/" : file->substr(0, slash);
    names.name = file->substr(slash + 1);
  } else {
    names.dir = Cp437Text(dir.view());
    names.name = Cp437Text(name.view());
  }
  return names;
}

void WriteReportLine(const ShortText& dir, const ShortText& name, const FileRecord& record) {
  dos::File& file = ReportFile();
  if (!file.IsOpen()) return;
  const HostNames host = HostNamesOf(dir, name);
  Json line = Json::object();
  line["dir"] = host.dir;
  line["name"] = host.name;
  if (!ValidUtf8(host.name)) line["name_hex"] = Hex(host.name);
  line["outcome"] = OutcomeName(record.outcome);
  if (const char* source = SourceName(record.source); source != nullptr) line["source"] = source;
  if (record.edited) line["edited"] = true;
  if (record.outcome == FileOutcome::kDescribed && !record.entry.empty()) {
    line["entry"] = record.entryUtf8 ? record.entry : Cp437Text(record.entry);
  }
  if (!record.error.empty()) line["error"] = Cp437Text(record.error);
  // Names that are no UTF-8 are shown with U+FFFD there (name_hex holds their bytes).
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  DosError e = file.Write(std::string_view(text));
  if (Ok(e)) e = file.Flush();
  if (!Ok(e)) {
    host::Note("quarvo: the report " + Cp437Text(ReportPath().view()) +
               " could not be written (error " + std::to_string(Code(e)) + ": " +
               DosErrorWords(Code(e)) + "); it is incomplete");
    file.Close();
  }
}

void Count(FileOutcome outcome) {
  Tally& tally = TheTally();
  ++tally.files;
  ++tally.counts[IndexOf(outcome)];
}

}  // namespace

const char* OutcomeName(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kDescribed: return "described";
    case FileOutcome::kKept: return "kept";
    case FileOutcome::kNoMaterial: return "no material";
    case FileOutcome::kNotSupported: return "not supported";
    case FileOutcome::kTooSmall: return "too small";
    case FileOutcome::kNotInstalled: return "not installed";
    case FileOutcome::kPreviewed: return "previewed only";
    case FileOutcome::kNotFound: return "not found";
  }
  return "";
}

std::string OutcomeCount(FileOutcome outcome, long count) {
  const std::string n = std::to_string(count);
  const bool one = count == 1;
  switch (outcome) {
    case FileOutcome::kDescribed: return n + " described";
    case FileOutcome::kKept: return n + (one ? " old entry kept" : " old entries kept");
    case FileOutcome::kNoMaterial: return n + " without description material";
    case FileOutcome::kNotSupported: return n + " not supported";
    case FileOutcome::kTooSmall: return n + " too small";
    case FileOutcome::kNotInstalled: return n + " not installed";
    case FileOutcome::kPreviewed: return n + " previewed only";
    case FileOutcome::kNotFound: return n + " not found";
  }
  return n;
}

const char* DosErrorWords(int code) {
  switch (code) {
    case 1: return "invalid function";
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "permission denied";
    case 6: return "invalid handle";
    case 8: return "not enough memory";
    case 11: return "bad format";
    case 15: return "invalid drive";
    case 16: return "the current directory cannot be removed";
    case 17: return "not the same device";
    case 18: return "no more files";
    case 19: return "read-only file system (write-protected disk)";
    case 80: return "the file exists";
    case 82: return "cannot make the directory entry";
    case 100: return "disk read error";
    case 101: return "disk write error (the disk may be full)";
    case 102: return "file not assigned";
    case 103: return "file not open";
    case 104: return "file not open for input";
    case 105: return "file not open for output";
    case 106: return "invalid numeric format";
  }
  return "unknown error";
}

int RunExitCode() {
  return TheTally().counts[IndexOf(FileOutcome::kNotInstalled)] > 0 ? kExitNotInstalled : 0;
}

void OpenRunReport(const ShortText& dosPath) {
  ReportPath() = dosPath;
  dos::File& file = ReportFile();
  const DosError e = file.Open(dosPath, dos::OpenMode::kCreateNoLink);
  if (Ok(e)) return;
  // As for a list that cannot be read: the run ends before it does anything, with
  // the error's code as its exit code.
  const int code = Code(e);
  if (con::WhereX() > 1) con::WriteLn();
  con::Write(ShortText("Runtime error " + std::to_string(code) + " writing "));
  con::WriteLiteral(dosPath);
  con::WriteLn();
  host::Note("quarvo: error " + std::to_string(code) + ": " + DosErrorWords(code) + " on " +
             Cp437Text(dosPath.view()) + " (the /REPORT: file)");
  con::Exit(code);
}

void BeginFileRecord() {
  const bool reportEntry = ReportFile().IsOpen();
  fileRecord = FileRecord{};
  fileRecord.reportEntry = reportEntry;
  con::StartLog();
}

namespace {

// Counts the file's outcome, with what its line said, and writes its report line.
void Settle(const ShortText& dir, const ShortText& name, FileRecord& record, const std::string& line) {
  // Whatever path said so on the file's line, the description is not in the list.
  if (line.find(kNotInstalledMessage) != std::string::npos) {
    record.outcome = FileOutcome::kNotInstalled;
  }
  if (record.error.empty()) record.error = FailureText(line);
  ExplainErrors(line, dir);
  Count(record.outcome);
  WriteReportLine(dir, name, record);
}

struct HeldRecord {
  ShortText dir;
  ShortText name;
  FileRecord record;
  std::string line;
};

std::vector<HeldRecord>& Held() {
  static std::vector<HeldRecord> held;
  return held;
}

}  // namespace

void EndFileRecord(const ShortText& dir, const ShortText& name, bool held) {
  std::string line = con::TakeLog();
  if (held) {
    Held().push_back({dir, name, fileRecord, std::move(line)});
    return;
  }
  Settle(dir, name, fileRecord, line);
}

void SettleHeldRecords(const std::vector<LateLine>& lines) {
  for (HeldRecord& held : Held()) {
    for (const LateLine& late : lines) {
      if (!(LowerCase(late.name) == LowerCase(held.name))) continue;
      // The commit kept another run's entry, or could not write the list.
      held.record.outcome = FileOutcome::kKept;
      held.record.entry.clear();
      held.line += late.line;
    }
    Settle(held.dir, held.name, held.record, held.line);
  }
  Held().clear();
}

void RecordTooSmall(const ShortText& dir, const ShortText& name) {
  fileRecord = FileRecord{};
  fileRecord.outcome = FileOutcome::kTooSmall;
  Count(FileOutcome::kTooSmall);
  WriteReportLine(dir, name, fileRecord);
}

std::string SummaryLine() {
  const Tally& tally = TheTally();
  if (tally.files == 0) return {};
  std::string line = "quarvo: " + std::to_string(tally.files) + (tally.files == 1 ? " file: " : " files: ");
  bool first = true;
  for (std::size_t i = 0; i < kOutcomes.size(); ++i) {
    if (tally.counts[i] == 0) continue;
    if (!first) line += ", ";
    line += OutcomeCount(kOutcomes[i], tally.counts[i]);
    first = false;
  }
  return line;
}
