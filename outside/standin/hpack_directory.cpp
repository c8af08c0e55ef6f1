// Reading HPACK's trailer and directory.
#include "outside/standin/hpack_directory.h"

#include <algorithm>
#include <array>

#include "outside/standin/member_types.h"

namespace standin {
namespace {

constexpr unsigned char kId[4] = {'H', 'P', 'A', 'K'};
constexpr std::uint64_t kIdSize = 4;
// After the directory: two counts, its size and its CRC-16.
constexpr std::uint64_t kCountsSize = 10;
// Then, unless secured: the special byte and "HPAK".
constexpr std::uint64_t kPlainEnd = 5;
// A secured archive puts its signature, and the signature's size, before those.
constexpr std::uint64_t kSecuredEnd = 7;
// Transfers by XMODEM pad a file to its block size with ^Z bytes; HPACK reads past that.
constexpr std::uint64_t kMostPadding = 1024;
constexpr unsigned char kPadByte = 0x1A;

// The special byte of the trailer.
constexpr unsigned kLastPart = 0x01;
constexpr unsigned kMultiPart = 0x02;
constexpr unsigned kSecured = 0x04;
constexpr unsigned kEncryptedWhole = 0x08;
constexpr unsigned kUnified = 0x10;
constexpr unsigned kLevelMask = 0xE0;
constexpr unsigned kLzaLevel = 0x60;  // the level of HPACK 0.78 and 0.79, whose LZA is decoded here

// A member header's flag word.
constexpr unsigned kLongOriginal = 0x8000;
constexpr unsigned kLongStored = 0x4000;
constexpr unsigned kSizesShift = 12;  // two bits: the folder and aux size fields
constexpr unsigned kSpecial = 0x0800;
constexpr unsigned kHasExtra = 0x0400;
constexpr unsigned kText = 0x0200;
constexpr unsigned kMethodShift = 6;
constexpr unsigned kMethodMask = 0x7;
// Its extra byte.
constexpr unsigned kExtraEncrypted = 0x40;
constexpr unsigned kExtraLinked = 0x20;
constexpr unsigned kExtraUnicode = 0x10;
constexpr unsigned kExtraLengthMask = 0x0F;
constexpr unsigned kLinkAnchor = 0x8000;  // the one entry of a link that holds the data
constexpr unsigned kNormalEntry = 0;      // the type of a special entry that is an ordinary member

// A folder header's flag byte.
constexpr unsigned kFolderSizesShift = 6;
constexpr unsigned kFolderSpecial = 0x20;
constexpr unsigned kFolderLinked = 0x10;
constexpr unsigned kFolderUnicode = 0x08;

// No path is followed past this length: a chain of folders cannot make names of any size.
constexpr std::uint64_t kMostPathBytes = 4096;

// The tags in a member's auxiliary data.
constexpr unsigned kLongTag = 0xFFC0;
constexpr unsigned kTagIdShift = 6;
constexpr unsigned kTagLengthMask = 0x3F;
constexpr unsigned kDosAttributes = 0, kUnixAttributes = 1, kAtariAttributes = 6, kOs2Attributes = 8;
// Error recovery data, short or long: HPACK 0.79 writes its length short (12 for 29
// bytes), so the walk ends there.
constexpr unsigned kShortErrorTag = 14;
constexpr unsigned kLongErrorTag = 3;  // of the long tags' own numbers

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
    table[i] = static_cast<std::uint16_t>(c);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// Big-endian fields read in order from [at, end).
class Fields {
 public:
  Fields(ArchiveBytes& in, std::uint64_t at, std::uint64_t end) : in_(in), at_(at), end_(end) {}
  bool ok() const { return ok_; }
  std::uint64_t at() const { return at_; }

  // A number of width bytes (0 to 4); 0 when the fields end first.
  std::uint32_t Number(unsigned width) {
    if (!ok_ || width > end_ - at_) {
      ok_ = false;
      return 0;
    }
    const unsigned char* p = width == 0 ? nullptr : in_.At(at_, width);
    if (width != 0 && p == nullptr) {
      ok_ = false;
      return 0;
    }
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i) value = value << 8 | p[i];
    at_ += width;
    return value;
  }

  // Passes over count bytes; false when the fields end first.
  bool Skip(std::uint64_t count) {
    if (!ok_ || count > end_ - at_) ok_ = false;
    else at_ += count;
    return ok_;
  }

  // A name ending in a zero byte, or in a zero word for a Unicode one (whose characters
  // beyond ASCII become "_": no DOS name holds them).
  std::string Name(bool unicode) {
    std::string name;
    for (;;) {
      const std::uint32_t c = Number(unicode ? 2 : 1);
      if (!ok_ || c == 0) return name;
      name += (unicode && c >= 0x80) ? '_' : static_cast<char>(c);
    }
  }

