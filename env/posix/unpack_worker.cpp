// The unpacker worker's quarvo side: started at the first call of our own command
// processor, handed each such call, started again at the next call when it has gone.
// A call goes with what a started child would get: the tail, the environment as it is
// now, the umask, the current directory (as a descriptor) and the write end of the
// output capture, which is drained here as for a started child.
#include "env/posix/unpack_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dosnames/host_errors.h"
#include "env/posix/child_output.h"
#include "workerwire/wire.h"

extern char** environ;

namespace dos {
namespace {

// The worker's program, beside the command processor.
constexpr const char* kWorkerName = "unpack-worker";
// How long a starting worker may take to say it is ready, and an ending one to end.
constexpr int kReadyTimeoutMs = 10000;
constexpr int kEndTimeoutMs = 2000;

struct Worker {
  pid_t pid = -1;
  int socket = -1;
};
Worker worker;
// Starts that failed in this run: after a few, every call is started as a child.
int failedStarts = 0;
constexpr int kMaxFailedStarts = 3;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SamePlace(const std::string& a, const std::string& b) {
  char realA[PATH_MAX];
  char realB[PATH_MAX];
  return realpath(a.c_str(), realA) != nullptr && realpath(b.c_str(), realB) != nullptr &&
         std::strcmp(realA, realB) == 0;
}

// The worker is ended and waited for: nothing of it stays behind.
void StopWorker() {
  if (worker.socket >= 0) close(worker.socket);
  if (worker.pid > 0) {
    int status = 0;
    if (waitpid(worker.pid, &status, WNOHANG) == 0) {
      kill(worker.pid, SIGKILL);
      while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  worker = Worker{};
}

// At the end of the run the worker is told so (the end of its socket) and waited for,
// so that it ends before quarvo does and its time counts as quarvo's children's.
void EndWorkerAtExit() {
  if (worker.socket < 0) return;
  close(worker.socket);
  worker.socket = -1;
  int status = 0;
  for (int waited_ms = 0; waited_ms < kEndTimeoutMs; ++waited_ms) {
    const pid_t done = waitpid(worker.pid, &status, WNOHANG);
    if (done == worker.pid || (done < 0 && errno != EINTR)) {
      worker = Worker{};
      return;
    }
    usleep(1000);
  }
  StopWorker();
}

// Forks and runs the worker program with its end of a socket pair. The worker dies
// with this process: by PR_SET_PDEATHSIG, which the kernel sends when the thread that
// forked it ends (this program has one thread), and at the end of its socket, which
// nothing but this process holds (close-on-exec here, closed in each call there).
bool StartWorker(const std::string& workerPath) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t parent = getpid();
  // No handler of this program runs in the child between the fork and the exec.
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  const pid_t pid = fork();
  if (pid != 0) sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    for (int sig = 1; sig < NSIG; ++sig) {
      struct sigaction now {};
      if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL) {
        signal(sig, SIG_DFL);
      }
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // The socket above the standard descriptors (with them closed here it may be one
    // of them); the descriptors this program has without close-on-exec go to the
    // worker, which hands them on to each call, as to a child started here.
    int socketFd = ends[1];
    if (socketFd <= STDERR_FILENO) socketFd = fcntl(ends[1], F_DUPFD, STDERR_FILENO + 1);
    if (socketFd < 0 || fcntl(socketFd, F_SETFD, 0) != 0) _exit(127);
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(devNull, STDOUT_FILENO) < 0) _exit(127);
    // Standard error stays this program's, unless the socket took its place.
    if ((ends[0] == STDERR_FILENO || ends[1] == STDERR_FILENO) && dup2(devNull, STDERR_FILENO) < 0) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::string program = workerPath;
    char serve[] = "--serve";
    std::string socketText = std::to_string(socketFd);
    char* argv[] = {program.data(), serve, socketText.data(), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }
  close(ends[1]);
  worker.pid = pid;
  worker.socket = ends[0];
  static const bool endAtExit = std::atexit(&EndWorkerAtExit) == 0;
  (void)endAtExit;
  pollfd ready{worker.socket, POLLIN, 0};
  int polled;
  do {
    polled = poll(&ready, 1, kReadyTimeoutMs);
  } while (polled < 0 && errno == EINTR);
  if (polled <= 0 || !workerwire::ReceiveReady(worker.socket)) {
    StopWorker();
    return false;
  }
  return true;
}

// Whether the worker is still there to take a call: a worker that ended (or sent
// what it never sends between calls) is done with.
bool WorkerAlive() {
  if (worker.socket < 0) return false;
  pollfd state{worker.socket, POLLIN, 0};
  if (poll(&state, 1, 0) != 0) {
    StopWorker();
    return false;
  }
  return true;
}

// The call's end is the worker's answer; a worker that ends without one lost the call.
class WorkerCall final : public ChildEnd {
 public:
  bool Ended(int& status) override {
    bool gone = false;
    if (const std::optional<workerwire::Answer> got = workerwire::ReceiveAnswer(worker.socket, false, gone)) {
      answer_ = *got;
      status = answer_.startErrno == 0 ? answer_.waitStatus : -1;
      return true;
    }
    if (gone) {
      status = -1;
      lost_ = true;
    }
    return false;
  }
  int WaitEnd() override {
    bool gone = false;
    if (const std::optional<workerwire::Answer> got = workerwire::ReceiveAnswer(worker.socket, true, gone)) {
      answer_ = *got;
      return answer_.startErrno == 0 ? answer_.waitStatus : -1;
    }
    lost_ = true;
    return -1;
  }
  const workerwire::Answer& answer() const { return answer_; }
  bool lost() const { return lost_; }

