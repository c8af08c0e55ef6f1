// What the keyboard code asks of the console: break handling and showing pending
// output before a wait. Used only inside env/.
#pragma once

#include <string>

namespace con::internal {

// A pending Ctrl-C or Ctrl-Break ends the run here ("^C", a line end, exit code 255).
void CheckBreak();
// Shows what is pending before the program waits for a key: the terminal frame, or
// the transcript's rows up to the cursor.
void BeforeKeyWait();
bool FullScreen();

}  // namespace con::internal

namespace bios::internal {

// The next key code; with `wait` false, -1 when none is waiting. At the end of the
// input (end of a pipe, a closed terminal, a key script run out) gives -2.
int NextKeyCode(bool wait);
bool KeyWaiting();
// The bytes of one line: from the key script, the pipe, or the terminal in its cooked
// mode (without the line end). `typedAhead` receives codes that were already read in
// raw mode (not echoed by the terminal); `echoed` the part the terminal echoed itself.
void ReadLineBytes(std::string& typedAhead, std::string& echoed, bool& ended);
// Whether keys come from the test's key script.
bool Scripted();
// Drops every key not read yet.
void DiscardInput();

}  // namespace bios::internal
