// The host terminal as the console layer needs it: which standard streams are
// terminals, raw and cooked input modes, output writes, size, and the signals that
// end, stop, continue or resize the run. Only the console and keyboard code use this.
#pragma once

#include <string_view>

namespace term {

// Finds out what the standard streams are, keeps the terminal's settings for the
// restore, and installs the signal handlers. The first call does the work.
void Setup();
bool OutputIsTerminal();
bool InputIsTerminal();
bool Utf8Locale();

// Writes all of `bytes` to standard output (one write when the system takes it).
void WriteOut(std::string_view bytes);
// The terminal's size (0, 0 when unknown).
void GetSize(int& rows, int& columns);

// Raw input: no line editing, no echo, CR not turned into LF; with `keepSignals`
// Ctrl-C and Ctrl-\ still raise SIGINT and SIGQUIT, without it they are bytes.
void EnterRaw(bool keepSignals);
// Between reads: the terminal's line mode without its echo (the run's resting state).
void LeaveRaw();
// The terminal's own settings, with line editing and echo, for reading a line.
void EnterCooked();
bool IsRaw();
void FlushInput();  // drops typed input not yet read

// Break: SIGINT and SIGQUIT set the flag.
bool BreakPending();
void SetBreak();
void ClearBreak();
// Seen since the last call: a resize (SIGWINCH), a continue after a stop (SIGCONT).
bool TakeResized();
bool TakeContinued();

// A descriptor that becomes readable when a signal handler has set a flag; poll it
// beside the input, then DrainWake. -1 before Setup.
int WakeFd();
void DrainWake();

// Whether the alternate screen is in use, so that a signal that ends or stops the run
// leaves it (the handlers restore the terminal themselves).
void SetFullScreen(bool on);

// Gives the terminal its start-up settings back, for good.
void RestoreNow();

// Milliseconds of the monotonic clock.
long long MonotonicMs();

}  // namespace term
