// Running a host tool for a stand-in: no shell, standard input from /dev/null, its
// standard output read by the stand-in, its standard error passed on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The host tool's path (7zz, unar, lsar): where the build found it, else /usr/bin,
// else /bin. Never through PATH: the caller's PATH may name the upload directory or
// the start directory, where anyone who uploads can plant a program.
std::optional<std::string> FindHostTool(const std::string& name);

struct ToolResult {
  bool started = false;
  bool success = false;  // ended normally with exit code 0
  bool consumerStopped = false;  // the consumer refused more output
};

// Runs program with args; each chunk of its standard output goes to consume, which
// returns false to stop reading (the tool is then ended).
ToolResult RunHostTool(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool(const char*, std::size_t)>& consume);

// The whole standard output, up to maxBytes (more counts as a failure).
ToolResult CaptureHostTool(const std::string& program, const std::vector<std::string>& args,
                           std::string& out, std::size_t maxBytes);

}  // namespace standin
