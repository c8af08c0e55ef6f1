// Cutting a file back to a length: the one file service the list writers need beyond
// what DOS offered (to take back an entry that could not be written in full).
#pragma once

#include <cstdint>

#include "dosnames/dos_error.h"
#include "env/short_text.h"

namespace dos {

// Cuts the file at `path` to `length` bytes (the file must not be open for writing
// with unflushed bytes). Failures give the codes of any other write to a file.
DosError TruncateFile(const ShortText& path, std::uint32_t length);

}  // namespace dos
