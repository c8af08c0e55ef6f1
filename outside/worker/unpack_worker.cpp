// The unpacker worker: our command processor kept running for one run of quarvo. Each
// call quarvo sends (a command tail with the environment, current directory, umask and
// output capture a started child would have) runs in a child forked for it, which
// becomes that child: the command processor, and the stand-in it names run in-process
// instead of by exec. A call holds nothing from the one before, and confines itself
// (the stand-ins' Landlock) as a started one does. The worker ends when quarvo does:
// the kernel kills it when its parent ends (PR_SET_PDEATHSIG), and it ends at the end
// of its socket, which only quarvo holds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "outside/command.h"
#include "outside/standin/confine.h"
#include "outside/standin/tools.h"
#include "workerwire/wire.h"

extern char** environ;

namespace {

// The socket from quarvo, whose number quarvo gives after "--serve".
int socketFd = -1;
constexpr int kExitNotStarted = 127;

const standin::StandInTool* StandInNamed(std::string_view name) {
  for (const standin::StandInTool* tool :
       {&standin::kPkunzip, &standin::kLha, &standin::kArj, &standin::kZoo, &standin::kPkunpak,
        &standin::kHpack, &standin::kUc}) {
    if (name == tool->name) return tool;
  }
  return nullptr;
}

// The command processor starts what it found: one of our stand-ins runs here, in the
// call's own process, as it would after an exec; anything else is executed.
void StartInProcess(const std::string& program, char** argv) {
  const std::string folder = command::OwnStandInFolder();
  if (!folder.empty() && program.size() > folder.size() && program.compare(0, folder.size(), folder) == 0) {
    if (const standin::StandInTool* tool = StandInNamed(std::string_view(program).substr(folder.size()))) {
      std::exit(standin::RunStandIn(*tool, 2, argv));
    }
  }
  command::ExecProgram(program, argv);
}

// In the call's child: what a child started by quarvo has, then the command processor.
[[noreturn]] void RunCall(const workerwire::Call& call, int captureFd, int currentDirFd, pid_t worker) {
  // A call never outlives the worker.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != worker) _exit(kExitNotStarted);

  // The descriptors quarvo had open without close-on-exec when it started the worker
  // stay open, as they would in a child quarvo started; the worker's own go.
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 || dup2(captureFd, STDOUT_FILENO) < 0 ||
      dup2(captureFd, STDERR_FILENO) < 0 || fchdir(currentDirFd) != 0) {
    _exit(kExitNotStarted);
  }
  for (const int own : {devNull, captureFd, currentDirFd, socketFd}) {
    if (own > STDERR_FILENO) close(own);
  }
  umask(call.umask);

  // Default dispositions and nothing blocked, as after an exec from quarvo.
  struct sigaction dflt {};
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dflt, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  std::vector<char*> env;
  env.reserve(call.environment.size() + 1);
  for (const std::string& entry : call.environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  environ = env.data();

  std::string program = call.program;
  std::string tail = call.tail;
  char* argv[] = {program.data(), tail.data(), nullptr};
  std::exit(command::Run(2, argv, &StartInProcess));
}

long PidFdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return syscall(SYS_pidfd_open, pid, 0);
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Waits for the call's child while watching the socket: when quarvo goes away
// meanwhile, the call is ended and so is the worker.
bool WaitForCall(pid_t pid, int& status) {
  const int pidFd = static_cast<int>(PidFdOpen(pid));
  for (;;) {
    pollfd watched[2] = {{socketFd, POLLIN | POLLRDHUP, 0}, {pidFd, POLLIN, 0}};
    // Without a pidfd the child's end is looked for every 10 ms.
    const int ready = poll(watched, pidFd >= 0 ? 2 : 1, pidFd >= 0 ? -1 : 10);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && watched[0].revents != 0) break;  // quarvo sends nothing while a call runs
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (pidFd >= 0) close(pidFd);
      return true;
    }
    if (done < 0 && errno != EINTR) break;
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (pidFd >= 0) close(pidFd);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  struct stat st {};
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) socketFd = std::atoi(argv[2]);
  if (socketFd <= STDERR_FILENO || fstat(socketFd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    static const char kUsage[] = "unpack-worker: started by quarvo only\n";
    const ssize_t ignored = write(STDERR_FILENO, kUsage, sizeof kUsage - 1);
    (void)ignored;
    return 2;
  }
  fcntl(socketFd, F_SETFD, FD_CLOEXEC);
  // A break at the terminal is for the call running then, not for the worker; a
  // socket whose reader is gone is an end, not a signal.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  // Every call's confinement allows the same system places: opened here once.
  standin::HoldFixedPlaces();
  // So is UC2's dictionary, which no call may read once confined.
  standin::uc2::LoadSuperMaster();
  const pid_t self = getpid();
  if (!workerwire::SendReady(socketFd)) return 0;

  for (;;) {
    workerwire::Call call;
    int captureFd = -1;
    int currentDirFd = -1;
    if (!workerwire::ReceiveCall(socketFd, call, captureFd, currentDirFd)) return 0;
#ifdef QUARVO_TEST_HOOKS
    // Test builds: a worker that fails in the middle of a call.
    for (const std::string& entry : call.environment) {
      if (entry == "QUARVO_TEST_CRASH_WORKER=1") {
        signal(SIGSEGV, SIG_DFL);
        raise(SIGSEGV);
      }
    }
#endif
    const pid_t pid = fork();
    if (pid == 0) RunCall(call, captureFd, currentDirFd, self);
    const int forkError = pid < 0 ? errno : 0;
    close(captureFd);
    close(currentDirFd);
    workerwire::Answer answer;
    if (pid < 0) {
      answer.startErrno = forkError;
    } else if (!WaitForCall(pid, answer.waitStatus)) {
      return 0;
    }
    if (!workerwire::SendAnswer(socketFd, answer)) return 0;
  }
}
