// The host terminal on POSIX: termios modes, the standard streams, and the signals
// that break, end, stop, continue or resize the run. The program's start-up hands it
// to the console (con::Init).
#pragma once

#include "env/host_terminal.h"

namespace term {

HostTerminal& PosixTerminal();

}  // namespace term
