// UltraCompressor II's compression engine, the decoding half: LZ77 over a 64 KiB window
// whose history starts as a master block (another stream's bytes, the built-in
// SuperMaster dictionary, or 512 zero bytes), Huffman coded in blocks whose code lengths
// are each given as changes from the block before. The multimedia methods code the
// differences of bytes some distance apart in place of the bytes themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "outside/standin/archive_bytes.h"

namespace standin::uc2 {

inline constexpr std::size_t kSuperMasterSize = 49152;
// The history of a stream coded without a master.
inline constexpr std::size_t kNoMasterSize = 512;
// The longest master an archive can declare (a 16-bit length).
inline constexpr std::size_t kMaxMasterSize = 65535;

// UC2's 16-bit check: the little-endian words of the data XORed together over 0xA55A
// (a byte at an even place lands in the low half, one at an odd place in the high
// half), added to piece by piece.
class Fletcher {
 public:
  void Add(const std::uint8_t* bytes, std::size_t count);
  std::uint16_t value() const { return value_; }

 private:
  std::uint16_t value_ = 0xA55A;
  bool odd_ = false;  // an odd count of bytes so far: the next lands in the high half
};

enum class DecodeOutcome {
  kDone,           // the stream ended where its length says
  kDamaged,        // codes that make no sense, or more or fewer bytes than declared
  kTruncated,      // the archive ends inside the stream
  kUnknownMethod,  // a method number the engine has no coder for
  kTurbo,          // method 80, a coder of its own that is not read here
  kRefused,        // the output refused more bytes (the member's size limit)
  kOverBudget,     // the call's decoding budget ran out
};

struct Stream {
  std::uint64_t offset = 0;  // where its bits begin in the archive
  unsigned method = 0;
  std::span<const std::uint8_t> history;  // the master's bytes (at most kMaxMasterSize)
  bool historyIsSuperMaster = false;      // the multimedia methods take it as it is
  std::uint64_t length = 0;               // the bytes it must give
  bool lengthIsLimit = false;             // length is only the most it may give
};

struct Decoded {
  DecodeOutcome outcome = DecodeOutcome::kDamaged;
  std::uint64_t produced = 0;
  // The check of the bytes as coded: for a multimedia method, of the differences.
  std::uint16_t fletcher = 0;
};

// Hands decoded bytes on; false stops the decoding (kRefused).
using Output = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Decodes one stream of the archive in. budget is what the call may still decode in all;
// what this stream gives is taken from it.
Decoded Decode(ArchiveBytes& in, const Stream& stream, std::uint64_t& budget, const Output& out);

// Whether a method number names a coder this engine reads.
bool KnownMethod(unsigned method);

}  // namespace standin::uc2
