// The DOS environment and the command tail a program is started with.
#pragma once

#include <optional>

#include "env/short_text.h"

namespace dos {

// The value of an environment variable, the name matched without regard to case
// (a name stored in upper case, as DOS stores them, first).
std::optional<ShortText> GetEnv(const ShortText& name);

// The command tail: argv[1..] joined by spaces, as DOS would hand it over.
void SetCommandLine(int argc, char** argv);
// The words of the tail: runs of bytes above 0x20, no quoting.
int ParamCount();
ShortText ParamStr(int index);  // 1-based; empty when out of range

}  // namespace dos
