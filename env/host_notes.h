// Lines for the Linux user on standard error about the host side of a run (an install
// that lacks its helper programs, say), each beginning "quarvo: ". The DOS screen never
// carries them: they are held while the run goes on and written after its last output,
// so they cannot disturb the screen or the plain transcript on standard output.
#pragma once

#include <string>

namespace host {

// Holds one line (without its line end) for the end of the run. A line noted again is
// written once.
void Note(const std::string& line);

// Writes the held lines to standard error, each ended by "\n", and forgets them. The
// console calls this once its last output is out and the terminal is restored.
void WriteNotes();

}  // namespace host
