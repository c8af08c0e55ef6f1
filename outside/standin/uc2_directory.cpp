// Reading UC2's headers and central directory.
#include "outside/standin/uc2_directory.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "dosnames/fold.h"
#include "outside/standin/member_types.h"
#include "outside/standin/uc2_decode.h"

namespace standin::uc2 {
namespace {

constexpr std::uint32_t kMagic = 0x1A324355;        // "UC2" and ^Z
constexpr std::uint32_t kLengthCheck = 0x01B2C3D4;  // added to the second copy of the length
constexpr std::size_t kHeaders = 29;                // the file header (13) and its extension (16)
constexpr std::size_t kCompressRecord = 10;
// The newest format this reader knows ("needed to extract" 2.02 at most).
constexpr unsigned kNewestVersion = 202;
// A central directory holds at most this much: a million members fit well.
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;
// Directories nest no deeper than this.
constexpr std::size_t kMaxDepth = 256;

enum EntryType : std::uint8_t { kDirEntry = 1, kFileEntry = 2, kMasterEntry = 3, kEndOfList = 4 };
constexpr std::size_t kOsMeta = 22;               // parent, attributes, time, date, name, hidden, tags
constexpr std::size_t kFileRecord = kOsMeta + 24;  // + length, Fletcher, COMPRESS, LOCATION
constexpr std::size_t kDirRecord = kOsMeta + 4;    // + its own index
constexpr std::size_t kMasterRecord = 38;          // MASMETA, COMPRESS, LOCATION
constexpr std::size_t kTagHeader = 21;             // name, size, "more tags"
constexpr std::uint8_t kLabelOrDirectory = 0x18;   // DOS attribute bits
// A master entry written without a master of its own names the SuperMaster so.
constexpr std::uint32_t kUnsetMaster = 0xDEDEDEDE;

// Reading the decoded directory front to back; a read past its end fails.
class Cursor {
 public:
  explicit Cursor(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  const std::uint8_t* Take(std::size_t n) {
    if (n > bytes_.size() - at_) return nullptr;
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
};

// "FILE_ID DIZ" as FILE_ID.DIZ: each part ends at its padding (or a zero byte).
std::string DosName(const std::uint8_t* field) {
  auto part = [](const std::uint8_t* p, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(p), size);
    if (const std::size_t zero = s.find('\0'); zero != std::string::npos) s.resize(zero);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::string base = part(field, 8), extension = part(field + 8, 3);
  return extension.empty() ? base : base + "." + extension;
}

Coded CodedAt(const std::uint8_t* compress) {
  Coded c;
  c.method = Le16(compress + 4);
  c.master = Le32(compress + 6);
  c.volume = Le32(compress + 10);
  c.offset = Le32(compress + 14);
  return c;
}

// The tags after an entry (long names, comments, OS/2 extended attributes): passed over.
bool SkipTags(Cursor& cdir) {
  for (;;) {
    const std::uint8_t* t = cdir.Take(kTagHeader);
    if (t == nullptr || cdir.Take(Le32(t + 16)) == nullptr) return false;
    if (t[20] == 0) return true;
  }
}

struct DirNode {
  std::uint32_t parent = 0;
  std::string name;
};

}  // namespace

Directory ReadDirectory(ArchiveBytes& in, std::uint64_t& budget) {
  Directory result;
  auto fail = [&](const char* why) {
    result.fault = why;
    result.files.clear();
    result.masters.clear();
    return result;
  };
  if (!in.ok()) return fail("cannot open the archive");
  const std::uint8_t* h = in.At(0, kHeaders);
  if (h == nullptr || Le32(h) != kMagic) return fail("no UC2 header");
  const std::uint32_t component = Le32(h + 4);
  if (static_cast<std::uint32_t>(component + kLengthCheck) != Le32(h + 8)) return fail("the header's length check fails");
  if (Le32(h + 13) != 1) return fail("the central directory is on another volume");
  const std::uint64_t cdirAt = Le32(h + 17);
  const std::uint16_t cdirFletcher = Le16(h + 21);
  const unsigned needed = Le16(h + 26);
  if (needed > kNewestVersion) return fail("made for a newer UC2 than this reader knows");
  if (cdirAt < kHeaders || cdirAt >= 13 + static_cast<std::uint64_t>(component)) {
    return fail("the central directory lies outside the archive");
  }
  const std::uint8_t* c = in.At(cdirAt, kCompressRecord);
  if (c == nullptr) return fail("the archive ends before its central directory");
  if (Le32(c + 6) != 1) return fail("the central directory names a master");

  // The directory itself, decoded whole.
  std::vector<std::uint8_t> bytes;
  Stream stream;
  stream.offset = cdirAt + kCompressRecord;
  stream.method = Le16(c + 4);
  static const std::uint8_t kZeros[kNoMasterSize] = {};
  stream.history = kZeros;
  stream.length = kMaxDirectoryBytes;
  stream.lengthIsLimit = true;
  const Decoded decoded = Decode(in, stream, budget, [&](const std::uint8_t* p, std::size_t n) {
    bytes.insert(bytes.end(), p, p + n);
    return true;
  });
  switch (decoded.outcome) {
    case DecodeOutcome::kDone: break;
    case DecodeOutcome::kTruncated: return fail("the archive ends inside its central directory");
    case DecodeOutcome::kOverBudget: return fail("the central directory is larger than is decoded");
    case DecodeOutcome::kUnknownMethod:
    case DecodeOutcome::kTurbo: return fail("the central directory's method is not known here");
    default: return fail("the central directory is damaged");
  }
  if (decoded.fletcher != cdirFletcher) return fail("the central directory fails its check");

  // Its entries, to the end of the list.
  Cursor cdir(bytes);
  std::unordered_map<std::uint32_t, DirNode> dirs;
  struct Named {
    std::uint32_t parent;
    std::string name;
  };
  std::vector<Named> names;  // of result.files
  std::map<std::pair<std::uint32_t, std::string>, std::size_t> byName;
  std::size_t fileEntries = 0;
  for (;;) {
    const std::uint8_t* type = cdir.Take(1);
    if (type == nullptr) return fail("the central directory has no end");
    if (*type == kEndOfList) break;
    if (*type == kMasterEntry) {
      const std::uint8_t* m = cdir.Take(kMasterRecord);
      if (m == nullptr) return fail("the central directory is cut short");
      Master master;
      master.length = Le16(m + 16);
      master.data = CodedAt(m + 20);
      if (master.data.master == kUnsetMaster) master.data.master = 0;
      const std::uint32_t index = Le32(m);
      if (index < 2 || !result.masters.emplace(index, master).second) return fail("a master's number is taken twice");
      continue;
    }
    if (*type != kDirEntry && *type != kFileEntry) return fail("an entry of no known type");
    const bool file = *type == kFileEntry;
    const std::uint8_t* e = cdir.Take(file ? kFileRecord : kDirRecord);
    if (e == nullptr) return fail("the central directory is cut short");
    if (e[21] != 0 && !SkipTags(cdir)) return fail("an entry's tags run past the central directory");
    const std::uint32_t parent = Le32(e);
    std::string name = DosName(e + 9);
    if (!file) {
      const std::uint32_t index = Le32(e + 22);
      if (index == 0) return fail("a directory numbered as the root");
      const auto [it, added] = dirs.emplace(index, DirNode{parent, name});
      if (!added && (it->second.parent != parent || it->second.name != name))
        return fail("a directory's number is taken twice");
      continue;
    }
    if (++fileEntries > kMaxMembers) {
      result.tooMany = true;
      return fail("more members than are taken");
    }
    FileEntry f;
    f.path = name;  // its directories come once all are known
    f.regular = (e[4] & kLabelOrDirectory) == 0;
    f.length = Le32(e + 22);
    f.fletcher = Le16(e + 26);
    f.data = CodedAt(e + 28);
    auto key = std::make_pair(parent, dosnames::UpperAscii(name));
    if (const auto it = byName.find(key); it != byName.end()) {
      result.files[it->second] = std::move(f);  // a newer revision
    } else {
      byName.emplace(std::move(key), result.files.size());
      result.files.push_back(std::move(f));
      names.push_back({parent, std::move(name)});
    }
  }

  // Each member's path, from its directories up to the root.
  for (std::size_t i = 0; i < result.files.size(); ++i) {
    std::vector<const std::string*> parts;
    for (std::uint32_t at = names[i].parent; at != 0;) {
      const auto it = dirs.find(at);
      if (it == dirs.end()) return fail("a member's directory is not there");
      if (parts.size() >= std::min(kMaxDepth, dirs.size())) return fail("directories that hold one another");
      parts.push_back(&it->second.name);
      at = it->second.parent;
    }
    std::string path;
    for (auto p = parts.rbegin(); p != parts.rend(); ++p) path += **p + "/";
    result.files[i].path = path + names[i].name;
  }
  result.readable = true;
  return result;
}

}  // namespace standin::uc2
