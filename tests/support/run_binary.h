// Runs a built program in a directory with arguments and standard input, and gives
// back its standard output (the plain transcript when it is not a terminal) and exit code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;  // -1 when killed by a signal
};

inline std::string BinPath(const std::string& name) { return std::string(QUARVO_BIN_DIR) + "/" + name; }

// The programs run in a UTF-8 locale unless a test names one (the plain transcript
// follows the locale's character set): env with LC_ALL=C.UTF-8 in front.
inline std::vector<std::string> WithLocale(const std::vector<std::string>& env) {
  for (const auto& e : env) {
    if (e.rfind("LC_ALL=", 0) == 0 || e == "-LC_ALL") return env;
  }
  std::vector<std::string> with = {"LC_ALL=C.UTF-8"};
  with.insert(with.end(), env.begin(), env.end());
  return with;
}

// Reads a started child's standard output and error to their ends (after what `r`
// holds already) and waits for it; a child that writes nothing for a minute is killed.
inline RunResult Collect(pid_t pid, int outFd, int errFd, RunResult r = {}) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    const int ready = poll(fds, 2, 60000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      kill(pid, SIGKILL);  // a program that hangs is ended, so the wait below returns
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) { close(fds[i].fd); fds[i].fd = -1; --open; continue; }
      (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
    }
  }
  for (auto& f : fds) if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// env: extra "NAME=value" entries, or "-NAME" to remove NAME from the environment.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd, const std::string& input = "",
                            const std::vector<std::string>& givenEnv = {}) {
  const std::vector<std::string> env = WithLocale(givenEnv);
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(inPipe[1]); close(outPipe[0]); close(errPipe[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& e : env) {
      if (!e.empty() && e[0] == '-') unsetenv(e.c_str() + 1);
      else putenv(strdup(e.c_str()));
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(inPipe[0]); close(outPipe[1]); close(errPipe[1]);
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    ssize_t w = write(inPipe[1], input.data(), input.size());
    (void)w;
  }
  close(inPipe[1]);
  return Collect(pid, outPipe[0], errPipe[0]);
}

// A program started without waiting for it: several can run at once. Its standard input
// is empty; its output is read by Finish (or, line by line from standard error, by
// WaitForErr) after it has been started.
struct Started {
  pid_t pid = -1;
  int outFd = -1;
  int errFd = -1;
  std::string err;  // what WaitForErr has read so far
};

// env as for RunProgram. The environment is built before the fork, so the child only
// changes directory and execs.
inline Started StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& cwd,
                            const std::vector<std::string>& givenEnv = {}) {
  const std::vector<std::string> env = WithLocale(givenEnv);
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    for (const auto& change : env) {
      const std::string name = change[0] == '-' ? change.substr(1) : change.substr(0, change.find('='));
      if (entry.rfind(name + "=", 0) == 0) dropped = true;
    }
    if (!dropped) envText.push_back(entry);
  }
  for (const auto& change : env) if (!change.empty() && change[0] != '-') envText.push_back(change);
  std::vector<char*> envp, argv;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string dir = cwd.string();

  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return {};
  Started s;
  s.pid = fork();
  if (s.pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);
  s.outFd = outPipe[0];
  s.errFd = errPipe[0];
  return s;
}

// Reads standard error until it holds `text` or the program closes it (false then), for
// at most timeout_ms.
inline bool WaitForErr(Started& s, const std::string& text, int timeout_ms = 60000) {
  char buf[4096];
  while (s.err.find(text) == std::string::npos) {
    pollfd fd{s.errFd, POLLIN, 0};
    const int ready = poll(&fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(s.errFd, buf, sizeof buf);
    if (n <= 0) return false;
    s.err.append(buf, static_cast<size_t>(n));
  }
  return true;
}

// Waits for a started program and gives its output and exit code.
inline RunResult Finish(Started& s) {
  RunResult r;
  r.err = s.err;
  r = Collect(s.pid, s.outFd, s.errFd, r);
  s.pid = -1;
  return r;
}

inline RunResult RunQuarvo(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                           const std::string& input = "", const std::vector<std::string>& env = {}) {
  return RunProgram(BinPath("quarvo"), args, cwd, input, env);
}

}  // namespace testing_support
