// Byte work on a list file that the list update's routes share: reading a range,
// copying one out, and where a new entry goes at the end of a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "desclist/entry_reader.h"
#include "dosnames/dos_error.h"
#include "env/dos_files.h"

namespace desclist {

// Up to `count` bytes from `at` (fewer at the end of the file).
DosError ReadAt(dos::File& file, std::uint32_t at, std::size_t count, std::string& bytes);

// Puts bytes `from` to `to` of `in` out.
DosError CopyRange(dos::File& in, std::uint32_t from, std::uint32_t to, OutBuffer& out);

// The bytes kept at the end of a text: the cut window and the byte before it.
inline constexpr std::size_t kTailKept = kEofWindow + 1;

// Where the new entry goes after a text of `length` bytes whose last bytes are `tail`:
// what is cut from the text (see InstallCut), and the byte the entry follows.
struct EntryPlace {
  MarkCut cut;
  std::uint64_t keep = 0;  // the text's bytes before the cut; all of them without one
  int lastByte = -1;       // -1 when no text stays before the entry
};
EntryPlace PlaceEntry(std::uint64_t length, std::string_view tail);

// Passes bytes on to `next` and keeps the last ones seen.
class TailSink final : public ByteSink {
 public:
  explicit TailSink(ByteSink& next) : next_(next) {}
  DosError Write(const std::uint8_t* bytes, std::size_t count) override;
  std::uint64_t total() const { return total_; }
  std::string& tail() { return tail_; }

 private:
  ByteSink& next_;
  std::string tail_;
  std::uint64_t total_ = 0;
};

}  // namespace desclist