 private:
  ArchiveBytes& in_;
  std::uint64_t at_, end_;
  bool ok_ = true;
};

// The widths of the two fields that a header's size bits give: none, byte and byte,
// byte and word, word and long.
constexpr unsigned kFirstWidth[4] = {0, 1, 1, 2};
constexpr unsigned kSecondWidth[4] = {0, 1, 2, 4};

// Whether the folder chain above every folder reaches the root, and its paths keep
// within kMostPathBytes.
bool FoldersReachTheRoot(const std::vector<HpackFolder>& folders) {
  // The length of each folder's path, once known (its own name and a "/" for each).
  std::vector<std::uint64_t> length(folders.size() + 1, 0);
  std::vector<char> known(folders.size() + 1, 0);
  known[0] = 1;
  std::vector<std::uint32_t> chain;
  for (std::uint32_t f = 1; f <= folders.size(); ++f) {
    chain.clear();
    std::uint32_t at = f;
    while (!known[at]) {
      if (chain.size() > folders.size()) return false;  // round in a circle
      chain.push_back(at);
      at = folders[at - 1].parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const HpackFolder& folder = folders[*it - 1];
      length[*it] = length[folder.parent] + folder.name.size() + 1;
      if (length[*it] > kMostPathBytes) return false;
      known[*it] = 1;
    }
  }
  return true;
}

}  // namespace

std::uint16_t Crc16(std::uint16_t crc, const void* bytes, std::size_t count) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) crc = static_cast<std::uint16_t>(kCrcTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

HpackDirectory ReadHpackDirectory(ArchiveBytes& in) {
  HpackDirectory result;
  auto fail = [&](const char* why) {
    result.fault = why;
    result.folders.clear();
    result.members.clear();
    return result;
  };
  if (!in.ok()) return fail("cannot open the archive");

  // The trailer, before any padding.
  std::uint64_t end = in.size();
  for (std::uint64_t padding = 0; padding < kMostPadding && end > 0; ++padding, --end) {
    const unsigned char* b = in.At(end - 1, 1);
    if (b == nullptr || *b != kPadByte) break;
  }
  const unsigned char* head = in.At(0, kIdSize);
  if (head == nullptr || !std::equal(kId, kId + kIdSize, head)) return fail("no HPACK archive");
  if (end < kIdSize + kCountsSize + kPlainEnd) return fail("no HPACK trailer");
  const unsigned char* tail = in.At(end - kPlainEnd, kPlainEnd);
  if (tail == nullptr || !std::equal(kId, kId + kIdSize, tail + 1)) return fail("no HPACK trailer");
  const unsigned special = tail[0];
  if ((special & (kMultiPart | kLastPart)) != 0) return fail("a part of a multi-part archive, which is not read here");
  if ((special & kEncryptedWhole) != 0) return fail("the archive is encrypted whole");
  if ((special & kLevelMask) != kLzaLevel) return fail("made by an HPACK prototype whose format is not read here");
  result.unified = (special & kUnified) != 0;

  std::uint64_t countsAt = end - kPlainEnd - kCountsSize;
  if ((special & kSecured) != 0) {
    // The signature is passed over, not checked.
    if (end < kIdSize + kCountsSize + kSecuredEnd) return fail("no HPACK trailer");
    const unsigned char* size = in.At(end - kSecuredEnd, 2);
    const std::uint64_t signature = size == nullptr ? 0 : static_cast<std::uint64_t>(size[0] << 8 | size[1]);
    if (size == nullptr || signature > end - kIdSize - kCountsSize - kSecuredEnd)
      return fail("a signature larger than the archive");
    countsAt = end - kSecuredEnd - signature - kCountsSize;
  }
  Fields counts(in, countsAt, countsAt + kCountsSize);
  const std::uint32_t folderCount = counts.Number(2);
  const std::uint32_t memberCount = counts.Number(2);
  const std::uint64_t directorySize = counts.Number(4);
  const std::uint32_t storedCrc = counts.Number(2);
  if (!counts.ok()) return fail("the archive ends inside its trailer");
  if (directorySize > countsAt - kIdSize) return fail("a directory larger than the archive");
  const std::uint64_t directoryAt = countsAt - directorySize;
  if (memberCount > kMaxMembers) {
    result.tooMany = true;
    return fail("more members than are taken");
  }

  // The CRC-16 covers the directory and the counts before it.
  std::uint16_t crc = 0;
  for (std::uint64_t at = directoryAt; at < countsAt + 8;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(ArchiveBytes::kWindow, countsAt + 8 - at));
    const unsigned char* b = in.At(at, n);
    if (b == nullptr) return fail("the archive ends inside its directory");
    crc = Crc16(crc, b, n);
    at += n;
  }
  if (crc != storedCrc) return fail("the directory's CRC-16 does not match");

  Fields fields(in, directoryAt, countsAt);
  std::uint64_t folderDataSize = 0;
  std::vector<bool> folderUnicode;
  result.folders.reserve(std::min<std::uint32_t>(folderCount, static_cast<std::uint32_t>(directorySize / 5)));
  for (std::uint32_t i = 0; i < folderCount && fields.ok(); ++i) {
    const unsigned flags = fields.Number(1);
    const unsigned sizes = flags >> kFolderSizesShift & 3;
    HpackFolder folder;
    folder.parent = fields.Number(kFirstWidth[sizes]);
    folderDataSize += fields.Number(kSecondWidth[sizes]);
    (void)fields.Number(4);  // its time
    if (flags & kFolderSpecial) (void)fields.Number(2);
    if (flags & kFolderLinked) (void)fields.Number(2);
    if (folder.parent > folderCount) return fail("a folder in a folder that is not there");
    folderUnicode.push_back((flags & kFolderUnicode) != 0);
    result.folders.push_back(std::move(folder));
  }
  std::vector<bool> memberUnicode;
  result.members.reserve(std::min<std::uint32_t>(memberCount, static_cast<std::uint32_t>(directorySize / 8)));
  std::uint64_t dataAt = kIdSize;
  for (std::uint32_t i = 0; i < memberCount && fields.ok(); ++i) {
    const unsigned flags = fields.Number(2);
    const unsigned sizes = flags >> kSizesShift & 3;
    HpackMember member;
    member.folder = fields.Number(kFirstWidth[sizes]);
    member.auxSize = fields.Number(kSecondWidth[sizes]);
    (void)fields.Number(4);  // its time
    member.originalSize = fields.Number((flags & kLongOriginal) ? 4 : 2);
    member.storedSize = fields.Number((flags & kLongStored) ? 4 : 2);
    const unsigned type = (flags & kSpecial) ? fields.Number(2) : kNormalEntry;
    const unsigned extra = (flags & kHasExtra) ? fields.Number(1) : 0;
    const unsigned link = (extra & kExtraLinked) ? fields.Number(2) : kLinkAnchor;
    (void)fields.Skip(extra & kExtraLengthMask);  // a system's own extras
    if (member.folder > folderCount) return fail("a member in a folder that is not there");
    member.method = flags >> kMethodShift & kMethodMask;
    member.text = (flags & kText) != 0;
    member.encrypted = (extra & kExtraEncrypted) != 0;
    member.plainFile = type == kNormalEntry && (link & kLinkAnchor) != 0;
    member.dataOffset = dataAt;
    dataAt += member.storedSize + member.auxSize;
    if (dataAt > directoryAt) return fail("a member's data runs into the directory");
    memberUnicode.push_back((extra & kExtraUnicode) != 0);
    result.members.push_back(std::move(member));
  }
  for (std::size_t i = 0; i < result.folders.size() && fields.ok(); ++i)
    result.folders[i].name = fields.Name(folderUnicode[i]);
  for (std::size_t i = 0; i < result.members.size() && fields.ok(); ++i)
    result.members[i].name = fields.Name(memberUnicode[i]);
  if (!fields.ok()) return fail("the directory ends inside a header or name");
  if (fields.at() != countsAt) return fail("the directory holds more than its headers and names");
  if (dataAt + folderDataSize != directoryAt) return fail("the members' data does not fill the archive up to its directory");
  if (!FoldersReachTheRoot(result.folders)) return fail("a folder chain that never reaches the root, or a path too long");
  result.readable = true;
  return result;
}

