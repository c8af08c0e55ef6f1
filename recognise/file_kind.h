// FileKind: the code recognition gives a file, from its signature or its extension.
#pragma once

#include <cstdint>

using FileKind = std::uint8_t;
