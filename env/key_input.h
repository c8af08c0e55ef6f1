// What the console asks of the keyboard (key codes, line reads, dropping typed-ahead
// input), and what the keyboard asks of the console at its waits, as hooks the console
// registers. Used only inside env/.
#pragma once

#include <string>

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

// The console's part in a key wait. beforeKeyWait shows what is pending before the
// program waits (the terminal frame, or the transcript's rows up to the cursor);
// fullScreen tells whether the editor's full-screen mode is on. Unset: nothing is
// pending and full-screen mode is off.
struct ConsoleHooks {
  void (*beforeKeyWait)() = nullptr;
  bool (*fullScreen)() = nullptr;
};
void SetConsoleHooks(ConsoleHooks hooks);

}  // namespace bios::internal
