// A small host tree for the file-service tests: mixed-case, long and dotted host
// names, names that fold alike, and marked (hidden, system, read-only) entries.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/temp_dir.h"

namespace env_files_test {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

inline void Mark(const std::filesystem::path& p, const char* text) {
  ::setxattr(p.c_str(), "user.DOSATTRIB", text, std::strlen(text), 0);
}

// Files/ holds:
//   DEMO.ZIP (5 bytes), README.TXT (1), ReadMe.txt (2), readme.txt (3), NOEXT,
//   small.txt, readonly.txt (mode 0444), hidden.dat ("0x22"), system.sys ("0x4"),
//   "A Long Host Name.txt", verylongname.txt, .dotfile,
//   sub/ (with inner.txt), Mixed/, hiddir/ ("0x12")
class Tree {
 public:
  Tree() {
    const auto f = files();
    WriteFile(f / "DEMO.ZIP", "PK\x03\x04x");
    WriteFile(f / "README.TXT", "1");
    WriteFile(f / "ReadMe.txt", "22");
    WriteFile(f / "readme.txt", "333");
    WriteFile(f / "NOEXT", "n");
    WriteFile(f / "small.txt", "small");
    WriteFile(f / "readonly.txt", "ro");
    ::chmod((f / "readonly.txt").c_str(), 0444);
    WriteFile(f / "hidden.dat", "h");
    Mark(f / "hidden.dat", "0x22");
    WriteFile(f / "system.sys", "s");
    Mark(f / "system.sys", "0x4");
    WriteFile(f / "A Long Host Name.txt", "long");
    WriteFile(f / "verylongname.txt", "vl");
    WriteFile(f / ".dotfile", "dot");
    WriteFile(f / "sub" / "inner.txt", "in");
    std::filesystem::create_directories(f / "Mixed");
    std::filesystem::create_directories(f / "hiddir");
    Mark(f / "hiddir", "0x12");
  }

  std::filesystem::path host() const { return dir_.path(); }
  std::filesystem::path files() const { return dir_.path() / "Files"; }
  // The DOS name of the tree's root, ending in "\".
  std::string dos() const { return dir_.dos(); }

 private:
  TempDir dir_;
};

// Keeps the process's current directory across a test that changes it.
class KeepCwd {
 public:
  KeepCwd() : saved_(std::filesystem::current_path()) {}
  ~KeepCwd() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

}  // namespace env_files_test
