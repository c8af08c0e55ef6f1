// The host terminal on POSIX: termios modes, input reads, output writes, window size,
// and the signal handlers that set the break flag or restore the terminal on the way out.
#include "env/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace term {
namespace {

bool g_setup = false;
bool g_outTty = false, g_inTty = false, g_utf8 = false;
bool g_dumb = false, g_noColour = false;

termios g_saved{};        // the input terminal's settings at the start
termios g_current{};      // the settings in force while g_changed
volatile sig_atomic_t g_changed = 0;  // the settings differ from the start-up ones
bool g_restored = false;  // the run has given the terminal back: no more changes
volatile sig_atomic_t g_fullScreen = 0;
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_suspended = 0;

constexpr char kLeaveAlternate[] = "\x1b[0m\x1b[?1049l";
constexpr char kEnterAlternate[] = "\x1b[?1049h";
constexpr char kResetLook[] = "\x1b[0m\x1b[?25h";

// Async-signal-safe pieces: only write(2) and tcsetattr(3).
void RawWrite(const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void RestoreFromSignal() {
  if (g_outTty) {
    if (g_fullScreen) RawWrite(kLeaveAlternate, sizeof kLeaveAlternate - 1);
    RawWrite(kResetLook, sizeof kResetLook - 1);
  }
  if (g_inTty && g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

// The handlers' wake-up call: a byte in this pipe ends a key wait's poll(), so a
// signal that lands just before the wait begins is not missed.
int g_wake[2] = {-1, -1};

void Wake() {
  if (g_wake[1] >= 0) {
    const char b = 1;
    const ssize_t w = ::write(g_wake[1], &b, 1);
    (void)w;  // a full pipe is awake already
  }
}

void OnBreak(int) {
  const int saved = errno;
  g_break = 1;
  Wake();
  errno = saved;
}

// A reader that went away (a pipe closed early) does not end the run: the console's
// output cannot fail, so what it writes then goes nowhere. A handler, not SIG_IGN,
// so that child programs start with the default disposition.
void OnBrokenPipe(int) {}
bool g_outputGone = false;

void OnResize(int) {
  const int saved = errno;
  g_resized = 1;
  Wake();
  errno = saved;
}

void OnEndSignal(int sig) {
  const int saved = errno;
  RestoreFromSignal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered when the handler returns: the run ends by that signal
  errno = saved;
}

void OnStop(int) {
  const int saved = errno;
  RestoreFromSignal();
  g_suspended = 1;
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  // An orphaned process group is not stopped (the signal is dropped): go on as after
  // a continue, unless the SIGCONT handler has already done so.
  if (g_suspended) {
    g_suspended = 0;
    if (g_inTty && g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_current);
    if (g_outTty && g_fullScreen) RawWrite(kEnterAlternate, sizeof kEnterAlternate - 1);
    g_continued = 1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTSTP, &sa, nullptr);
  errno = saved;
}

void OnContinue(int) {
  const int saved = errno;
  if (g_suspended) {
    g_suspended = 0;
    if (g_inTty && g_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_current);
    if (g_outTty && g_fullScreen) RawWrite(kEnterAlternate, sizeof kEnterAlternate - 1);
  }
  g_continued = 1;
  Wake();
  errno = saved;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a key wait wakes up to see the break flag
  ::sigaction(sig, &sa, nullptr);
}

bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, before.c_str());
  return utf8;
}

void DrainWake() {
  if (g_wake[0] < 0) return;
  char buf[64];
  while (::read(g_wake[0], buf, sizeof buf) > 0) {
  }
}

void Apply(const termios& t) {
  if (!g_inTty || g_restored) return;
  const bool same = std::memcmp(&t, &g_saved, sizeof t) == 0;
  if (std::memcmp(&t, g_changed ? &g_current : &g_saved, sizeof t) == 0) return;
  g_current = t;
  g_changed = same ? 0 : 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

class Posix final : public HostTerminal {
 public:
  void Setup() override;
  bool OutputIsTerminal() override { return g_outTty; }
  bool InputIsTerminal() override { return g_inTty; }
  bool Utf8Locale() override { return g_utf8; }
  bool DumbTerminal() override { return g_dumb; }
  bool NoColour() override { return g_noColour; }
  void WriteOut(std::string_view bytes) override;
  void WriteError(std::string_view bytes) override;
  void GetSize(int& rows, int& columns) override;
  InputRead ReadInput(int timeoutMs, std::string& bytes) override;
  void EnterRaw(bool keepSignals) override;
  void LeaveRaw() override;
  void EnterCooked() override { Apply(g_saved); }
  void FlushInput() override;
  bool BreakPending() override { return g_break != 0; }
  void SetBreak() override { g_break = 1; }
  void ClearBreak() override { g_break = 0; }
  bool TakeResized() override;
  bool TakeContinued() override;
  void SetFullScreen(bool on) override { g_fullScreen = on ? 1 : 0; }
  void RestoreNow() override;
};

}  // namespace

HostTerminal& PosixTerminal() {
  static Posix posix;
  return posix;
}

void Posix::Setup() {
  if (g_setup) return;
  g_setup = true;
  g_outTty = ::isatty(STDOUT_FILENO) == 1;
  g_inTty = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &g_saved) == 0;
  g_utf8 = LocaleIsUtf8();
  const char* termName = std::getenv("TERM");
  g_dumb = termName != nullptr && std::strcmp(termName, "dumb") == 0;
  const char* noColour = std::getenv("NO_COLOR");
  g_noColour = noColour != nullptr && noColour[0] != '\0';
  if (::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  Install(SIGINT, OnBreak);
  Install(SIGQUIT, OnBreak);
  Install(SIGTERM, OnEndSignal);
  Install(SIGHUP, OnEndSignal);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
  Install(SIGPIPE, OnBrokenPipe);
  LeaveRaw();
}

void Posix::WriteOut(std::string_view bytes) {
  if (g_outputGone) return;
  const char* s = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (w <= 0) {  // the output is gone: nothing more to do about it
      g_outputGone = errno == EPIPE;
      return;
    }
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Posix::WriteError(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed standard error loses the notes, nothing else
    done += static_cast<std::size_t>(n);
  }
}

InputRead Posix::ReadInput(int timeoutMs, std::string& bytes) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int r = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (r <= 0) return InputRead::kNothing;  // time out, or a signal: the caller looks at the flags
  if (fds[1].fd >= 0 && (fds[1].revents & POLLIN)) {
    DrainWake();  // a signal's flag is set: the caller looks at it first
    return InputRead::kNothing;
  }
  if (fds[0].revents & POLLNVAL) return InputRead::kEnded;
  char buf[512];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    bytes.append(buf, static_cast<std::size_t>(n));
    return InputRead::kBytes;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) return InputRead::kEnded;
  return InputRead::kNothing;
}

void Posix::GetSize(int& rows, int& columns) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    rows = ws.ws_row;
    columns = ws.ws_col;
  } else {
    rows = columns = 0;
  }
}

void Posix::EnterRaw(bool keepSignals) {
  termios t = g_saved;
  t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  if (keepSignals) {
    t.c_lflag |= ISIG;
  } else {
    t.c_lflag &= static_cast<tcflag_t>(~ISIG);
  }
  t.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  Apply(t);
}

void Posix::LeaveRaw() {
  // Between reads: the terminal's own line mode, without its echo, so keys typed
  // ahead do not land in the middle of the program's output (nor "^C" twice).
  termios t = g_saved;
  t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
  Apply(t);
}

void Posix::FlushInput() {
  if (g_inTty) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

bool Posix::TakeResized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool Posix::TakeContinued() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

void Posix::RestoreNow() {
  Apply(g_saved);
  g_restored = true;
}

}  // namespace term
