// Fixtures for the end-to-end tests: a file area in a temporary directory, archives made
// by the host's own archivers, music module images, and a reader for the transcript.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace pipeline_test {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

using Members = std::vector<std::pair<std::string, std::string>>;

inline const std::string kFF = "\xFF";     // the hard space in a file
inline const std::string kNbsp = "\u00A0";  // the same byte on the transcript

// Bytes that no archiver can shrink, so every archive is well over the 1000-byte floor.
inline std::string Filler(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// ---- Music modules -------------------------------------------------------------

inline std::string Padded(std::string s, std::size_t n) {
  s.resize(n, '\0');
  return s;
}

inline std::string ModImage(const std::string& title, const std::string& tag,
                            const std::string& sample = "") {
  std::string b = Padded(title, 20) + Padded(sample, 8);
  b.resize(1080, '\0');
  b += tag;
  return b + Filler(1200, 7);
}
inline std::string XmImage(const std::string& title) {
  return "Extended Module: " + Padded(title, 20) + "\x1A" + "FastTracker v2.00   " +
         Filler(1500, 8);
}
inline std::string S3mImage(const std::string& title) {
  std::string b = Padded(title, 28) + "\x1A\x10";
  b.resize(44, '\0');
  return b + "SCRM" + Filler(1400, 9);
}
inline std::string MtmImage(const std::string& title) {
  return std::string("MTM\x10") + Padded(title, 20) + Filler(1200, 10);
}
inline std::string UltImage(const std::string& title) {
  return "MAS_UTrack_V004" + Padded(title, 32) + Filler(1200, 11);
}
inline std::string FarImage(const std::string& title) {
  return std::string("FAR\xFE") + Padded(title, 40) + Filler(1200, 12);
}
inline std::string StmImage(const std::string& title) {
  return Padded(title, 20) + "!Scream!" + Filler(1200, 13);
}
inline std::string Six69Image(const std::string& title) {
  return "if" + Padded(title, 20) + Filler(1200, 14);
}

// The line a module gives in a description list entry (no old entry, BBBS form).
inline std::string ModuleText(const std::string& tag, const std::string& text) {
  return tag + ":" + kFF + text + kFF;
}

// ---- Archives ------------------------------------------------------------------

enum class Format { kZip, kArj, kLzh };

inline const char* FormatName(Format f) {
  switch (f) {
    case Format::kZip: return "zip";
    case Format::kArj: return "arj";
    case Format::kLzh: return "lzh";
  }
  return "?";
}

// Makes an archive at `archive` holding the members (bare names) with the host tool.
inline void MakeArchive(Format format, const fs::path& archive, const Members& members) {
  TempDir stage;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : members) {
    WriteFile(stage.path() / name, bytes);
    names.push_back(name);
  }
  fs::create_directories(archive.parent_path());
  const fs::path made = stage.path() / (std::string("out.") + FormatName(format));
  std::vector<std::string> args;
  std::string tool;
  switch (format) {
    case Format::kZip: tool = "/usr/bin/zip"; args = {"-q", "-X", made.string()}; break;
    case Format::kArj: tool = "/usr/bin/arj"; args = {"a", "-y", made.string()}; break;
    case Format::kLzh: tool = "/usr/bin/jlha"; args = {"a", made.string()}; break;
  }
  args.insert(args.end(), names.begin(), names.end());
  const RunResult r = testing_support::RunProgram(tool, args, stage.path());
  ASSERT_EQ(r.exitCode, 0) << tool << ": " << r.out << r.err;
  fs::copy_file(made, archive, fs::copy_options::overwrite_existing);
}

// Zoo and ARC-style archives have no creator on this host: the byte-level builder of the
// unpacker tests writes them (stored members). ARC's layout is what PAK extends.
inline void MakeByteArchive(const std::string& format, const fs::path& archive,
                            const Members& members) {
  std::string json = "[";
  for (const auto& [name, bytes] : members) {
    if (json.size() > 1) json += ",";
    json += "{\"name\": \"" + name + "\", \"data\": \"";
    for (char c : bytes) {
      if (c == '\r') json += "\\r";
      else if (c == '\n') json += "\\n";
      else if (c == '"' || c == '\\') json += std::string("\\") + c;
      else json += c;
    }
    json += "\"}";
  }
  json += "]";
  fs::create_directories(archive.parent_path());
  const RunResult r = testing_support::RunProgram(
      "/usr/bin/env",
      {"python3", std::string(QUARVO_SOURCE_DIR) + "/tests/outside/fixtures.py", format,
       archive.string(), json},
      archive.parent_path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// ---- Running the program in a file area ------------------------------------------

// The transcript as rows, each without its line end and trailing spaces.
inline std::vector<std::string> Rows(const std::string& out) {
  std::vector<std::string> rows;
  std::string row;
  auto flush = [&] {
    while (!row.empty() && (row.back() == ' ' || row.back() == '\r')) row.pop_back();
    rows.push_back(row);
    row.clear();
  };
  for (char c : out) {
    if (c == '\n') flush();
    else row += c;
  }
  if (!row.empty()) flush();
  return rows;
}

// The transcript's lines as the program wrote them (a text longer than the screen's
// 80 columns is one line there already).
inline std::vector<std::string> Lines(const std::string& out) { return Rows(out); }

// What follows "Processing NAME  " (NAME as the search gives it) on its line; "<absent>"
// when no line begins so.
inline std::string LineOf(const std::string& out, const std::string& upperName) {
  const std::string head = "Processing " + upperName + "  ";
  for (const auto& r : Lines(out)) {
    if (r.rfind(head, 0) == 0) return r.substr(head.size());
    if (r == "Processing " + upperName) return "";
  }
  return "<absent>";
}

inline bool HasRow(const std::string& out, const std::string& line) {
  const auto lines = Lines(out);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The lock file that every run keeps beside a list it has read is left out: it stays
// there for good, by design.
inline const std::string kListLock = ".descript.ion.lock";

// Whether a scratch file of the list (a dot-name other than the lock file) is left.
inline bool ScratchLeft(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (n[0] == '.' && n != kListLock) return true;
  }
  return false;
}

inline std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != kListLock) names.insert(e.path().filename().string());
  }
  return names;
}

class AreaTest : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                std::vector<std::string> env = {}) {
    env.push_back("-COMSPEC");
    RunResult r = testing_support::RunQuarvo(args, area_.path(), input, env);
    last_ = r.out;
    return r;
  }
  fs::path At(const std::string& name) const { return area_.path() / name; }
  void Put(const std::string& name, const std::string& bytes) { WriteFile(At(name), bytes); }
  void PutArchive(Format f, const std::string& name, const Members& members) {
    MakeArchive(f, At(name), members);
  }
  // The list as the program left it (its host name is the program's lower case one).
  std::string List(const std::string& sub = "") const {
    const fs::path dir = area_.path() / sub;
    if (fs::exists(dir / "DESCRIPT.ION")) return ReadFile(dir / "DESCRIPT.ION");
    return ReadFile(dir / "descript.ion");
  }
  void PutList(const std::string& bytes) { Put("descript.ion", bytes); }
  // What the area holds besides the given files.
  std::set<std::string> Extra(const std::set<std::string>& expected) const {
    std::set<std::string> extra;
    for (const auto& n : Listing(area_.path()))
      if (!expected.count(n)) extra.insert(n);
    return extra;
  }

  TempDir area_;
  std::string last_;
};

// An archive member that makes any archive large enough to be processed.
inline std::pair<std::string, std::string> Payload(unsigned seed = 3) {
  return {"PROGRAM.EXE", Filler(2000, seed)};
}

}  // namespace pipeline_test
