// The host terminal as the console and the keyboard need it: which standard streams
// are terminals, raw and cooked input modes, reading input, output writes, size, and
// the events that reach the run from outside (break, resize, continue after a stop).
//
// The console and the keyboard reach it through Host(). The program's start-up hands
// over the host's own (con::Init); until then NoTerminal() answers: no terminal, the
// input at its end, console output nowhere, no events (standard error still written).
#pragma once

#include <string>
#include <string_view>

namespace term {

enum class InputRead {
  kNothing,  // the wait timed out, or an event woke it (the caller looks at the flags)
  kBytes,    // bytes were appended
  kEnded,    // the end of the input (or an input that cannot be read any more)
};

class HostTerminal {
 public:
  virtual ~HostTerminal() = default;

  // Finds out what the standard streams are, keeps the terminal's settings for the
  // restore, and installs the event handling. The first call does the work.
  virtual void Setup() = 0;
  virtual bool OutputIsTerminal() = 0;
  virtual bool InputIsTerminal() = 0;
  virtual bool Utf8Locale() = 0;
  // The terminal conventions of the environment: TERM=dumb (a terminal that takes no
  // cursor moves or colours) and NO_COLOR (set and not empty: no colours).
  virtual bool DumbTerminal() = 0;
  virtual bool NoColour() = 0;

  // Writes all of `bytes` to standard output (one write when the system takes it).
  virtual void WriteOut(std::string_view bytes) = 0;
  // Writes all of `bytes` to standard error; a closed standard error loses them.
  virtual void WriteError(std::string_view bytes) = 0;
  // The terminal's size (0, 0 when unknown).
  virtual void GetSize(int& rows, int& columns) = 0;

  // Waits up to timeoutMs (-1: no limit) for standard input and appends what it
  // holds to `bytes`. An event (break, resize, continue) ends the wait early.
  virtual InputRead ReadInput(int timeoutMs, std::string& bytes) = 0;

  // Raw input: no line editing, no echo, CR not turned into LF; with `keepSignals`
  // Ctrl-C and Ctrl-\ are still the break, without it they are bytes.
  virtual void EnterRaw(bool keepSignals) = 0;
  // Between reads: the terminal's line mode without its echo (the run's resting state).
  virtual void LeaveRaw() = 0;
  // The terminal's own settings, with line editing and echo, for reading a line.
  virtual void EnterCooked() = 0;
  virtual void FlushInput() = 0;  // drops typed input not yet read

  // Break: Ctrl-C and Ctrl-\ set the flag.
  virtual bool BreakPending() = 0;
  virtual void SetBreak() = 0;
  virtual void ClearBreak() = 0;
  // Seen since the last call: a resize, a continue after a stop.
  virtual bool TakeResized() = 0;
  virtual bool TakeContinued() = 0;

  // Whether the alternate screen is in use, so that an event that ends or stops the
  // run leaves it.
  virtual void SetFullScreen(bool on) = 0;

  // Gives the terminal its start-up settings back, for good.
  virtual void RestoreNow() = 0;
};

HostTerminal& Host();
void Use(HostTerminal& host);
HostTerminal& NoTerminal();

// The break check of every console write and key wait: with a break pending, the
// hook the console registered runs (it ends the run). Without a hook, nothing happens.
void SetBreakHook(void (*hook)());
void CheckBreak();

}  // namespace term
