// Unpacking arj's methods. Both packed forms are LZ77: literals and (length, distance)
// matches into the bytes already unpacked. Methods 1 to 3 code them with Huffman codes
// whose tables come at the start of each block; method 4 with fixed codes of
// variable length. The rules for what counts as damaged are the strict ones that
// 7-Zip keeps, so a member reads here exactly when it reads there.
#include "outside/standin/arj_decode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace standin {
namespace {

constexpr unsigned kMinMatch = 3;
// Methods 1 to 3 reach back at most this far; method 4 at most 15,872 bytes.
constexpr std::uint32_t kHuffmanReach = 26624;
// The ring the unpacked bytes pass through: more than either method reaches back.
constexpr std::size_t kRing = 1u << 16;
// Symbols of the three codes of a block: literals and match lengths; distances by
// their bit count; the code lengths of the literal code.
constexpr unsigned kLiteralSymbols = 256 + 256 - kMinMatch + 1;  // lengths 3 to 256
constexpr unsigned kDistanceSymbols = 17;
constexpr unsigned kLengthSymbols = 19;
constexpr unsigned kMaxCodeBits = 16;
// How much of the packed data is fetched from the archive at a time.
constexpr std::size_t kInputPiece = 1u << 16;

// The packed data as bits, the most significant bit of each byte first. Past the
// packed size come zero bits, which a sound stream never uses: Overrun() tells.
class BitInput {
 public:
  BitInput(ArchiveBytes& in, std::uint64_t offset, std::uint64_t size) : in_(in), next_(offset), left_(size) {}

  // The next count bits (at most 16) without using them.
  std::uint32_t Peek(unsigned count) {
    if (have_ < count) Refill();
    return static_cast<std::uint32_t>(bits_ >> (64 - count));
  }
  void Skip(unsigned count) {
    if (have_ < count) Refill();
    bits_ <<= count;
    have_ -= count;
  }
  std::uint32_t Take(unsigned count) {
    if (count == 0) return 0;
    const std::uint32_t value = Peek(count);
    Skip(count);
    return value;
  }

  // More bits were used than the packed data holds, or the archive could not be read.
  bool Overrun() const { return failed_ || zeroBytes_ * 8 > have_; }
  // The bits used end in the last byte of the packed data, and the rest of that byte
  // is zero bits.
  bool EndsExactly() const {
    if (Overrun() || left_ != 0 || piece_ != pieceEnd_) return false;
    const std::uint64_t rest = have_ - zeroBytes_ * 8;
    return rest < 8 && (rest == 0 || (bits_ >> (64 - rest)) == 0);
  }

 private:
  void Refill() {
    while (have_ <= 56) {
      if (piece_ == pieceEnd_ && left_ > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kInputPiece, left_));
        piece_ = in_.At(next_, n);
        if (piece_ == nullptr) {
          failed_ = true;
          pieceEnd_ = piece_ = nullptr;
          left_ = 0;
        } else {
          pieceEnd_ = piece_ + n;
          next_ += n;
          left_ -= n;
        }
      }
      std::uint64_t byte = 0;
      if (piece_ != pieceEnd_) {
        byte = *piece_++;
      } else if (zeroBytes_ <= 8) {
        ++zeroBytes_;  // past nine, the count tells no more: Overrun() holds already
      }
      bits_ |= byte << (56 - have_);
      have_ += 8;
    }
  }

  ArchiveBytes& in_;
  std::uint64_t next_;  // the archive offset of the next piece
  std::uint64_t left_;  // packed bytes not yet fetched
  const unsigned char* piece_ = nullptr;
  const unsigned char* pieceEnd_ = nullptr;
  std::uint64_t bits_ = 0;  // the next bits, left-aligned
  unsigned have_ = 0;       // how many of them are there
  unsigned zeroBytes_ = 0;  // bytes of zeros put in past the packed data (counted to 9)
  bool failed_ = false;
};

// The unpacked bytes: a ring that matches copy from, handed on each time it is full.
class Output {
 public:
  explicit Output(const ArjConsumer& consume) : consume_(consume) {}

  std::uint64_t written() const { return written_; }
  bool refused() const { return refused_; }

  void Put(unsigned char byte) {
    ring_[at_++] = byte;
    ++written_;
    if (at_ == kRing) HandOn();
  }
  // count bytes from distance bytes back (1 to written(); the caller checks).
  void Copy(std::size_t distance, std::size_t count) {
    std::size_t from = (at_ - distance) & (kRing - 1);
    written_ += count;
    if (at_ + count < kRing && from + count < kRing) {
      // Neither end wraps: byte by byte all the same, for a match may overlap itself.
      unsigned char* to = ring_.data() + at_;
      const unsigned char* src = ring_.data() + from;
      for (std::size_t i = 0; i < count; ++i) to[i] = src[i];
      at_ += count;
      return;
    }
    for (; count > 0; --count) {
      ring_[at_++] = ring_[from];
      from = (from + 1) & (kRing - 1);
      if (at_ == kRing) HandOn();
    }
  }
  // What the ring holds that was not handed on yet.
  void Finish() {
    if (at_ > 0) HandOn();
  }

