// Signature recognition: the FileKind of a file from its first 1000 bytes, tested in
// two groups (executables and the strongest archive tags first, everything else only
// when those found nothing), or with /EXT from its extension alone.
#include "recognise/recognise.h"

#include <array>
#include <cstring>
#include <string_view>

#include "env/dos_files.h"
#include "recognise/archive_kinds.h"
#include "recognise/paths.h"

namespace {

constexpr std::size_t kHeadSize = 1000;
using Head = std::array<std::uint8_t, kHeadSize>;

// True when the bytes at `offset` are exactly `tag` (zero bytes compare like any other).
bool BytesAt(const Head& head, std::size_t offset, std::string_view tag) {
  if (offset + tag.size() > head.size()) return false;
  return std::memcmp(head.data() + offset, tag.data(), tag.size()) == 0;
}

// Some adjacent pair (n, n + 1) for n in 0..998 is first/second.
bool HasPair(const Head& head, std::uint8_t first, std::uint8_t second) {
  for (std::size_t n = 0; n + 1 < head.size(); ++n) {
    if (head[n] == first && head[n + 1] == second) return true;
  }
  return false;
}

// Bytes 2, 3, 4 and 6 are "-", "l", letter, "-"; byte 5 (the method digit) is free.
bool MethodTag(const Head& head, char letter) {
  return head[2] == '-' && head[3] == 'l' && head[4] == static_cast<std::uint8_t>(letter) &&
         head[6] == '-';
}

// Executables and the tags that outrank everything else; each match overwrites.
FileKind KindFromStrongTags(const Head& head) {
  FileKind kind = 1;
  if (BytesAt(head, 0, "PK")) kind = kZipKind;
  if (BytesAt(head, 6, "JFIF")) kind = 21;
  // New-style executable tags, for a file that itself begins with one of them.
  static constexpr std::pair<std::string_view, FileKind> kExeTags[] = {
      {"NE", 7}, {"LE", 8}, {"LX", 9}, {"W3", 10}, {"PE", 11}};
  for (const auto& [tag, code] : kExeTags) {
    if (BytesAt(head, 0, tag)) kind = code;
  }
  if (BytesAt(head, 0, "MZ") || BytesAt(head, 0, "ZM")) {
    kind = 5;
    if (BytesAt(head, 28, "RJSX")) kind = 41;
    if (BytesAt(head, 28, "LZ09")) kind = 24;
    if (BytesAt(head, 28, "LZ91")) kind = 24;
    if (BytesAt(head, 30, "PKLITE")) kind = 29;
    if (BytesAt(head, 36, "LHa's SFX ")) kind = 42;
    if (BytesAt(head, 36, "LHA's SFX ")) kind = 42;
  }
  return kind;
}

// Text, pictures and the remaining archive tags; each match overwrites.
FileKind KindFromOtherTags(const Head& head, const ShortText& ext) {
  FileKind kind = 1;
  if (HasPair(head, 0x0D, 0x0A) || HasPair(head, 0x0A, 0x0D)) kind = 2;
  if (BytesAt(head, 0, "GIF8")) kind = 3;
  if (HasPair(head, 0x1B, 0x5B)) kind = 4;
  if (head[0] == 0x1A) kind = 33;
  if (head[0] == 0x60 && head[1] == 0xEA) kind = kArjKind;
  if (BytesAt(head, 0, "HA")) kind = 17;
  if (head[0] == 0x1A && head[1] == 0x0B) kind = kPakKind;
  if (MethodTag(head, 'h')) {
    kind = (head[15] == 0 && head[16] == 0 && head[17] == 0 && head[18] == 0) ? 12 : kLzhKind;
  }
  if (!ext.empty() && UpperCase(ext) == ".DWC") kind = 14;
  if (BytesAt(head, 0, "GB ")) kind = 15;
  if (BytesAt(head, 0, "\x91" "3HF")) kind = 18;
  if (BytesAt(head, 0, "HPAK")) kind = kHpkKind;
  if (head[0] == 0x1A && (BytesAt(head, 1, "HP") || BytesAt(head, 1, "ST"))) kind = 20;
  if (BytesAt(head, 0, "LM")) kind = 23;
  if (MethodTag(head, 'z')) kind = 26;
  if (BytesAt(head, 0, "MDmd")) kind = 27;
  if (MethodTag(head, 'Z')) kind = 31;
  if (BytesAt(head, 0, "HLSQZ")) kind = 35;
  if (BytesAt(head, 20, "SYSPACK: ")) kind = 36;
  if (BytesAt(head, 0, "UC2")) kind = kUc2Kind;
  if (BytesAt(head, 0, "ZOO ")) kind = kZooKind;
  return kind;
}

}  // namespace

FileKind RecogniseFile(const ShortText& path) {
  Head head{};
  dos::File file;
  if (!Ok(file.Open(path, dos::OpenMode::kReadOnly))) return 0;
  std::size_t done = 0;
  // One read; a short file (or a failed read) leaves the rest of the head zero.
  (void)file.Read(head.data(), head.size(), done);
  (void)file.Close();

  const FileKind kind = KindFromStrongTags(head);
  if (kind != 1) return kind;
  return KindFromOtherTags(head, SplitPath(path).ext);
}

FileKind KindFromExtension(const ShortText& ext) {
  const ArchiveKind* archive = ArchiveKindOfExtension(ext);
  return archive == nullptr ? 0 : archive->code;
}

bool IsArchiveKind(FileKind kind) { return FindArchiveKind(kind) != nullptr; }