std::string HpackPath(const HpackDirectory& directory, const HpackMember& member) {
  std::string path = member.name;
  // Checked when read: every chain reaches the root within kMostPathBytes.
  for (std::uint32_t f = member.folder; f != 0 && f <= directory.folders.size(); f = directory.folders[f - 1].parent)
    path = directory.folders[f - 1].name + "/" + path;
  return path;
}

bool HpackTagsLeavePlainFile(ArchiveBytes& in, const HpackMember& member) {
  Fields tags(in, member.dataOffset + member.storedSize, member.dataOffset + member.storedSize + member.auxSize);
  std::uint64_t left = member.auxSize;
  while (left >= 2) {
    const unsigned tag = tags.Number(2);
    if (!tags.ok()) return true;
    left -= 2;
    if (tag >= kLongTag) {
      // A long tag: its own number, then a length (and, packed, an unpacked length).
      const unsigned id = (tag & 1) << 8 | tags.Number(1);
      const bool packed = (tag >> 1 & 7) != 0;
      const unsigned widths = tag >> 4 & 3;
      const unsigned lengthWidth = widths == 0 ? 1 : widths == 3 ? 4 : 2;
      const unsigned unpackedWidth = !packed ? 0 : widths >= 2 ? 4 : 2;
      const std::uint64_t length = tags.Number(lengthWidth);
      (void)tags.Number(unpackedWidth);
      const std::uint64_t header = 1 + lengthWidth + unpackedWidth;
      if (!tags.ok() || id == kLongErrorTag || header + length > left) return true;
      left -= header + length;
      if (!tags.Skip(length)) return true;
      continue;
    }
    const unsigned id = tag >> kTagIdShift;
    const unsigned length = tag & kTagLengthMask;
    if (id == kShortErrorTag || length > left) return true;
    left -= length;
    const std::uint32_t value = length <= 4 ? tags.Number(length) : 0;
    if (length > 4) (void)tags.Skip(length);
    if (!tags.ok()) return true;
    if (id == kUnixAttributes && length == 2 && (value & 0xF000) != 0 && (value & 0xF000) != 0x8000) return false;
    if ((id == kDosAttributes || id == kOs2Attributes || id == kAtariAttributes) && length == 1 && (value & 0x18) != 0)
      return false;
  }
  return true;
}

}  // namespace standin
