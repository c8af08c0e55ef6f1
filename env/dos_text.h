// DOS text files: the end-of-file mark, and how far from a file's end it counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

inline constexpr std::uint8_t kEofMark = 0x1A;
// The mark counts within this many bytes at a file's end: an append cuts the file at
// the first mark there.
inline constexpr std::size_t kEofWindow = 128;

}  // namespace dos
