// A child's output and end, as both ways of running a child use them: a program
// started here (exec.cpp, where these are defined) and a call run by the unpacker
// worker (unpack_worker.cpp). Internal to env/posix/.
#pragma once

#include "env/exec.h"

namespace dos {

// Drains a child's output fd into the console output vector until the child has ended.
// ended: whether it has ended, without waiting (status set then; false with status -1
// when it is lost); waitEnd: waits for the end, -1 when it is lost. Gives the wait
// status, -1 when the child was lost.
class ChildEnd {
 public:
  virtual ~ChildEnd() = default;
  virtual bool Ended(int& status) = 0;
  virtual int WaitEnd() = 0;
};
int DrainUntilEnd(int fd, ChildEnd& end);

// A wait status as the result of a started call (-1: lost, not a normal end).
ExecResult ResultOfStatus(int status);

}  // namespace dos