 private:
  void HandOn() {
    if (!refused_ && !consume_(ring_.data(), at_)) refused_ = true;
    at_ = 0;
  }

  const ArjConsumer& consume_;
  std::vector<unsigned char> ring_ = std::vector<unsigned char>(kRing);
  std::size_t at_ = 0;
  std::uint64_t written_ = 0;
  bool refused_ = false;
};

// A canonical Huffman code as methods 1 to 3 send it: code lengths per symbol, codes
// given out by length and, within a length, by symbol. Codes of up to kFastBits bits
// are looked up at once, longer ones by length.
template <unsigned kSymbols, unsigned kFastBits>
class PrefixCode {
 public:
  // A code of lengths[0..kSymbols); false unless the lengths make a complete code.
  bool Build(const std::uint8_t* lengths) {
    single_ = -1;
    std::array<std::uint32_t, kMaxCodeBits + 2> count{};
    for (unsigned s = 0; s < kSymbols; ++s) ++count[lengths[s]];
    count[0] = 0;
    std::uint32_t code = 0;  // left-aligned in 16 bits
    std::uint32_t index = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
      first_[len] = code;
      countOf_[len] = count[len];
      offset_[len] = index;
      code += count[len] << (kMaxCodeBits - len);
      index += count[len];
    }
    if (code != (1u << kMaxCodeBits)) return false;

    std::array<std::uint32_t, kMaxCodeBits + 1> nextCode = first_;
    std::array<std::uint32_t, kMaxCodeBits + 1> nextIndex = offset_;
    fast_.fill(0);
    for (unsigned s = 0; s < kSymbols; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      sorted_[nextIndex[len]++] = static_cast<std::uint16_t>(s);
      const std::uint32_t c = nextCode[len];
      nextCode[len] += 1u << (kMaxCodeBits - len);
      if (len > kFastBits) continue;  // its prefix keeps 0: look further
      const std::uint32_t at = c >> (kMaxCodeBits - kFastBits);
      const std::uint16_t entry = static_cast<std::uint16_t>(s << 5 | len);
      std::fill_n(fast_.begin() + at, std::size_t{1} << (kFastBits - len), entry);
    }
    return true;
  }
  // A code of one symbol, which takes no bits.
  void Single(unsigned symbol) { single_ = static_cast<int>(symbol); }

  unsigned Decode(BitInput& bits) const {
    if (single_ >= 0) return static_cast<unsigned>(single_);
    const std::uint32_t next = bits.Peek(kMaxCodeBits);
    const std::uint16_t entry = fast_[next >> (kMaxCodeBits - kFastBits)];
    if (entry != 0) {
      bits.Skip(entry & 31u);
      return entry >> 5;
    }
    for (unsigned len = kFastBits + 1; len <= kMaxCodeBits; ++len) {
      const std::uint32_t code = next >> (kMaxCodeBits - len);
      const std::uint32_t rank = code - (first_[len] >> (kMaxCodeBits - len));
      if (rank < countOf_[len]) {
        bits.Skip(len);
        return sorted_[offset_[len] + rank];
      }
    }
    return 0;  // not reached: the code is complete
  }

 private:
  int single_ = -1;
  std::array<std::uint16_t, std::size_t{1} << kFastBits> fast_{};  // symbol << 5 | length, 0: longer
  std::array<std::uint32_t, kMaxCodeBits + 1> first_{};            // first code of each length
  std::array<std::uint32_t, kMaxCodeBits + 1> countOf_{};
  std::array<std::uint32_t, kMaxCodeBits + 1> offset_{};           // into sorted_
  std::array<std::uint16_t, kSymbols> sorted_{};                   // by length, then symbol
};

using SmallCode = PrefixCode<kLengthSymbols, 8>;  // code lengths, and distances (17 of the 19)
using LiteralCode = PrefixCode<kLiteralSymbols, 10>;

// A block's small code: its symbol count in countBits bits (0: one symbol, named
// next), then each length in three bits, 7 going on in unary. After `pause` lengths
// a two-bit count of zero lengths may follow.
bool ReadSmallCode(BitInput& bits, SmallCode& code, unsigned symbols, unsigned countBits, int pause) {
  const unsigned n = bits.Take(countBits);
  if (n == 0) {
    const unsigned symbol = bits.Take(countBits);
    code.Single(symbol);
    return symbol < symbols;
  }
  if (n > symbols) return false;
  std::array<std::uint8_t, kLengthSymbols + 4> lengths{};
  unsigned i = 0;
  do {
    const std::uint32_t next = bits.Peek(16);
    unsigned len = next >> 13;
    unsigned used = 3;
    if (len == 7) {
      for (std::uint32_t mask = 1u << 12; len <= kMaxCodeBits && (next & mask) != 0; mask >>= 1) ++len;
      if (len > kMaxCodeBits) return false;
      used = len - 3;  // the three bits, the ones past them and the zero that ends them
    }
    bits.Skip(used);
    lengths[i++] = static_cast<std::uint8_t>(len);
    if (static_cast<int>(i) == pause) i += bits.Take(2);
  } while (i < n);
  return code.Build(lengths.data());
}

