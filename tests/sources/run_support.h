// Shared pieces of the runner and execution tests: the recording command processor's
// record, and saving the run-wide state a test changes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "job/file_job.h"
#include "job/run_options.h"

namespace testing_support {

inline const std::string kRecorder = QUARVO_RECORDER;

struct RecordedCall {
  std::string tail;
  std::string cwd;
  std::string info;  // "argc=2 sigint=default stdin=0"
};

inline std::vector<RecordedCall> ReadCalls(const std::filesystem::path& record) {
  std::vector<RecordedCall> calls;
  std::ifstream in(record);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("call\t", 0) != 0) continue;
    std::istringstream fields(line.substr(5));
    RecordedCall c;
    std::getline(fields, c.tail, '\t');
    std::getline(fields, c.cwd, '\t');
    std::getline(fields, c.info, '\t');
    calls.push_back(c);
  }
  return calls;
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Keeps the process's directory and the run-wide records as they were.
class SavedRunState {
 public:
  SavedRunState()
      : cwd_(std::filesystem::current_path()), options_(runOptions), paths_(runPaths), job_(fileJob) {}
  ~SavedRunState() {
    std::error_code ec;
    std::filesystem::current_path(cwd_, ec);
    runOptions = options_;
    runPaths = paths_;
    fileJob = job_;
  }

 private:
  std::filesystem::path cwd_;
  RunOptions options_;
  RunPaths paths_;
  FileJob job_;
};

}  // namespace testing_support
