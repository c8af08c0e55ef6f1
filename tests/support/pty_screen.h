// Terminal tests: a program run in a pseudo-terminal, its output fed to libvterm, so a
// test can read back every cell with its colours, wait for text and send keys.
//
// Link the CMake target `quarvo_pty_screen` (tests/support/CMakeLists.txt; it brings
// libvterm and libutil). An area with its own CMakeLists.txt adds
//     target_link_libraries(my_tests PRIVATE quarvo_pty_screen)
//
// VtScreen: a libvterm terminal in memory (no process). Feed it bytes, read it back.
//   VtScreen vt(25, 80);  vt.Feed(bytes);
//   vt.Row(r)            text of row r (from 0) as UTF-8, trailing blanks trimmed
//   vt.Text()            all rows joined by "\n" (trailing empty rows dropped)
//   vt.Contains(text)    whether some row holds text
//   vt.At(r, c)          VtCell: text (UTF-8), fg and bg as PC colour numbers 0 to 15
//                        (the terminal's default colours count as 7 on 0), blink
//   vt.CursorRow(), CursorColumn(), CursorVisible(), AltScreen(), Bells()
//   vt.Scrollback()      lines that scrolled off the top, oldest first
//
// PtyScreen: runs a program in a pseudo-terminal of the given size (80 x 25 unless
// told) with LC_ALL=C.UTF-8 and TERM=xterm (Options::env adds "NAME=value" or removes
// "-NAME"), in Options::cwd. Every wait shares one overall deadline, counted from the
// start (Options::deadline_ms); a wait that runs out returns false, and the destructor
// kills a program still running.
//   PtyScreen pty(testing_support::BinPath("quarvo"), {"/?"});
//   ASSERT_TRUE(pty.WaitForText("(Y/n)"));    // send keys only once the program waits:
//   ASSERT_TRUE(pty.WaitForRawMode());         // its key read has the terminal in raw mode
//   pty.Send("n");                            // bytes as a terminal sends them ("\x1b[A")
//   pty.Signal(SIGINT);                       // a signal to the program
//   int code = pty.WaitExit();                // exit code; -1 killed or deadline passed
//   pty.screen().At(0, 0).fg                  // the VtScreen as the program left it
//   pty.Termios()                             // the terminal's settings now (cooked?)
//   pty.Output()                              // every byte the program wrote
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace testing_support {

struct VtCell {
  std::string text;  // the cell's character as UTF-8 ("" for an empty cell)
  int fg = 7;        // PC colour 0 to 15
  int bg = 0;        // PC colour 0 to 7 (or up to 15 for a bright background)
  bool blink = false;
  bool bold = false;
};

class VtScreen {
 public:
  VtScreen(int rows = 25, int columns = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;

  void Feed(std::string_view bytes);
  void Resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string Row(int row) const;
  std::string Text() const;
  bool Contains(std::string_view text) const;
  VtCell At(int row, int column) const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  int Bells() const { return bells_; }
  const std::vector<std::string>& Scrollback() const { return scrollback_; }

 private:
  static int OnProp(int prop, void* value, void* user);
  static int OnBell(void* user);
  static int OnPushLine(int columns, const void* cells, void* user);

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, columns_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  int bells_ = 0;
  std::vector<std::string> scrollback_;
};

class PtyScreen {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::filesystem::path cwd = ".";
    std::vector<std::string> env;
    int deadline_ms = 20000;
  };

  PtyScreen(const std::string& program, const std::vector<std::string>& args);
  PtyScreen(const std::string& program, const std::vector<std::string>& args, Options options);
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads output until the screen shows `text` (in some row), or the deadline.
  bool WaitForText(std::string_view text);
  // Reads output until the terminal is in raw mode (no ICANON): a key read has begun.
  // The text of a prompt shows a moment before that, and a key typed in between is
  // seen by the terminal's line discipline (echoed, or Ctrl-C raised as SIGINT).
  bool WaitForRawMode();
  // Reads output until `done` holds for the screen, or the deadline.
  bool WaitUntil(const std::function<bool(const VtScreen&)>& done);
  // Reads whatever output arrives within ms (bounded by the deadline).
  void Settle(int ms);
  void Send(std::string_view bytes);
  void Signal(int sig);
  void Resize(int rows, int columns);
  // Waits for the program to end and reads the rest of its output.
  int WaitExit();
  int TermSignal() const { return termSignal_; }  // the signal that ended it, or 0

  const VtScreen& screen() const { return screen_; }
  const std::string& Output() const { return output_; }
  termios Termios() const;

 private:
  bool Pump(int timeout_ms);  // one read; false when the output has ended
  int RemainingMs() const;

  VtScreen screen_;
  std::string output_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
  bool outputEnded_ = false;
  long long deadlineMs_ = 0;
};

}  // namespace testing_support