// The literal code: its symbol count in 9 bits (0: one symbol), then lengths through
// the small code, whose symbols 0 to 2 stand for runs of zero lengths.
bool ReadLiteralCode(BitInput& bits, const SmallCode& lengthCode, LiteralCode& code) {
  const unsigned n = bits.Take(9);
  if (n == 0) {
    const unsigned symbol = bits.Take(9);
    code.Single(symbol);
    return symbol < kLiteralSymbols;
  }
  if (n > kLiteralSymbols) return false;
  std::array<std::uint8_t, kLiteralSymbols> lengths{};
  unsigned i = 0;
  do {
    const unsigned c = lengthCode.Decode(bits);
    if (c <= 2) {
      const unsigned zeros = c == 0 ? 1 : c == 1 ? bits.Take(4) + 3 : bits.Take(9) + 20;
      if (i + zeros > n) return false;
      i += zeros;
    } else {
      lengths[i++] = static_cast<std::uint8_t>(c - 2);
    }
  } while (i < n);
  return code.Build(lengths.data());
}

// Methods 1 to 3.
bool UnpackHuffman(BitInput& bits, Output& out, std::uint64_t size) {
  // Some 12 KiB of tables: kept off the stack.
  struct Codes {
    SmallCode lengths, distances;
    LiteralCode literals;
  };
  const auto codes = std::make_unique<Codes>();
  std::uint32_t blockLeft = 0;
  std::uint64_t left = size;
  while (left > 0) {
    if (bits.Overrun() || out.refused()) return false;
    if (blockLeft == 0) {
      blockLeft = bits.Take(16);
      if (blockLeft == 0 || !ReadSmallCode(bits, codes->lengths, kLengthSymbols, 5, 3) ||
          !ReadLiteralCode(bits, codes->lengths, codes->literals) ||
          !ReadSmallCode(bits, codes->distances, kDistanceSymbols, 5, -1))
        return false;
    }
    --blockLeft;
    const unsigned symbol = codes->literals.Decode(bits);
    if (symbol < 256) {
      out.Put(static_cast<unsigned char>(symbol));
      --left;
      continue;
    }
    const unsigned length = symbol - 256 + kMinMatch;
    std::uint32_t back = codes->distances.Decode(bits);
    if (back > 1) back = (1u << (back - 1)) + bits.Take(back - 1);
    // back is the distance less one.
    if (back >= kHuffmanReach || back >= out.written() || length > left) return false;
    out.Copy(back + 1, length);
    left -= length;
  }
  return blockLeft == 0 && bits.EndsExactly();
}

// Method 4: a length in unary-led code (0: a literal in the next 8 bits), then a
// distance likewise.
bool UnpackFastest(BitInput& bits, Output& out, std::uint64_t size) {
  std::uint64_t left = size;
  while (left > 0) {
    if (bits.Overrun() || out.refused()) return false;
    unsigned width = 0;
    std::uint32_t length = 0;
    while (width < 7 && bits.Take(1) != 0) length += 1u << width++;
    length += bits.Take(width);
    if (length == 0) {
      out.Put(static_cast<unsigned char>(bits.Take(8)));
      --left;
      continue;
    }
    length += kMinMatch - 1;
    width = 9;
    std::uint32_t back = 0;
    while (width < 13 && bits.Take(1) != 0) back += 1u << width++;
    back += bits.Take(width);
    if (back >= out.written()) return false;
    // A match running past the end is cut there (7-Zip does so too).
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
    out.Copy(back + 1, count);
    left -= count;
  }
  return bits.EndsExactly();
}

}  // namespace

ArjUnpacked UnpackArjMember(ArchiveBytes& in, const ArjMember& member, const ArjConsumer& consume) {
  std::uint32_t crc = 0;
  const ArjConsumer counted = [&](const unsigned char* bytes, std::size_t count) {
    crc = Crc32(crc, bytes, count);
    return consume(bytes, count);
  };

  bool whole = false;
  bool refused = false;
  if (member.method == 0) {
    whole = member.packedSize == member.originalSize;
    for (std::uint64_t done = 0; whole && done < member.packedSize;) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(ArchiveBytes::kWindow, member.packedSize - done));
      const unsigned char* bytes = in.At(member.dataOffset + done, n);
      if (bytes == nullptr) {
        whole = false;
      } else if (!counted(bytes, n)) {
        refused = true;
        whole = false;
      }
      done += n;
    }
  } else if (member.method <= 4) {
    BitInput bits(in, member.dataOffset, member.packedSize);
    Output out(counted);
    whole = member.method == 4 ? UnpackFastest(bits, out, member.originalSize)
                               : UnpackHuffman(bits, out, member.originalSize);
    if (!out.refused()) out.Finish();
    refused = out.refused();
    whole = whole && !refused && out.written() == member.originalSize;
  } else {
    return ArjUnpacked::kUnknownMethod;
  }
  if (refused) return ArjUnpacked::kRefused;
  return whole && crc == member.crc32 ? ArjUnpacked::kWhole : ArjUnpacked::kDamaged;
}

}  // namespace standin
