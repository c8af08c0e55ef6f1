// Multitasker detection and time-slice release, over one table of interrupt answers.
#pragma once

#include <cstdint>
#include <functional>

namespace env {

// Registers of a software interrupt call (in and out).
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
};

// The interrupt answers: given an interrupt number and registers, changes the
// registers as the environment answers. The default answers as plain DOS does.
using InterruptAnswers = std::function<void(std::uint8_t interrupt, Registers& regs)>;
void SetInterruptAnswers(InterruptAnswers answers);  // empty restores plain DOS
void CallInterrupt(std::uint8_t interrupt, Registers& regs);

// 0 none, 1 DesqView, 2 DoubleDOS, 3 Windows, 4 OS/2, 5 NetWare.
std::uint8_t DetectMultitasker();
std::uint8_t Multitasker();
void ReleaseTimeSlice();

}  // namespace env
