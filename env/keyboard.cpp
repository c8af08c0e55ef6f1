// The keyboard: terminal bytes decoded into BIOS key codes, a pipe's bytes as keys,
// the key script of the tests, line reads, and the 18.2 Hz timer waits. The bytes come
// from the host terminal.
//
// Input that is not a terminal: its bytes are the keys; a line end (LF, CR or CR LF)
// is Enter (13). At the end of the input a key read gives 13 from the console and 3
// (Ctrl-C) from the BIOS read, and a line read gives what it has, so a scripted run
// never hangs.
#include <deque>
#include <string>
#include <vector>

#include "env/cp437.h"
#include "env/host_terminal.h"
#include "env/key_input.h"
#include "env/keyboard.h"
#include "env/screen.h"

namespace bios {
namespace {

constexpr int kEscWaitMs = 50;  // a lone ESC is the Esc key when nothing follows in this time
constexpr int kEndOfInput = -2;

struct Keys {
  std::deque<std::uint8_t> codes;  // decoded, not read yet
  std::string bytes;               // read, not decoded yet
  bool ended = false;              // end of input seen
  long long partialSinceMs = -1;   // when an unfinished sequence began to wait
  bool lastWasCr = false;          // a pipe's LF right after CR is the same line end
  bool scripted = false;
  std::deque<std::uint8_t> script;
};

Keys& TheKeys() {
  static Keys keys;
  return keys;
}

internal::ConsoleHooks g_console;

void BeforeKeyWait() {
  if (g_console.beforeKeyWait) g_console.beforeKeyWait();
}

bool ConsoleFullScreen() { return g_console.fullScreen && g_console.fullScreen(); }

void Decode() {
  Keys& k = TheKeys();
  if (!term::Host().InputIsTerminal()) {
    for (char ch : k.bytes) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (b == 10 && k.lastWasCr) {
        k.lastWasCr = false;
        continue;
      }
      k.lastWasCr = b == 13;
      k.codes.push_back(b == 10 ? 13 : b);
    }
    k.bytes.clear();
    return;
  }
  std::vector<std::uint8_t> out;
  while (!k.bytes.empty()) {
    const bool final = k.ended ||
                       (k.partialSinceMs >= 0 && MonotonicMs() - k.partialSinceMs >= kEscWaitMs);
    const std::size_t used = DecodeKey(k.bytes, final, out);
    if (used == 0) {
      if (k.partialSinceMs < 0) k.partialSinceMs = MonotonicMs();
      break;
    }
    k.bytes.erase(0, used);
    k.partialSinceMs = -1;
  }
  for (std::uint8_t c : out) {
    // Ctrl-\ is Ctrl-Break; it arrives as a byte while the terminal's signals are off.
    if (c == 0x1C) {
      term::Host().SetBreak();
      continue;
    }
    k.codes.push_back(c);
  }
}

// Waits up to timeout_ms (-1: no limit) for input and reads what is there.
// A time out or an event ends the wait early: the caller looks at the break flag.
void ReadMore(int timeout_ms) {
  Keys& k = TheKeys();
  if (k.ended) return;
  if (term::Host().ReadInput(timeout_ms, k.bytes) == term::InputRead::kEnded) k.ended = true;
}

int PartialWaitMs() {
  const Keys& k = TheKeys();
  if (k.partialSinceMs < 0) return -1;
  const long long left = kEscWaitMs - (MonotonicMs() - k.partialSinceMs);
  return left < 0 ? 0 : static_cast<int>(left) + 1;
}

}  // namespace

