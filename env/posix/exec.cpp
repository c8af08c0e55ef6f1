// How Linux runs a DOS child: posix_spawn with the command tail as the one argument,
// standard input from /dev/null and standard output and error drained through the
// fast console output vector; plus the vector swap as signal dispositions.
#include "env/exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dosnames/host_errors.h"
#include "env/dos_paths.h"
#include "env/posix/child_output.h"
#include "env/posix/unpack_worker.h"

extern char** environ;

namespace dos {
namespace {

constexpr std::size_t kMaxCommandTail = 126;

ConsoleOutputHandler consoleOutputVector = nullptr;

// The dispositions the program had before the child was handed the break vectors.
bool vectorsSwapped = false;
struct sigaction savedInt;
struct sigaction savedQuit;

DosError StartError(int err) { return dosnames::FromErrno(err, dosnames::HostCall::kStart); }

// The host program a COMSPEC value names: a host path as it is, a DOS path mapped.
std::optional<std::string> ProgramHostPath(const ShortText& program) {
  if (program.empty()) return std::nullopt;
  if (program[0] == '/') return program.str();
  return HostPath(program);
}

void FeedConsoleVector(const unsigned char* bytes, ssize_t count) {
  const ConsoleOutputHandler handler = consoleOutputVector;
  if (handler == nullptr) return;
  for (ssize_t i = 0; i < count; ++i) handler(bytes[i]);
}

// A child started here: its end is its wait status.
class StartedChild final : public ChildEnd {
 public:
  explicit StartedChild(pid_t pid) : pid_(pid) {}
  bool Ended(int& status) override {
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) return true;
    if (done < 0 && errno != EINTR) status = -1;
    return false;
  }
  int WaitEnd() override {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }

 private:
  pid_t pid_;
};

}  // namespace

// Feeds every byte from fd to the console output vector until the writers close it,
// and waits for the child. A program the child left running in the background may
// keep the pipe open: once the child itself has ended, what is ready is taken and
// the drain stops. What the child wrote before its end fits in the pipe, so no more
// than one pipe's worth is taken afterwards: a background program that goes on
// writing cannot keep the drain going.
int DrainUntilEnd(int fd, ChildEnd& end) {
  unsigned char buffer[4096];
  int status = 0;
  bool ended = false;
  const int pipeSize = fcntl(fd, F_GETPIPE_SZ);
  std::size_t afterEnd = pipeSize > 0 ? static_cast<std::size_t>(pipeSize) : 65536;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, ended ? 0 : 50);
    if (polled < 0 && errno == EINTR) continue;
    if (polled > 0) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      FeedConsoleVector(buffer, got);
      if (ended) {
        if (static_cast<std::size_t>(got) >= afterEnd) break;
        afterEnd -= static_cast<std::size_t>(got);
        continue;
      }
    } else if (ended) {
      break;
    }
    // The child's end is looked for while output keeps coming too.
    if (end.Ended(status)) {
      ended = true;
    } else if (status == -1) {
      return -1;
    }
  }
  return ended ? status : end.WaitEnd();
}

ConsoleOutputHandler GetConsoleOutputVector() { return consoleOutputVector; }
void SetConsoleOutputVector(ConsoleOutputHandler handler) { consoleOutputVector = handler; }

void SwapVectors() {
  if (!vectorsSwapped) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &savedInt);
    sigaction(SIGQUIT, &ignore, &savedQuit);
    vectorsSwapped = true;
  } else {
    sigaction(SIGINT, &savedInt, nullptr);
    sigaction(SIGQUIT, &savedQuit, nullptr);
    vectorsSwapped = false;
  }
}

void HandDownWorkDir(const ShortText& workDir) {
  const std::optional<std::string> path = HostPath(workDir);
  struct stat st {};
  if (!path || stat(path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    unsetenv("QUARVO_WORKDIR");
    unsetenv("QUARVO_WORKDIR_ID");
    return;
  }
  const std::string id = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                         std::to_string(static_cast<unsigned long long>(st.st_ino));
  setenv("QUARVO_WORKDIR", path->c_str(), 1);
  setenv("QUARVO_WORKDIR_ID", id.c_str(), 1);
}

void HandDownWorkDir(const HeldDirectory& workDir) {
  const EntryInfo self = workDir.Self();
  if (self.type != EntryType::kDirectory) {
    unsetenv("QUARVO_WORKDIR");
    unsetenv("QUARVO_WORKDIR_ID");
    return;
  }
  setenv("QUARVO_WORKDIR", workDir.HostDirectory().c_str(), 1);
  setenv("QUARVO_WORKDIR_ID", FileIdentity(self).c_str(), 1);
}

ExecResult Exec(const ShortText& program, const ShortText& commandTail) {
  ExecResult result;
  const std::optional<std::string> path = ProgramHostPath(program);
  if (!path) {
    result.startError = DosError::kPathNotFound;
    return result;
  }
  // A directory or a device is no program, whatever its mode bits say.
  struct stat st {};
  if (stat(path->c_str(), &st) != 0) {
    result.startError = StartError(errno);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.startError = DosError::kAccessDenied;
    return result;
  }

  std::string tail = commandTail.str().substr(0, kMaxCommandTail);
  // Our own command processor runs in the unpacker worker, without an exec.
  if (std::optional<ExecResult> inWorker = RunInUnpackWorker(*path, st, tail)) return *inWorker;

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.startError = StartError(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);

  // The child starts with default break handling and nothing blocked, whatever the
  // parent's dispositions are while the vectors are swapped.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGTSTP);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string programPath = *path;
  char* argv[] = {programPath.data(), tail.data(), nullptr};
  pid_t pid = -1;
  // glibc's posix_spawn reports a failed exec in the child as its own result.
  const int spawnError = posix_spawn(&pid, path->c_str(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(pipeFds[1]);
  if (spawnError != 0) {
    close(pipeFds[0]);
    result.startError = StartError(spawnError);
    return result;
  }

  StartedChild child(pid);
  const int status = DrainUntilEnd(pipeFds[0], child);
  close(pipeFds[0]);
  return ResultOfStatus(status);
}

ExecResult ResultOfStatus(int status) {
  ExecResult result;
  if (status < 0) return result;  // lost track of the child: not a normal end
  if (WIFEXITED(status)) {
    result.normalEnd = true;
    result.exitCode = WEXITSTATUS(status);
  } else {
    result.normalEnd = false;
    result.exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
  }
  return result;
}

}  // namespace dos
