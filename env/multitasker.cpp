// Multitasker detection and time-slice release over the table of interrupt answers.
#include "env/multitasker.h"

#include <utility>

namespace env {
namespace {

// Plain DOS: the DesqView set-date call is refused as an invalid date (AL = 0xFF),
// DoubleDOS's and the Windows check are unknown functions (AL = 0), the DOS version
// is 5.0, and no IPX answers. Every other call changes nothing.
void PlainDos(std::uint8_t interrupt, Registers& regs) {
  auto setAl = [&](std::uint8_t al) { regs.ax = static_cast<std::uint16_t>((regs.ax & 0xFF00) | al); };
  if (interrupt == 0x21) {
    if (regs.ax == 0x2B01) setAl(0xFF);
    else if (regs.ax == 0xE400) setAl(0x00);
    else if (regs.ax == 0x3001) regs.ax = 0x0005;  // major 5 in AL, minor 0 in AH
  } else if (interrupt == 0x2F) {
    if (regs.ax == 0x1600) setAl(0x00);
    else if (regs.ax == 0x7A00) setAl(0x00);
  }
}

InterruptAnswers& Answers() {
  static InterruptAnswers answers;
  return answers;
}

std::uint8_t g_multitasker = 0;

}  // namespace

void SetInterruptAnswers(InterruptAnswers answers) { Answers() = std::move(answers); }

void CallInterrupt(std::uint8_t interrupt, Registers& regs) {
  if (Answers()) {
    Answers()(interrupt, regs);
  } else {
    PlainDos(interrupt, regs);
  }
}

std::uint8_t DetectMultitasker() {
  auto call = [](std::uint8_t interrupt, std::uint16_t ax, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers regs;
    regs.ax = ax;
    regs.cx = cx;
    regs.dx = dx;
    CallInterrupt(interrupt, regs);
    return regs.al();
  };
  std::uint8_t code = 0;
  if (call(0x21, 0x2B01, 0x4445, 0x5351) != 0xFF) {
    code = 1;  // DesqView accepts the set-date call with its signature
  } else if (call(0x21, 0xE400) != 0x00) {
    code = 2;  // DoubleDOS
  } else if (const std::uint8_t al = call(0x2F, 0x1600); al != 0x00 && al != 0x80) {
    code = 3;  // Windows in enhanced mode
  } else if (const std::uint8_t major = call(0x21, 0x3001); major == 10 || major == 20) {
    code = 4;  // OS/2 1.x and 2.x report DOS versions 10 and 20
  } else if (call(0x2F, 0x7A00) == 0xFF) {
    code = 5;  // IPX: NetWare
  }
  g_multitasker = code;
  return code;
}

std::uint8_t Multitasker() { return g_multitasker; }

void ReleaseTimeSlice() {
  Registers regs;
  switch (g_multitasker) {
    case 1: regs.ax = 0x1000; CallInterrupt(0x15, regs); break;
    case 2: regs.ax = 0xEE01; CallInterrupt(0x21, regs); break;
    case 3: case 4: regs.ax = 0x1680; CallInterrupt(0x2F, regs); break;
    case 5: regs.bx = 0x000A; CallInterrupt(0x7A, regs); break;
    default: break;
  }
}

}  // namespace env