namespace internal {

int NextKeyCode(bool wait) {
  Keys& k = TheKeys();
  if (k.scripted) {
    if (k.script.empty()) return kEndOfInput;
    const std::uint8_t c = k.script.front();
    k.script.pop_front();
    return c;
  }
  for (;;) {
    term::CheckBreak();
    if (!k.codes.empty()) {
      const std::uint8_t c = k.codes.front();
      k.codes.pop_front();
      return c;
    }
    Decode();
    if (!k.codes.empty()) continue;
    if (k.ended && k.bytes.empty()) return kEndOfInput;
    if (!wait) {
      ReadMore(0);
      Decode();
      term::CheckBreak();
      if (k.codes.empty()) return k.ended && k.bytes.empty() ? kEndOfInput : -1;
      continue;
    }
    ReadMore(PartialWaitMs());
    BeforeKeyWait();  // a resize or a continue while waiting: draw again
  }
}

bool KeyWaiting() {
  Keys& k = TheKeys();
  if (k.scripted) return true;  // a script never makes the program wait
  term::CheckBreak();
  if (k.codes.empty()) {
    Decode();
    if (k.codes.empty() && !k.ended) {
      ReadMore(0);
      Decode();
    }
  }
  term::CheckBreak();
  return !k.codes.empty() || (k.ended && k.bytes.empty());
}

void ReadLineBytes(std::string& typedAhead, std::string& echoed, bool& ended) {
  Keys& k = TheKeys();
  typedAhead.clear();
  echoed.clear();
  ended = false;
  auto takeCodes = [&](std::deque<std::uint8_t>& from) {
    while (!from.empty()) {
      const std::uint8_t c = from.front();
      from.pop_front();
      if (c == 13) return true;
      if (c == 0) {  // an extended key has no place in a line
        if (!from.empty()) from.pop_front();
        continue;
      }
      typedAhead += static_cast<char>(c);
    }
    return false;
  };
  if (k.scripted) {
    if (!takeCodes(k.script)) ended = true;
    return;
  }
  term::CheckBreak();
  Decode();
  if (takeCodes(k.codes)) return;
  if (!term::Host().InputIsTerminal()) {
    for (;;) {
      term::CheckBreak();
      Decode();
      if (takeCodes(k.codes)) return;
      if (k.ended) {
        ended = true;
        return;
      }
      ReadMore(-1);
    }
  }
  // The terminal's own line editing and echo, in its cooked mode.
  term::Host().EnterCooked();
  std::string line = k.bytes;  // an unfinished sequence typed ahead
  k.bytes.clear();
  for (;;) {
    term::CheckBreak();
    if (line.find('\n') != std::string::npos || k.ended) break;
    if (term::Host().ReadInput(-1, line) == term::InputRead::kEnded) k.ended = true;
  }
  term::Host().LeaveRaw();
  const std::size_t nl = line.find('\n');
  if (nl == std::string::npos) {
    ended = true;
  } else {
    k.bytes = line.substr(nl + 1);
    line.resize(nl);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Typed UTF-8 letters become their code page 437 codes.
  std::vector<std::uint8_t> codes;
  std::string_view rest = line;
  while (!rest.empty()) {
    const std::size_t used = DecodeKey(rest, true, codes);
    rest.remove_prefix(used == 0 ? rest.size() : used);
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] == 0) {
      ++i;
      continue;
    }
    echoed += static_cast<char>(codes[i]);
  }
}

bool Scripted() { return TheKeys().scripted; }

void SetConsoleHooks(ConsoleHooks hooks) { g_console = hooks; }

void DiscardInput() {
  Keys& k = TheKeys();
  term::Host().FlushInput();
  k.codes.clear();
  k.bytes.clear();
  k.partialSinceMs = -1;
}

}  // namespace internal

bool KeyAvailable() {
  if (!TheKeys().scripted) term::Host().EnterRaw(false);
  BeforeKeyWait();
  return internal::KeyWaiting();
}

std::uint8_t ReadKeyCode() {
  const bool scripted = TheKeys().scripted;
  if (!scripted) term::Host().EnterRaw(false);
  BeforeKeyWait();
  const int code = internal::NextKeyCode(true);
  if (!scripted && !ConsoleFullScreen() && TheKeys().codes.empty()) term::Host().LeaveRaw();
  return code == kEndOfInput ? 3 : static_cast<std::uint8_t>(code);
}

void WaitTickOrKey() {
  if (TheKeys().scripted) return;
  term::Host().EnterRaw(false);
  BeforeKeyWait();
  if (internal::KeyWaiting()) return;
  const long long ms = MonotonicMs();
  const long long ticks = ms * 182 / 10000;
  const long long nextMs = ((ticks + 1) * 10000 + 181) / 182;
  int timeout = static_cast<int>(nextMs - ms);
  if (timeout < 1) timeout = 1;
  const int partial = PartialWaitMs();
  if (partial >= 0 && partial < timeout) timeout = partial;
  ReadMore(timeout);
  Decode();
  term::CheckBreak();
}

void UseScriptedKeys(std::vector<std::uint8_t> codes) {
  Keys& k = TheKeys();
  k.scripted = true;
  k.script.assign(codes.begin(), codes.end());
}

void UseTerminalKeys() {
  Keys& k = TheKeys();
  k.scripted = false;
  k.script.clear();
}

}  // namespace bios
