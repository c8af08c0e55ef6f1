// arj's own headers, read here: the main header, then a local header before each
// member's data, each checked by its CRC-32. They choose the members, whose data
// arj_decode.h unpacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/standin/archive_bytes.h"

namespace standin {

struct ArjMember {
  std::string path;              // the stored name as its bytes stand
  bool regular = false;          // its header records a plain file
  bool encrypted = false;        // garbled with a password
  unsigned method = 0;           // 0 stored, 1 to 4 compressed
  std::uint64_t packedSize = 0;
  std::uint64_t originalSize = 0;
  std::uint32_t crc32 = 0;       // of the original data
  std::uint64_t dataOffset = 0;  // where the packed data begins
};

struct ArjHeaders {
  bool readable = false;  // the chain is whole to its end mark and every header passes its checks
  bool tooMany = false;   // more than kMaxMembers members (members then stays empty)
  std::string fault;      // why it is not readable, for standard error
  std::vector<ArjMember> members;  // in the archive's order
};

// The header chain of the archive in. A header that fails its CRC-32, a size that
// leaves the chain anywhere but on the next header, or a chain cut short makes the
// whole archive unreadable: no member of a damaged chain is trusted.
ArjHeaders ReadArjHeaders(ArchiveBytes& in);

// The CRC-32 of zip and arj (reflected polynomial 0xEDB88320), continued from crc
// (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t count);

}  // namespace standin
