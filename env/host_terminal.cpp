// The host terminal in use, the stand-in for none, and the break check.
#include "env/host_terminal.h"

#include <cstdio>

namespace term {
namespace {

class None final : public HostTerminal {
 public:
  void Setup() override {}
  bool OutputIsTerminal() override { return false; }
  bool InputIsTerminal() override { return false; }
  bool Utf8Locale() override { return false; }
  bool DumbTerminal() override { return false; }
  bool NoColour() override { return false; }
  void WriteOut(std::string_view) override {}
  void WriteError(std::string_view bytes) override {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  }
  void GetSize(int& rows, int& columns) override { rows = columns = 0; }
  InputRead ReadInput(int, std::string&) override { return InputRead::kEnded; }
  void EnterRaw(bool) override {}
  void LeaveRaw() override {}
  void EnterCooked() override {}
  void FlushInput() override {}
  bool BreakPending() override { return breakPending_; }
  void SetBreak() override { breakPending_ = true; }
  void ClearBreak() override { breakPending_ = false; }
  bool TakeResized() override { return false; }
  bool TakeContinued() override { return false; }
  void SetFullScreen(bool) override {}
  void RestoreNow() override {}

 private:
  bool breakPending_ = false;
};

HostTerminal* g_host = nullptr;
void (*g_breakHook)() = nullptr;

}  // namespace

HostTerminal& NoTerminal() {
  static None none;
  return none;
}

HostTerminal& Host() { return g_host ? *g_host : NoTerminal(); }
void Use(HostTerminal& host) { g_host = &host; }

void SetBreakHook(void (*hook)()) { g_breakHook = hook; }

void CheckBreak() {
  if (g_breakHook && Host().BreakPending()) g_breakHook();
}

}  // namespace term
