// The console layer in a real pseudo-terminal and in a pipe: cells and colours read
// back through libvterm, the plain transcript, key decoding, break and restore.
#include <gtest/gtest.h>

#include <signal.h>
#include <termios.h>

#include <string>

#include "tests/support/pty_screen.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::BinPath;
using testing_support::PtyScreen;

const std::string kDemo = BinPath("console_demo");

bool Cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG); }

TEST(ConsolePty, ColoursGlyphsKeyAndLine) {
  PtyScreen pty(kDemo, {"colours"});
  ASSERT_TRUE(pty.WaitForText("Continue? (Y/n)")) << pty.screen().Text();
  const auto& s = pty.screen();
  EXPECT_EQ(s.Row(0), "Plain grey");
  EXPECT_EQ(s.Row(1), "Yellow cyan");
  EXPECT_EQ(s.At(0, 0).fg, 7);
  EXPECT_EQ(s.At(0, 0).bg, 0);
  EXPECT_EQ(s.At(1, 0).fg, 14);
  EXPECT_EQ(s.At(1, 7).fg, 3);
  EXPECT_EQ(s.Row(2), "White on blue blinking");
  EXPECT_EQ(s.At(2, 0).fg, 15);
  EXPECT_EQ(s.At(2, 0).bg, 1);
  EXPECT_FALSE(s.At(2, 0).blink);
  EXPECT_EQ(s.At(2, 14).fg, 14);
  EXPECT_EQ(s.At(2, 14).bg, 4);
  EXPECT_TRUE(s.At(2, 14).blink);
  EXPECT_EQ(s.Row(3), "\xe2\x94\x80\xe2\x94\x80\xe2\x98\xba\xe2\x8c\x82\xc3\xa9\xe2\x96\x80");
  EXPECT_EQ(s.At(4, 0).fg, 10);
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorColumn(), 16);
  // The key is read raw: no echo, no Enter needed.
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("n");
  ASSERT_TRUE(pty.WaitForText("Name:"));
  EXPECT_EQ(s.Row(5), "key=110");
  EXPECT_EQ(s.Row(4), "Continue? (Y/n)");
  // The line is read in cooked mode, with the terminal's echo and line editing.
  pty.Send("Bod\x7f" "b \xc3\xa9\r");
  ASSERT_TRUE(pty.WaitForText("done"));
  EXPECT_EQ(s.Row(6), "Name: Bob \xc3\xa9");
  EXPECT_EQ(s.Row(7), "got=Bob \xc3\xa9");
  EXPECT_EQ(s.Row(8), "done");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(Cooked(pty.Termios()));
  EXPECT_TRUE(s.CursorVisible());
}

