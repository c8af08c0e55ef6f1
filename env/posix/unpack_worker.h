// Our own command processor, run without an exec per call: the unpacker worker, one
// long-lived process of the run beside the command processor, forks each call and runs
// the command processor and its stand-in in that call's process. Exec hands it every
// call of our own command processor; any other program is started as before.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "env/exec.h"

namespace dos {

// Where our command processor is (the program DefaultComspec names), without a word
// when it is not there.
std::optional<std::string> OwnCommandProcessor();

// Runs program (its host path, stat as st) with the tail (cut already) through the
// worker when program is our own command processor; nullopt when it is not, or when no
// worker can take the call (the caller starts the program then).
std::optional<ExecResult> RunInUnpackWorker(const std::string& program, const struct stat& st,
                                            const std::string& tail);

// The worker's process id while one runs, for tests; -1 otherwise.
pid_t UnpackWorkerPid();

// Ends the worker and waits for it; the next call starts another.
void StopUnpackWorker();

}  // namespace dos
