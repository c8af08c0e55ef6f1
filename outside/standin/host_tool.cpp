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

#include "dosnames/path_search.h"

extern char** environ;

namespace standin {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindHostTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (auto found = dosnames::SearchPath(path ? path : "", {name}, IsExecutableFile)) return found;
  const std::string fallback = "/usr/bin/" + name;
  if (IsExecutableFile(fallback)) return fallback;
  return std::nullopt;
}

ToolResult RunHostTool(const std::string& program, const std::vector<std::string>& args,
                       const std::function<bool(const char*, std::size_t)>& consume) {
  ToolResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;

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
    return result;
  }
  result.started = true;

  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (!consume(buffer, static_cast<std::size_t>(got))) {
      result.consumerStopped = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.success = !result.consumerStopped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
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
