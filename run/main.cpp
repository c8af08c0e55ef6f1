/*
 * Sets the console up on a POSIX terminal, then starts the run.
 */
#include "env/console.h"
#include "env/posix/terminal.h"
#include "run/run.h"

int main(int argc, char** argv) {
  con::Init(term::PosixTerminal());
  QuarvoMain(argc, argv);
}
