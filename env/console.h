// The console: the program's messages, in the current text colour, onto the screen
// grid (as the DOS console and the CRT unit did), and the keyboard reads that go with them.
//
// Where the grid shows:
// - Standard output a terminal: the grid is mirrored onto it (code page 437 as UTF-8,
//   PC colours as SGR). Console output flows like terminal output, with relative moves;
//   light grey on black is the terminal's own default colours.
// - Otherwise the plain transcript: UTF-8 text lines, no escape sequences. A row is
//   written once it is final (scrolled off the top, or at the end of the run) and
//   ended by "\n"; before every key or line read the rows up to the cursor are written,
//   the cursor row so far without its line end, so prompts show. A row's text is its
//   cells up to the last one that is not blank: trailing spaces never appear, except on
//   a row that the text left only by reaching column 80, which is written in full and
//   joined with the next row in one line (env/transcript.h). Nothing
//   is written twice: a row already ended, or the part of a row already written, is
//   not written again if the program changes it later. In full-screen mode (the
//   editor) the transcript pauses.
// - Before Init (unit tests): the grid only, unless CaptureTranscript is used.
//
// Keys: when standard input is a terminal, keys are read in raw mode and decoded
// (bios::DecodeKey); otherwise the bytes of the input are the keys, and a line end
// (LF, CR, or CR LF) is Enter, 13, so "\n" answers a (Y/n) question as Enter does.
// At the end of the input ReadKey gives 13 (Enter) and ReadLine an empty line (or what
// the last line held), so a run whose input is a script never hangs. ReadLine shows the
// line read on the screen, followed by a line end, as the console's line input does.
// With a key script (bios::UseScriptedKeys) ReadKey gives 3 once the script has run out.
// Between reads the terminal does not echo what is typed ahead.
//
// Break: SIGINT (Ctrl-C) and SIGQUIT (Ctrl-\, for Ctrl-Break) set a flag. The next
// console write or key read empties the pending input, writes "^C" and a line end and
// ends the run with exit code 255. A break in full-screen mode first brings back the
// screen as it was before full-screen mode began, so "^C" follows the console output.
#pragma once

#include <cstdint>
#include <string>

#include "env/host_terminal.h"
#include "env/short_text.h"

namespace con {

// Binds the console to the host's terminal (or the plain transcript when standard
// output is not a terminal), installs the break handling and the terminal restore.
// The keyboard reads through the same host from then on.
void Init(term::HostTerminal& host);

void Write(const ShortText& text);
void Write(std::string_view bytes);
void Write(const char* text);
void Write(const std::string& bytes);
void WriteChar(std::uint8_t ch);  // 7 is the bell, 13 CR, 10 LF, 8 backspace
// Text that comes from files (names, titles, description lines): every byte is put on
// the screen as its code page 437 glyph, control bytes included, so none of them moves
// the cursor back, rings the bell or ends a line; only the column advances (and the
// screen scrolls at its end, as for any text).
void WriteLiteral(std::string_view bytes);
void WriteLiteral(const ShortText& text);
void WriteLiteralChar(std::uint8_t ch);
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
// The key that answers a question: from a terminal (or a key script) one key without
// echo, as ReadKey reads it; from other input one line, shown on the screen with its
// line end as ReadLine shows it, whose first character is the key (13 for an empty
// line), so "y\nn\n" answers two questions and the transcript shows the answers.
std::uint8_t ReadAnswerKey();
// Whether a full-screen editor can be shown: not on a dumb terminal (TERM=dumb).
bool HasScreen();

// Shows what has been written so far, as before a key is read: a wait that the user
// should see while it lasts (a lock held by another run) shows its line in the plain
// transcript too, not only once its row is done.
void ShowPending();

// The bytes put on the screen from StartLog on (code page 437, line ends as CR LF,
// colours left out), for a caller that wants to know what a file's line said.
// TakeLog gives them and stops the log.
void StartLog();
std::string TakeLog();

// Writes out what the transcript still holds (the partial last row and, at the end
// of the run, the rows still on the screen), restores the terminal, then writes the
// held standard-error lines (env/host_notes.h).
void Finish();

// Ends the program with an exit code after Finish (every way out goes through here).
[[noreturn]] void Exit(int exitCode);

// Test seam: the plain transcript goes to *sink (appended) from now on, as when
// standard output is not a terminal; a fresh transcript starts. Null: the grid only.
// Finish() appends the rows still on the screen.
void CaptureTranscript(std::string* sink);

}  // namespace con
