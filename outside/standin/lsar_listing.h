// What lsar's JSON listing (lsar -j) says of an archive's members: the part of the
// zoo and pak readers that needs no host tool.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct LsarMember {
  std::string name;         // the stored path, as UTF-8
  std::uint64_t index = 0;  // how unar and lsar -t name the member
  std::uint64_t size = 0;   // the declared size, 0 when the listing gives none
  bool regular = false;     // a plain file: no directory, link, device, fork or deleted entry
  bool encrypted = false;
  std::optional<std::uint16_t> crc16;  // the stored CRC-16 of zoo and ARC/PAK members
};

struct LsarListing {
  std::string formatName;           // "Zoo", "ARC", ...; empty when not given
  std::vector<LsarMember> members;  // the entries that have a name and an index
};

// Null optional when the text is not JSON or holds no list of contents.
std::optional<LsarListing> ReadLsarListing(std::string_view text);

}  // namespace standin
