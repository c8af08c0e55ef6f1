// Starting host tools from the stand-ins.
#include "outside/standin/host_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace standin {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Where the build found each tool (CMake's find_program); empty when it did not.
struct BuiltInTool {
  std::string_view name;
  const char* path;
};
constexpr BuiltInTool kBuiltInTools[] = {
    {"unar", QUARVO_HOST_UNAR},
    {"lsar", QUARVO_HOST_LSAR},
};

}  // namespace

std::optional<std::string> FindHostTool(const std::string& name) {
#ifdef QUARVO_TEST_HOOKS
  // Test builds only: the tests' own programs stand in for the host tools.
  if (const char* dir = std::getenv("QUARVO_TEST_HOST_TOOLS"); dir != nullptr && *dir != '\0') {
    const std::string path = std::string(dir) + "/" + name;
    if (IsExecutableFile(path)) return path;
    return std::nullopt;
  }
#endif
  std::vector<std::string> places;
  for (const BuiltInTool& tool : kBuiltInTools) {
    if (tool.name == name && *tool.path == '/') places.emplace_back(tool.path);
  }
  places.push_back("/usr/bin/" + name);
  places.push_back("/bin/" + name);
  for (const std::string& place : places) {
    if (IsExecutableFile(place)) return place;
  }
  return std::nullopt;
}

HostToolOutput::~HostToolOutput() {
  if (pid_ > 0) Finish(true);
}

bool HostToolOutput::Start(const std::string& program, const std::vector<std::string>& args) {
  if (pid_ > 0) Finish(true);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return false;
  }
  pid_ = pid;
  fd_ = fds[0];
  return true;
}

std::size_t HostToolOutput::Read(char* out, std::size_t count) {
  if (fd_ < 0) return 0;
  for (;;) {
    const ssize_t got = read(fd_, out, count);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

ToolResult HostToolOutput::Finish(bool stop) {
  ToolResult result;
  if (pid_ <= 0) return result;
  result.started = true;
  if (stop) {
    kill(pid_, SIGKILL);
    result.consumerStopped = true;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result.success = !stop && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

ToolResult RunHostTool(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool(const char*, std::size_t)>& consume) {
  HostToolOutput tool;
  if (!tool.Start(program, args)) return {};
  char buffer[65536];
  for (;;) {
    const std::size_t got = tool.Read(buffer, sizeof buffer);
    if (got == 0) return tool.Finish(false);
    if (!consume(buffer, got)) return tool.Finish(true);
  }
}

ToolResult CaptureHostTool(const std::string& program, const std::vector<std::string>& args,
                           std::string& out, std::size_t maxBytes) {
  out.clear();
  return RunHostTool(program, args, [&](const char* bytes, std::size_t count) {
    if (out.size() + count > maxBytes) return false;
    out.append(bytes, count);
    return true;
  });
}

}  // namespace standin
