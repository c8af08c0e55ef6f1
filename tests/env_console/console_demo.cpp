// A small program on the console layer for the terminal and pipe tests: coloured
// text, code page 437 glyphs, a (Y/n) key, a line read, key codes, scrolling and
// the full-screen mode, chosen by the first argument.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "env/console.h"
#include "env/keyboard.h"
#include "env/posix/terminal.h"
#include "env/screen.h"
#include "env/video.h"

namespace {

void WriteNumber(int n) { con::Write(std::to_string(n)); }

void Colours() {
  con::WriteLn("Plain grey");
  con::TextColor(14);
  con::Write("Yellow");
  con::TextColor(3);
  con::WriteLn(" cyan");
  con::TextAttr(0x1F);
  con::Write("White on blue");
  con::TextAttr(0xCE);
  con::WriteLn(" blinking");
  con::ResetTextAttr();
  // Code page 437: a box line, a smiley, the house, e acute, a half block.
  con::WriteLn(std::string_view("\xC4\xC4\x01\x7F\x82\xDF"));
  con::TextColor(10);
  con::Write("Continue? (Y/n) ");
  const int key = con::ReadKey();
  con::ResetTextAttr();
  con::WriteLn();
  con::Write("key=");
  WriteNumber(key);
  con::WriteLn();
  con::Write("Name: ");
  const ShortText name = con::ReadLine();
  con::WriteLn("got=" + name);
  con::Write("done");
  con::Exit(0);
}

void Wait() {
  con::Write("Waiting (Y/n) ");
  con::ReadKey();
  con::WriteLn("not broken");
  con::Exit(0);
}

// BIOS key codes of what is typed, one line each, until q.
void Keys() {
  con::WriteLn("Keys:");
  for (;;) {
    const int code = bios::ReadKeyCode();
    if (code == 'q') break;
    WriteNumber(code);
    if (code == 0) {
      con::Write(",");
      WriteNumber(bios::ReadKeyCode());
    }
    con::WriteLn();
  }
  con::Write("end");
  con::Exit(0);
}

void Scroll(int lines) {
  for (int i = 1; i <= lines; ++i) {
    con::Write("line ");
    WriteNumber(i);
    con::WriteLn();
  }
  con::Write("Last (Y/n) ");
  con::ReadKey();
  con::Exit(0);
}

void Full() {
  con::Write("Before ");
  bios::BeginFullScreen();
  auto& grid = bios::Screen();
  const bios::ScreenMemory saved = grid;  // as the editor keeps the screen in OLD.SCR
  int savedRow = 0, savedColumn = 0;
  bios::GetCursorPosition(savedRow, savedColumn);
  for (int c = 0; c < bios::kColumns; ++c) grid[c] = bios::Cell{' ', 0x70};
  const std::string title = "Full screen";
  for (std::size_t i = 0; i < title.size(); ++i) grid[1 + i].ch = static_cast<std::uint8_t>(title[i]);
  grid[24 * bios::kColumns + 79] = bios::Cell{'#', 0x0B};
  bios::SetCursorPosition(25, 0);
  while (!bios::KeyAvailable()) bios::WaitTickOrKey();
  const int code = bios::ReadKeyCode();
  bios::SetVideoMode3();
  grid = saved;
  bios::SetCursorPosition(savedRow, savedColumn);
  bios::EndFullScreen();
  con::Write("after ");
  WriteNumber(code);
  con::WriteLn();
  con::Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  con::Init(term::PosixTerminal());
  const std::string mode = argc > 1 ? argv[1] : "colours";
  if (mode == "colours") Colours();
  if (mode == "wait") Wait();
  if (mode == "keys") Keys();
  if (mode == "scroll") Scroll(argc > 2 ? std::atoi(argv[2]) : 30);
  if (mode == "full") Full();
  con::WriteLn("unknown mode");
  con::Exit(2);
}
