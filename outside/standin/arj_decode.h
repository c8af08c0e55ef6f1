// A member's data in an arj archive, unpacked here: method 0 (stored), methods 1 to 3
// (LZ77 with codes of Huffman tables sent in blocks, the same decoding for all three)
// and method 4 (LZ77 with arj's fixed codes of its own). Nothing runs outside the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "outside/standin/archive_bytes.h"
#include "outside/standin/arj_headers.h"

namespace standin {

enum class ArjUnpacked {
  kWhole,          // every byte came, the packed data was used exactly, the CRC-32 matches
  kDamaged,        // the data does not unpack to what its header says
  kUnknownMethod,  // packed by a method arj does not write (or for a later version)
  kRefused,        // the consumer stopped taking bytes
};

// Takes each piece of the unpacked data as it comes; false stops the unpacking.
using ArjConsumer = std::function<bool(const unsigned char* bytes, std::size_t count)>;

// The data of member (its header read from in) handed to consume, in pieces. Work and
// memory are bounded by the header's sizes and a fixed window, whatever the bytes
// hold: a match reaching before the data's start, a code table that is no complete
// code, a block or (methods 1 to 3) a match running past the declared size, bits read
// past the packed size, or packed bytes left over all make the data damaged, as does a
// CRC-32 that does not match. What consume took before a fault is not to be trusted.
ArjUnpacked UnpackArjMember(ArchiveBytes& in, const ArjMember& member, const ArjConsumer& consume);

}  // namespace standin
