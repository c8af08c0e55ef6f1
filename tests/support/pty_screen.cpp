// The terminal-test harness: libvterm screens and programs run in a pseudo-terminal.
#include "tests/support/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace testing_support {
namespace {

// Monotonic time, so a change of the system clock cannot shorten or stretch a deadline.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// ANSI index back to a PC colour: bits 0 and 2 swapped; 8 to 15 are the bright ones.
int PcColour(const VTermColor& c, bool foreground) {
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&c)) return 7;
  if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&c)) return 0;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -1;
  const int idx = c.indexed.idx;
  if (idx > 15) return -1;
  const int low = idx & 7;
  // ANSI 1 gives 4, and 12 gives 9: the 8 is kept and the low part 4 becomes 1.
  return (idx & 8) | ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

std::string CellText(const VTermScreenCell& cell) {
  std::string s;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) AppendUtf8(s, cell.chars[i]);
  return s;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// ---- VtScreen ----

VtScreen::VtScreen(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to this table instead of a copy. The lambdas capture
  // nothing, so they convert to C function pointers, and the object comes back through the user
  // pointer.
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb{};
    cb.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
      return OnProp(static_cast<int>(prop), val, user);
    };
    cb.bell = [](void* user) { return OnBell(user); };
    cb.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
      return OnPushLine(cols, cells, user);
    };
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  // The reset comes after the callbacks are set, so the cursor visibility it reports reaches
  // OnProp.
  vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() { vterm_free(vt_); }

int VtScreen::OnProp(int prop, void* value, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  auto* val = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean;
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean;
  return 1;
}

int VtScreen::OnBell(void* user) {
  ++static_cast<VtScreen*>(user)->bells_;
  return 1;
}

// Called for a line that scrolls off the top. Empty cells become spaces, so the text keeps its
// columns, and lines are stored oldest first.
int VtScreen::OnPushLine(int columns, const void* cells, void* user) {
  auto* self = static_cast<VtScreen*>(user);
  const auto* c = static_cast<const VTermScreenCell*>(cells);
  std::string line;
  for (int i = 0; i < columns; ++i) {
    std::string t = CellText(c[i]);
    line += t.empty() ? " " : t;
  }
  self->scrollback_.push_back(TrimRight(line));
  return 1;
}

// The bytes may stop in the middle of an escape sequence or a UTF-8 character, since the terminal
// keeps its parser state until the next call.
void VtScreen::Feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VtScreen::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

VtCell VtScreen::At(int row, int column) const {
  VTermScreenCell cell{};
  VtCell out;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell)) return out;
  out.text = CellText(cell);
  out.fg = PcColour(cell.fg, true);
  out.bg = PcColour(cell.bg, false);
  out.blink = cell.attrs.blink;
  out.bold = cell.attrs.bold;
  return out;
}

std::string VtScreen::Row(int row) const {
  std::string line;
  for (int c = 0; c < columns_; ++c) {
    std::string t = At(row, c).text;
    line += t.empty() ? " " : t;
  }
  return TrimRight(line);
}

std::string VtScreen::Text() const {
  std::vector<std::string> rows;
  for (int r = 0; r < rows_; ++r) rows.push_back(Row(r));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) text += '\n';
    text += rows[i];
  }
  return text;
}

