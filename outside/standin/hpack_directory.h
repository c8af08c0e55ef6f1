// HPACK's archive directory, read here. An archive is "HPAK", the members' data one
// after another (each followed by its auxiliary data, tagged extras), the folders'
// data, then the directory (folder headers, member headers, folder names, member
// names) and a trailer ending in "HPAK" again, which gives the counts, the directory's
// size and its CRC-16. Every number is big-endian. A reader starts from the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "outside/standin/archive_bytes.h"

namespace standin {

struct HpackFolder {
  std::uint32_t parent = 0;  // 0 is the root; folders count from 1
  std::string name;
};

struct HpackMember {
  std::uint32_t folder = 0;   // 0 for the root
  std::string name;           // as stored (a name is bare: its folders come from folder)
  bool plainFile = false;     // by its header: no comment or other special entry, no dependent link
  bool encrypted = false;
  unsigned method = 0;        // 0 stored, 1 packed (LZA); others are unknown to HPACK too
  bool text = false;          // packed as text: matches measured from their end, another check
  std::uint64_t originalSize = 0;
  std::uint64_t storedSize = 0;  // the data in the archive (a stored member's ends in its CRC-16)
  std::uint64_t auxSize = 0;     // the tagged extras after the data
  std::uint64_t dataOffset = 0;
};

struct HpackDirectory {
  bool readable = false;  // the trailer, the directory and its CRC-16 all hold, and the data fits
  bool tooMany = false;   // more than kMaxMembers members (members then stays empty)
  std::string fault;      // why it is not readable, for standard error
  bool unified = false;   // one packed stream state runs through all the packed members
  std::vector<HpackFolder> folders;  // folder n is folders[n - 1]
  std::vector<HpackMember> members;  // in the order of their data
};

// The directory of the archive in. Anything that does not hold (a trailer or size
// that does not fit, a failed CRC-16, a header or name running past the directory, a
// folder that is its own ancestor, data that does not fill the archive up to the
// directory) makes the whole archive unreadable. So do what this reader does not
// read: an archive encrypted whole, a part of a multi-part archive, one made by an
// HPACK prototype level other than LZA's.
HpackDirectory ReadHpackDirectory(ArchiveBytes& in);

// A member's path: its folders' names and its own, joined by "/".
std::string HpackPath(const HpackDirectory& directory, const HpackMember& member);

// Whether the tags in the member's auxiliary data leave it a plain file: false when an
// attribute tag gives it a Unix file type other than a plain file's, or marks it a DOS
// directory or volume label. Tags the reader does not know, and a walk that runs out of
// room, leave the answer to the header.
bool HpackTagsLeavePlainFile(ArchiveBytes& in, const HpackMember& member);

// The CRC-16 of ARC, LHA, zoo and HPACK (reflected polynomial 0xA001), continued from crc
// (0 to start).
std::uint16_t Crc16(std::uint16_t crc, const void* bytes, std::size_t count);

}  // namespace standin
