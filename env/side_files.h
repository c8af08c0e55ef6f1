// What names a file itself rather than its name, for the program's own records about
// a file (the append journal beside the list).
#pragma once

#include <string>

#include "dosnames/dos_error.h"
#include "env/short_text.h"

namespace dos {

// Text that names the file at `path` itself, not its name: it differs for a file that
// has taken the name since.
DosError FileIdentity(const ShortText& path, std::string& identity);

}  // namespace dos