TEST(ConsolePipe, SameProgramGivesThePlainTranscript) {
  testing_support::TempDir dir;
  const auto r = testing_support::RunProgram(kDemo, {"colours"}, dir.path(), "nBob \xc3\xa9\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "Plain grey\n"
            "Yellow cyan\n"
            "White on blue blinking\n"
            "\xe2\x94\x80\xe2\x94\x80\xe2\x98\xba\xe2\x8c\x82\xc3\xa9\xe2\x96\x80\n"
            "Continue? (Y/n)\n"
            "key=110\n"
            "Name: Bob \xe2\x94\x9c\xe2\x8c\x90\n"  // a pipe's bytes are code page 437 bytes
            "got=Bob \xe2\x94\x9c\xe2\x8c\x90\n"
            "done");
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST(ConsolePipe, EndOfInputAnswersEnterAndAnEmptyLine) {
  testing_support::TempDir dir;
  const auto r = testing_support::RunProgram(kDemo, {"colours"}, dir.path(), "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("key=13\nName:\ngot=\ndone"), std::string::npos) << r.out;
}

TEST(ConsolePipe, AnLfAnswersAsEnter) {
  testing_support::TempDir dir;
  const auto r = testing_support::RunProgram(kDemo, {"colours"}, dir.path(), "\r\nline\r\n");  // CR LF is one Enter
  EXPECT_NE(r.out.find("key=13\nName: line\ngot=line\n"), std::string::npos) << r.out;
}

TEST(ConsolePty, KeysDecodeToBiosCodes) {
  PtyScreen pty(kDemo, {"keys"});
  ASSERT_TRUE(pty.WaitForText("Keys:"));
  ASSERT_TRUE(pty.WaitForRawMode());
  // Ctrl-C is a key here (the BIOS read has the terminal's signals off); a lone Esc
  // is told from a sequence by the pause after it.
  pty.Send("\x1b[A\x1bOH\x1b[1;5D\x03\xc3\xa9");
  ASSERT_TRUE(pty.WaitForText("130"));
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("\x1b");
  ASSERT_TRUE(pty.WaitForText("27"));
  ASSERT_TRUE(pty.WaitForRawMode());
  pty.Send("q");
  ASSERT_TRUE(pty.WaitForText("end"));
  const auto& s = pty.screen();
  EXPECT_EQ(s.Row(1), "0,72");
  EXPECT_EQ(s.Row(2), "0,71");
  EXPECT_EQ(s.Row(3), "0,115");
  EXPECT_EQ(s.Row(4), "3");
  EXPECT_EQ(s.Row(5), "130");
  EXPECT_EQ(s.Row(6), "27");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(Cooked(pty.Termios()));
}

TEST(ConsolePty, SigintWhileWaitingGivesCaretCAndExit255) {
  struct Case {
    const char* name;
    const char* keys;  // typed, or empty to send the signal from outside
    int signal;
  };
  const Case cases[] = {
      {"SIGINT from outside", "", SIGINT},
      {"Ctrl-C typed", "\x03", 0},
      {"Ctrl-\\ typed (Ctrl-Break)", "\x1c", 0},
  };
  for (const auto& c : cases) {
    PtyScreen pty(kDemo, {"wait"});
    ASSERT_TRUE(pty.WaitForText("Waiting (Y/n)")) << c.name;
    if (c.signal) pty.Signal(c.signal);
    pty.Send(c.keys);
    EXPECT_EQ(pty.WaitExit(), 255) << c.name;
    const auto& s = pty.screen();
    EXPECT_EQ(s.Row(0), "Waiting (Y/n) ^C") << c.name;
    EXPECT_EQ(s.CursorRow(), 1) << c.name;
    EXPECT_EQ(s.CursorColumn(), 0) << c.name;
    EXPECT_FALSE(s.Contains("not broken")) << c.name;
    EXPECT_TRUE(Cooked(pty.Termios())) << c.name;
  }
}

TEST(ConsolePipe, SigintGivesCaretCInTheTranscript) {
  // Input that never ends: the program waits until the break.
  testing_support::TempDir dir;
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(kDemo.c_str(), kDemo.c_str(), "wait", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string got;
  char buf[256];
  while (got.find("(Y/n)") == std::string::npos) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  kill(pid, SIGINT);
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(got, "Waiting (Y/n) ^C\n");
}

TEST(ConsolePty, ScrollingKeepsEveryLineOnceInATerminalOfAnySize) {
  for (int rows : {10, 25, 40}) {
    PtyScreen::Options o;
    o.rows = rows;
    PtyScreen pty(kDemo, {"scroll", "60"}, o);
    ASSERT_TRUE(pty.WaitForText("Last (Y/n)")) << rows;
    std::vector<std::string> all = pty.screen().Scrollback();
    for (int r = 0; r < rows; ++r) all.push_back(pty.screen().Row(r));
    while (!all.empty() && all.back().empty()) all.pop_back();
    ASSERT_EQ(all.size(), 61u) << rows;
    for (int i = 0; i < 60; ++i) EXPECT_EQ(all[i], "line " + std::to_string(i + 1)) << rows;
    EXPECT_EQ(all[60], "Last (Y/n)");
    pty.Send("y");
    EXPECT_EQ(pty.WaitExit(), 0);
  }
}

TEST(ConsolePty, FullScreenUsesTheAlternateScreenAndComesBack) {
  PtyScreen::Options o;
  o.rows = 30;
  o.columns = 100;
  PtyScreen pty(kDemo, {"full"}, o);
  ASSERT_TRUE(pty.WaitUntil([](const auto& s) { return s.At(24, 79).text == "#"; }));
  const auto& s = pty.screen();
  EXPECT_TRUE(s.AltScreen());
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_EQ(s.At(0, 50).bg, 7);
  EXPECT_EQ(s.At(24, 79).text, "#");
  EXPECT_EQ(s.At(24, 79).fg, 11);
  EXPECT_TRUE(s.Row(25).empty());
  // The editor's raw reads take the arrow keys.
  pty.Send("\x1b[B");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_FALSE(s.AltScreen());
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.Row(0), "Before after 0");
}

TEST(ConsolePty, ResizeRedrawsTheFullScreen) {
  PtyScreen::Options o;
  o.rows = 10;
  o.columns = 40;
  PtyScreen pty(kDemo, {"full"}, o);
  ASSERT_TRUE(pty.WaitForText("Full screen"));
  EXPECT_FALSE(pty.screen().Contains("#"));
  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitUntil([](const auto& s) { return s.At(24, 79).text == "#"; }));
  pty.Send("x");
  EXPECT_EQ(pty.WaitExit(), 0);
}

TEST(ConsolePty, SigtermRestoresTheTerminal) {
  PtyScreen pty(kDemo, {"full"});
  ASSERT_TRUE(pty.WaitForText("Full screen"));
  EXPECT_FALSE(pty.Termios().c_lflag & ICANON);
  pty.Signal(SIGTERM);
  pty.WaitExit();
  EXPECT_EQ(pty.TermSignal(), SIGTERM);
  EXPECT_FALSE(pty.screen().AltScreen());
  EXPECT_TRUE(pty.screen().CursorVisible());
  EXPECT_TRUE(Cooked(pty.Termios()));
}

TEST(ConsolePty, BreakInFullScreenLeavesItAndShowsCaretC) {
  PtyScreen pty(kDemo, {"full"});
  ASSERT_TRUE(pty.WaitForText("Full screen"));
  pty.Send("\x1c");  // Ctrl-\: Ctrl-Break, a byte while the signals are off
  EXPECT_EQ(pty.WaitExit(), 255);
  EXPECT_FALSE(pty.screen().AltScreen());
  EXPECT_EQ(pty.screen().Row(0), "Before ^C");
  EXPECT_TRUE(Cooked(pty.Termios()));
}

}  // namespace