// Searches row by row, so text that wraps onto the next row is not found, nor are spaces at the
// end of a row, which Row trims.
bool VtScreen::Contains(std::string_view text) const {
  for (int r = 0; r < rows_; ++r) {
    if (Row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

int VtScreen::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int VtScreen::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

// ---- PtyScreen ----

PtyScreen::PtyScreen(const std::string& program, const std::vector<std::string>& args)
    : PtyScreen(program, args, Options{}) {}

PtyScreen::PtyScreen(const std::string& program, const std::vector<std::string>& args,
                     Options options)
    : screen_(options.rows, options.columns) {
  // One deadline, counted from before the fork, is shared by the waits of this object; a later
  // wait gets what earlier ones left over.
  deadlineMs_ = NowMs() + options.deadline_ms;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.columns);
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid == 0) {
    // Comes before execv, so a relative program path is resolved in options.cwd. The child leaves
    // with _exit, which skips the exit handlers and buffers copied from the test process.
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TERM", "xterm", 1);
    // "NAME=value" sets a variable and "-NAME" removes it. This runs after the two setenv calls,
    // so "-TERM" or another LC_ALL wins over them.
    for (const auto& e : options.env) {
      if (!e.empty() && e[0] == '-') {
        unsetenv(e.c_str() + 1);
      } else {
        putenv(strdup(e.c_str()));
      }
    }
    // Ignored signals stay ignored across execv, so a test run started that way would leave the
    // program deaf to Ctrl-C.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  pid_ = pid;
  if (master_ >= 0) fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyScreen::~PtyScreen() {
  // The kill is skipped once WaitExit has reaped the child, as its pid may then belong to another
  // process. waitpid afterwards leaves no zombie.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

int PtyScreen::RemainingMs() const {
  const long long left = deadlineMs_ - NowMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// False means there is no more output to come; a timeout or an interrupted poll still returns
// true. One call reads at most 8192 bytes, so callers loop.
bool PtyScreen::Pump(int timeout_ms) {
  if (master_ < 0 || outputEnded_) return false;
  pollfd p{master_, POLLIN, 0};
  const int r = poll(&p, 1, timeout_ms);
  if (r <= 0) return true;
  char buf[8192];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n > 0) {
    output_.append(buf, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  outputEnded_ = true;  // EIO: every holder of the terminal has closed it
  return false;
}

bool PtyScreen::WaitUntil(const std::function<bool(const VtScreen&)>& done) {
  for (;;) {
    if (done(screen_)) return true;
    const int left = RemainingMs();
    if (left <= 0) return false;
    // Waits in slices of at most 50 ms, so a condition that changes without output, such as the
    // mode WaitForRawMode looks at, is still checked again.
    if (!Pump(left > 50 ? 50 : left) && done(screen_)) return true;
    if (outputEnded_ && !done(screen_)) return false;
  }
}

bool PtyScreen::WaitForText(std::string_view text) {
  return WaitUntil([&](const VtScreen& s) { return s.Contains(text); });
}

bool PtyScreen::WaitForRawMode() {
  return WaitUntil([&](const VtScreen&) { return (Termios().c_lflag & ICANON) == 0; });
}

// Pumps for the full time, even through quiet moments, unless the output or the deadline ends
// sooner: 200 ms with 150 left waits 150.
void PtyScreen::Settle(int ms) {
  const long long until = NowMs() + ms;
  while (!outputEnded_) {
    const long long left = std::min<long long>(until - NowMs(), RemainingMs());
    if (left <= 0) break;
    Pump(static_cast<int>(left));
  }
}

void PtyScreen::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t w = write(master_, bytes.data(), bytes.size());
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) {
      // A full input queue is relieved by reading: a program blocked on its own output could
      // otherwise never get round to its input.
      Pump(5);
      continue;
    }
    if (w <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
}

void PtyScreen::Signal(int sig) {
  if (pid_ > 0 && !exited_) kill(pid_, sig);
}

void PtyScreen::Resize(int rows, int columns) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  // The screen is resized before the ioctl, which signals the program with SIGWINCH, so the redraw
  // meets a screen of the new size.
  screen_.Resize(rows, columns);
  ioctl(master_, TIOCSWINSZ, &ws);
}

// Returns the exit code, or -1 after a signal, a passed deadline or a failed fork; termSignal_
// tells the first apart. A second call returns the stored result.
int PtyScreen::WaitExit() {
  if (pid_ <= 0) return -1;
  while (!exited_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      if (WIFEXITED(status)) {
        exitCode_ = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        termSignal_ = WTERMSIG(status);
        exitCode_ = -1;
      }
      break;
    }
    if (RemainingMs() <= 0) return -1;
    // Output is read during the wait, because a program blocked on a full terminal would never
    // exit.
    Pump(20);
  }
  // The rest of the output: what is still in the terminal's buffer.
  while (Pump(20) && !outputEnded_) {
    // Stops after 20 ms without output, since a process the program left behind can hold the
    // terminal open and the end would then not come.
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) break;
  }
  return exitCode_;
}

termios PtyScreen::Termios() const {
  termios t{};
  if (master_ >= 0) tcgetattr(master_, &t);
  return t;
}

}  // namespace testing_support
