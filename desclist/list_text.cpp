// The list update's byte work on list files.
#include "desclist/list_text.h"

#include <algorithm>

namespace desclist {

// Up to `count` bytes from `at` (fewer at the end of the file).
DosError ReadAt(dos::File& file, std::uint32_t at, std::size_t count, std::string& bytes) {
  bytes.resize(count);
  DosError e = file.Seek(at);
  std::size_t have = 0;
  while (Ok(e) && have < count) {
    std::size_t done = 0;
    e = file.Read(bytes.data() + have, count - have, done);
    if (done == 0) break;
    have += done;
  }
  bytes.resize(have);
  return e;
}

// Puts bytes `from` to `to` of `in` out.
DosError CopyRange(dos::File& in, std::uint32_t from, std::uint32_t to, OutBuffer& out) {
  DosError e = in.Seek(from);
  std::string block(64 * 1024, '\0');
  while (Ok(e) && from < to) {
    std::size_t done = 0;
    e = in.Read(block.data(), std::min<std::size_t>(block.size(), to - from), done);
    if (!Ok(e)) break;
    if (done == 0) return DosError::kDiskReadError;  // the list shrank under us
    out.Put(std::string_view(block.data(), done));
    from += static_cast<std::uint32_t>(done);
  }
  return Ok(e) ? out.error() : e;
}

EntryPlace PlaceEntry(std::uint64_t length, std::string_view tail) {
  EntryPlace place;
  place.cut = InstallCut(length, tail);
  const bool atTheEnd = !place.cut.any() || place.cut.end == length;
  place.keep = place.cut.any() && atTheEnd ? place.cut.start : length;
  const std::uint64_t last = atTheEnd ? place.keep : length;
  const std::uint64_t tailStart = length - tail.size();
  if (last > tailStart) place.lastByte = static_cast<std::uint8_t>(tail[last - 1 - tailStart]);
  // A byte-order mark that is all the text stays in front; the entry starts the first line.
  if (last == kUtf8ByteOrderMark.size() && tail.substr(0, last) == kUtf8ByteOrderMark) {
    place.lastByte = -1;
  }
  return place;
}

DosError TailSink::Write(const std::uint8_t* bytes, std::size_t count) {
  const auto* chars = reinterpret_cast<const char*>(bytes);
  if (count >= kTailKept) {
    tail_.assign(chars + count - kTailKept, kTailKept);
  } else {
    tail_.append(chars, count);
    if (tail_.size() > kTailKept) tail_.erase(0, tail_.size() - kTailKept);
  }
  total_ += count;
  return next_.Write(bytes, count);
}

}  // namespace desclist