namespace {

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A stop restores the terminal first; going on re-enters raw mode and the alternate
// screen and draws it again. (The harness's program is a session leader, so the
// kernel drops the stop itself and the program goes straight on: the same path as
// after SIGCONT.)
TEST(ConsolePty, StopAndContinueRestoreThenRedraw) {
  PtyScreen pty(kDemo, {"full"});
  ASSERT_TRUE(pty.WaitUntil([](const auto& s) { return s.At(24, 79).text == "#"; }));
  pty.Signal(SIGTSTP);
  ASSERT_TRUE(pty.WaitUntil([&](const auto& s) {
    return Count(pty.Output(), "\x1b[?1049h") >= 2 && s.At(24, 79).text == "#";
  }));
  pty.Signal(SIGCONT);  // a continue on its own only redraws
  pty.Settle(100);
  const std::string& out = pty.Output();
  const std::size_t left = out.find("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049h", left), std::string::npos);
  EXPECT_TRUE(pty.screen().AltScreen());
  EXPECT_TRUE(pty.screen().Contains("Full screen"));
  EXPECT_FALSE(pty.Termios().c_lflag & ICANON);
  pty.Send("x");
  EXPECT_EQ(pty.WaitExit(), 0);
  EXPECT_TRUE(Cooked(pty.Termios()));
}

}  // namespace

namespace {

TEST(ConsolePty, AsciiWhenTheLocaleIsNotUtf8) {
  PtyScreen::Options o;
  o.env = {"LC_ALL=C"};
  PtyScreen pty(kDemo, {"colours"}, o);
  ASSERT_TRUE(pty.WaitForText("Continue? (Y/n)"));
  EXPECT_EQ(pty.screen().Row(3), "--??e#");
  for (unsigned char ch : pty.Output()) ASSERT_LT(ch, 0x80);
}

}  // namespace

namespace {

TEST(ConsolePipe, AReaderThatGoesAwayDoesNotEndTheRun) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    execl(kDemo.c_str(), kDemo.c_str(), "scroll", "200", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(out[0]);  // nobody reads: every write meets a closed pipe
  close(in[1]);   // and the key read at the end meets the end of the input
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