 private:
  workerwire::Answer answer_;
  bool lost_ = false;
};

// The worker beside our command processor, when it is there to be run.
std::optional<std::string> WorkerProgram(const std::string& ownCommand) {
  char real[PATH_MAX];
  if (realpath(ownCommand.c_str(), real) == nullptr) return std::nullopt;
  const std::string command = real;
  std::string path = command.substr(0, command.rfind('/') + 1) + kWorkerName;
  if (access(path.c_str(), X_OK) != 0) return std::nullopt;
  return path;
}

// Whether the last program asked for is our command processor: the worker's path
// when it is (and the worker is there), none otherwise.
struct OwnDecision {
  std::string program;
  struct stat st {};
  std::optional<std::string> workerPath;
};
OwnDecision ownDecision;

}  // namespace

pid_t UnpackWorkerPid() { return WorkerAlive() ? worker.pid : -1; }

void StopUnpackWorker() { StopWorker(); }

std::optional<ExecResult> RunInUnpackWorker(const std::string& program, const struct stat& st,
                                            const std::string& tail) {
#ifdef QUARVO_TEST_HOOKS
  // Test builds: every call started as a child, to compare the two.
  if (const char* off = std::getenv("QUARVO_TEST_NO_WORKER"); off != nullptr && *off != '\0') return std::nullopt;
#endif
  // Our own command processor: the very file DefaultComspec finds (by device and
  // inode), in the very place (the command processor looks for its stand-ins beside
  // itself, so a hard link elsewhere would find others), and run as a program could be
  // (a mount without exec rights refuses it). Decided again when the program's path
  // changes, or the file it names (another one, or its mode or links: its change time).
  if (program != ownDecision.program || !SameFile(st, ownDecision.st) ||
      st.st_ctim.tv_sec != ownDecision.st.st_ctim.tv_sec || st.st_ctim.tv_nsec != ownDecision.st.st_ctim.tv_nsec) {
    ownDecision = OwnDecision{program, st, std::nullopt};
    const std::optional<std::string> own = OwnCommandProcessor();
    struct stat ownSt {};
    if (own && stat(own->c_str(), &ownSt) == 0 && SameFile(st, ownSt) && SamePlace(program, *own) &&
        access(program.c_str(), X_OK) == 0) {
      ownDecision.workerPath = WorkerProgram(*own);
    }
  }
  if (!ownDecision.workerPath) return std::nullopt;

  workerwire::Call call;
  call.program = program;
  call.tail = tail;
  for (char** entry = environ; *entry != nullptr; ++entry) call.environment.emplace_back(*entry);
  call.umask = umask(0);
  umask(call.umask);

  int capture[2];
  if (pipe2(capture, O_CLOEXEC) != 0) return std::nullopt;
  const int currentDir = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (currentDir < 0) {
    close(capture[0]);
    close(capture[1]);
    return std::nullopt;
  }
  // A worker that has gone since the last call is started again, once per call.
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!WorkerAlive()) {
      if (failedStarts >= kMaxFailedStarts) break;
      if (!StartWorker(*ownDecision.workerPath)) {
        ++failedStarts;
        break;
      }
    }
    sent = workerwire::SendCall(worker.socket, call, capture[1], currentDir);
    if (!sent && errno == E2BIG) break;  // no call of ours: started as a child
    if (!sent) StopWorker();
  }
  close(capture[1]);
  close(currentDir);
  if (!sent) {
    close(capture[0]);
    return std::nullopt;  // no worker: the call is started as a child
  }

  WorkerCall end;
  const int status = DrainUntilEnd(capture[0], end);
  close(capture[0]);
  if (end.lost()) StopWorker();
  if (end.answer().startErrno != 0) {
    ExecResult notStarted;
    notStarted.startError = dosnames::FromErrno(end.answer().startErrno, dosnames::HostCall::kStart);
    return notStarted;
  }
  return ResultOfStatus(status);
}

}  // namespace dos
