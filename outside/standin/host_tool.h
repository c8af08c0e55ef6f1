// Running a host tool for a stand-in: no shell, standard input from /dev/null, its
// standard output read by the stand-in, its standard error passed on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The host tool's path (unar, lsar): where the build found it, else /usr/bin,
// else /bin. Never through PATH: the caller's PATH may name the upload directory or
// the start directory, where anyone who uploads can plant a program.
std::optional<std::string> FindHostTool(const std::string& name);

struct ToolResult {
  bool started = false;
  bool success = false;  // ended normally with exit code 0
  bool consumerStopped = false;  // the consumer refused more output
};

// A host tool whose standard output is read as the caller asks for it.
class HostToolOutput {
 public:
  HostToolOutput() = default;
  ~HostToolOutput();  // ends the tool if it still runs
  HostToolOutput(const HostToolOutput&) = delete;
  HostToolOutput& operator=(const HostToolOutput&) = delete;

  // Starts program with args; false when it could not be started.
  bool Start(const std::string& program, const std::vector<std::string>& args);
  // Up to count bytes of its output; 0 at the end of it (or on a read error).
  std::size_t Read(char* out, std::size_t count);
  // Waits for the tool, killing it first when stop is true (the rest of its output is
  // not wanted).
  ToolResult Finish(bool stop);

 private:
  int pid_ = -1;
  int fd_ = -1;
};

// Runs program with args; each chunk of its standard output goes to consume, which
// returns false to stop reading (the tool is then ended).
ToolResult RunHostTool(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool(const char*, std::size_t)>& consume);

// The whole standard output, up to maxBytes (more counts as a failure).
ToolResult CaptureHostTool(const std::string& program, const std::vector<std::string>& args,
                           std::string& out, std::size_t maxBytes);

}  // namespace standin
