// The console: the program's messages, in the current text colour, onto the screen
// grid (as the DOS console and the CRT unit did), and the keyboard reads that go with them.
#pragma once

#include <cstdint>

#include "env/short_text.h"

namespace con {

// Binds the console to the terminal (or the plain transcript when standard output
// is not a terminal), installs the break handling and the terminal restore.
void Init();

void Write(const ShortText& text);
void Write(std::string_view bytes);
void WriteChar(std::uint8_t ch);  // 7 is the bell, 13 CR, 10 LF, 8 backspace
void WriteLn();                   // a line end: CR LF
void WriteLn(const ShortText& text);
void TextColor(int colour);       // 0 to 15; background and blink bits of the attribute stay
void TextAttr(std::uint8_t attr); // the whole attribute byte
std::uint8_t TextAttr();
void ResetTextAttr();             // back to the start-up attribute (0x07)
void GotoXY(int column, int row); // from 1, as the console counts
int WhereX();                     // cursor column, from 1
int WhereY();                     // cursor row, from 1
void Bell();

// One key without echo: an extended key gives 0, then its scan code at the next call.
std::uint8_t ReadKey();
bool KeyPressed();
// A whole line, read in the terminal's cooked mode (without its line end).
ShortText ReadLine();

// Writes out what the transcript still holds (the partial last row and, at the end
// of the run, the rows still on the screen) and restores the terminal.
void Finish();

// Ends the program with an exit code after Finish (every way out goes through here).
[[noreturn]] void Exit(int exitCode);

}  // namespace con
