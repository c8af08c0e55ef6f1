// DOS file attributes: the bits of a directory entry, read and set on a path.
#pragma once

#include <cstdint>

#include "dosnames/dos_error.h"
#include "env/short_text.h"

namespace dos {

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAnyFile = 0x3F;

DosError GetAttributes(const ShortText& path, std::uint8_t& attributes);
DosError SetAttributes(const ShortText& path, std::uint8_t attributes);

}  // namespace dos
