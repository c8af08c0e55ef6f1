// The UC2 decoder. One stream is a run of blocks; each block names its Huffman code
// (the default code, or code lengths given as changes from the previous block's) and
// then holds literals and matches up to an end-of-block match.
#include "outside/standin/uc2_decode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace standin::uc2 {

void Fletcher::Add(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    value_ ^= static_cast<std::uint16_t>(odd_ ? bytes[i] << 8 : bytes[i]);
    odd_ = !odd_;
  }
}

namespace {

// The symbols of a block's main code: 256 literals, then 60 match distances; its second
// code has 28 match lengths.
constexpr int kLiterals = 256;
constexpr int kDistanceSymbols = 60;
constexpr int kMainSymbols = kLiterals + kDistanceSymbols;
constexpr int kLengthSymbols = 28;
constexpr int kSymbols = kMainSymbols + kLengthSymbols;

// No code is longer than this: every code is read through one table of 2^13 entries.
constexpr int kMaxCodeBits = 13;
constexpr std::size_t kTableSize = 1u << kMaxCodeBits;

// A changed code is sent as one code per symbol from a small code of its own: 0 to 13
// say how the symbol's length changed, 14 repeats the last of those a number of times.
constexpr int kLengthChanges = 14;
constexpr int kRepeat = 14;
constexpr int kChangeCodeSymbols = 15;
constexpr int kShortestRepeat = 5;

// A match at this distance ends the block.
constexpr unsigned kEndOfBlock = 64001;
constexpr unsigned kLongestMatch = 35482;

constexpr std::size_t kWindow = 1u << 16;
// The multimedia methods take differences over at most 10 bytes (methods 39 and 49).
constexpr unsigned kMaxDelta = 10;
constexpr std::uint32_t kWindowMask = kWindow - 1;
// Decoded bytes go out once this many wait: a longest match still fits before any byte
// not yet handed on is overwritten.
constexpr std::size_t kFlushAt = kWindow - kLongestMatch - 1;

// The lengths of the default code, as runs of (count, length) in symbol order.
struct Run {
  int count;
  std::uint8_t length;
};
constexpr Run kDefaultRuns[] = {
    {10, 9}, {1, 7},  {1, 9},  {1, 7},   {19, 9}, {1, 7},  {13, 8}, {1, 7},
    {11, 8}, {1, 7},  {33, 8}, {1, 7},   {35, 8}, {128, 10},            // literals
    {16, 6}, {12, 7}, {6, 8},  {10, 9},  {16, 10},                      // distances
    {9, 4},  {9, 5},  {10, 6},                                          // lengths
};

constexpr std::array<std::uint8_t, kSymbols> DefaultLengths() {
  std::array<std::uint8_t, kSymbols> lengths{};
  std::size_t at = 0;
  for (const Run& run : kDefaultRuns)
    for (int i = 0; i < run.count; ++i) lengths[at++] = run.length;
  return lengths;
}
constexpr std::array<std::uint8_t, kSymbols> kDefaultLengths = DefaultLengths();

// A length change: the code names the new length by its rank among the lengths in order
// of nearness to the old one, the shorter one first at each step; "no code" (0) counts
// as a length of 14, just past the longest.
constexpr std::array<std::array<std::uint8_t, kLengthChanges>, kLengthChanges> ChangeTable() {
  std::array<std::array<std::uint8_t, kLengthChanges>, kLengthChanges> table{};
  for (int old = 0; old < kLengthChanges; ++old) {
    const int from = old == 0 ? 14 : old;
    int rank = 0;
    table[old][rank++] = static_cast<std::uint8_t>(from % 14);
    for (int step = 1; rank < kLengthChanges; ++step) {
      for (const int length : {from - step, from + step}) {
        if (length >= 1 && length <= 14) table[old][rank++] = static_cast<std::uint8_t>(length % 14);
      }
    }
  }
  return table;
}
constexpr auto kChange = ChangeTable();

// A symbol is sent in a changed code unless the block says it leaves out its group:
// the control characters other than tab, line feed, form feed and carriage return, and
// the bytes from 128 up. Left out, a symbol has no code.
constexpr bool Sent(int symbol, bool lowBytes, bool highBytes) {
  if (symbol < 32) return lowBytes || symbol == 9 || symbol == 10 || symbol == 12 || symbol == 13;
  if (symbol >= 128 && symbol < kLiterals) return highBytes;
  return true;
}

// The match distances: four groups of fifteen, the k-th group counting in steps of
// 16^k with 4k bits more to add.
struct Base {
  std::uint32_t value;
  int extraBits;
};
constexpr std::array<Base, kDistanceSymbols> DistanceBases() {
  std::array<Base, kDistanceSymbols> bases{};
  for (int s = 0; s < kDistanceSymbols; ++s) {
    const int group = s / 15;
    bases[s] = {static_cast<std::uint32_t>(s % 15 + 1) << (4 * group), 4 * group};
  }
  return bases;
}
constexpr auto kDistances = DistanceBases();

// The match lengths from 3: each symbol covers 2^bits lengths, in groups of symbols
// with the same count of bits.
constexpr std::array<Base, kLengthSymbols> LengthBases() {
  constexpr std::pair<int, int> kGroups[] = {{8, 0}, {8, 1}, {8, 3}, {1, 6}, {1, 9}, {1, 11}, {1, 15}};
  std::array<Base, kLengthSymbols> bases{};
  std::uint32_t next = 3;
  int s = 0;
  for (const auto& [count, bits] : kGroups) {
    for (int i = 0; i < count; ++i) {
      bases[s++] = {next, bits};
      next += 1u << bits;
    }
  }
  return bases;
}
constexpr auto kLengths = LengthBases();
static_assert(kLengths[kLengthSymbols - 1].value + (1u << 15) - 1 == kLongestMatch);

// Bits, the most significant first, of the little-endian 16-bit words from an offset on.
// Past the archive's end come zero bits, so a look ahead at the last code works; taking
// any of them is the stream running off the end.
class BitReader {
 public:
  BitReader(ArchiveBytes& in, std::uint64_t offset) : in_(in), next_(offset) {}

  std::uint32_t Peek(int n) {
    if (n == 0) return 0;
    if (count_ < n) Fill();
    return static_cast<std::uint32_t>(bits_ >> (count_ - n)) & ((1u << n) - 1);
  }
  void Skip(int n) { count_ -= n; }
  std::uint32_t Take(int n) {
    const std::uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Bits past the archive's end were taken.
  bool overrun() const { return count_ < padding_; }

 private:
  void Fill() {
    while (count_ <= 48) {
      bits_ = bits_ << 16 | NextWord();
      count_ += 16;
    }
  }
  std::uint64_t NextWord() {
    if (used_ + 2 > have_) Refill();
    if (used_ + 2 > have_) {
      // A word the archive does not hold whole is all padding.
      used_ = have_;
      padding_ = std::min<int>(padding_ + 16, 1 << 20);
      return 0;
    }
    const std::uint64_t word = buffer_[used_] | static_cast<std::uint64_t>(buffer_[used_ + 1]) << 8;
    used_ += 2;
    return word;
  }
  void Refill() {
    // A byte left over starts the new buffer.
    const std::size_t left = have_ - used_;
    if (left > 0) std::memmove(buffer_.data(), buffer_.data() + used_, left);
    have_ = left;
    used_ = 0;
    const std::uint64_t size = in_.size();
    if (next_ >= size) return;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - left, size - next_));
    const unsigned char* bytes = in_.At(next_, n);
    if (bytes == nullptr) return;
    std::memcpy(buffer_.data() + left, bytes, n);
    have_ += n;
    next_ += n;
  }

  ArchiveBytes& in_;
  std::uint64_t next_;
  std::array<std::uint8_t, 8192> buffer_{};
  std::size_t have_ = 0, used_ = 0;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  int padding_ = 0;  // zero bits loaded past the end (always the newest)
};

// A code as a table of every 13-bit prefix: the symbol it starts and its length (0 for
// a prefix that begins no code). Codes are handed out shortest first, in symbol order
// within a length, from the top of the code space down (the canonical order).
struct Entry {
  std::uint16_t symbol;
  std::uint8_t bits;
};
using Table = std::array<Entry, kTableSize>;

bool BuildTable(const std::uint8_t* lengths, int symbols, Table& table) {
  std::size_t next = 0;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    const std::size_t span = kTableSize >> length;
    for (int s = 0; s < symbols; ++s) {
      if (lengths[s] != length) continue;
      if (next + span > kTableSize) return false;  // more codes than the space holds
      std::fill(table.begin() + static_cast<std::ptrdiff_t>(next),
                table.begin() + static_cast<std::ptrdiff_t>(next + span),
                Entry{static_cast<std::uint16_t>(s), static_cast<std::uint8_t>(length)});
      next += span;
    }
  }
  std::fill(table.begin() + static_cast<std::ptrdiff_t>(next), table.end(), Entry{0, 0});
  return true;
}

class Decoder {
 public:
  Decoder(ArchiveBytes& in, const Stream& stream, unsigned delta, std::uint64_t& budget, const Output& out)
      : bits_(in, stream.offset), stream_(stream), delta_(delta), budget_(budget), out_(out) {
    const std::size_t h = std::min(stream.history.size(), kMaxMasterSize);
    std::copy_n(stream.history.begin(), h, window_.begin());
    if (delta_ != 0 && !stream.historyIsSuperMaster) {
      // The history as the differences the stream codes.
      std::array<std::uint8_t, kMaxDelta> last{};
      for (std::size_t i = 0; i < h; ++i) {
        const std::uint8_t v = window_[i];
        window_[i] = static_cast<std::uint8_t>(v - last[i % delta_]);
        last[i % delta_] = v;
      }
    }
    pos_ = flushed_ = static_cast<std::uint32_t>(h);
    known_ = h;
  }

  Decoded Run() {
    result_.outcome = DecodeOutcome::kDone;
    lengths_ = kDefaultLengths;
    std::uint64_t blocks = 0;
    while (Ok() && bits_.Take(1) == 1) {
      // Real streams hold few blocks; a run of empty ones is no stream.
      if (++blocks > 64 + result_.produced / 256) return Fail(DecodeOutcome::kDamaged);
      if (!ReadCode() || !Block()) break;
    }
    if (Ok() && bits_.overrun()) Fail(DecodeOutcome::kTruncated);
    if (Ok()) Flush();
    if (Ok() && !stream_.lengthIsLimit && result_.produced != stream_.length) Fail(DecodeOutcome::kDamaged);
    result_.fletcher = fletcher_.value();
    return result_;
  }

 private:
  bool Ok() const { return result_.outcome == DecodeOutcome::kDone; }
  Decoded Fail(DecodeOutcome why) {
    if (Ok()) result_.outcome = why;
    return result_;
  }

  // The symbol the next bits begin, or -1 (damage, with the outcome set).
  int Symbol(const Table& table) {
    const Entry e = table[bits_.Peek(kMaxCodeBits)];
    if (e.bits == 0) {
      Fail(bits_.overrun() ? DecodeOutcome::kTruncated : DecodeOutcome::kDamaged);
      return -1;
    }
    bits_.Skip(e.bits);
    return e.symbol;
  }

  // The block's code: the default, or changes to the previous block's.
  bool ReadCode() {
    if (bits_.Take(1) == 0) {
      lengths_ = kDefaultLengths;
    } else {
      const std::uint32_t groups = bits_.Take(2);
      const bool lowBytes = (groups & 1) != 0, highBytes = (groups & 2) != 0;
      std::uint8_t changeLengths[kChangeCodeSymbols];
      for (std::uint8_t& l : changeLengths) l = static_cast<std::uint8_t>(bits_.Take(3));
      if (!BuildTable(changeLengths, kChangeCodeSymbols, main_)) {
        Fail(DecodeOutcome::kDamaged);
        return false;
      }
      int sent = 0;
      for (int s = 0; s < kSymbols; ++s) sent += Sent(s, lowBytes, highBytes) ? 1 : 0;
      std::array<std::uint8_t, kSymbols> changes{};
      std::uint8_t last = 0;
      for (int n = 0; n < sent;) {
        const int c = Symbol(main_);
        if (c < 0) return false;
        if (c == kRepeat) {
          const int times = Symbol(main_);
          if (times < 0) return false;
          for (int i = 0; i < times + kShortestRepeat && n < sent; ++i) changes[n++] = last;
        } else {
          last = static_cast<std::uint8_t>(c);
          changes[n++] = last;
        }
      }
      for (int s = 0, n = 0; s < kSymbols; ++s)
        lengths_[s] = Sent(s, lowBytes, highBytes) ? kChange[lengths_[s]][changes[n++]] : 0;
    }
    if (!BuildTable(lengths_.data(), kMainSymbols, main_) ||
        !BuildTable(lengths_.data() + kMainSymbols, kLengthSymbols, length_)) {
      Fail(DecodeOutcome::kDamaged);
      return false;
    }
    return true;
  }

  // Literals and matches up to the end-of-block match.
  bool Block() {
    for (;;) {
      if (bits_.overrun()) {
        Fail(DecodeOutcome::kTruncated);
        return false;
      }
      const int s = Symbol(main_);
      if (s < 0) return false;
      if (s < kLiterals) {
        window_[pos_] = static_cast<std::uint8_t>(s);
        pos_ = (pos_ + 1) & kWindowMask;
        ++known_;
      } else {
        const Base& d = kDistances[s - kLiterals];
        const std::uint32_t distance = d.value + bits_.Take(d.extraBits);
        const int ls = Symbol(length_);
        if (ls < 0) return false;
        if (distance == kEndOfBlock) return true;
        const Base& l = kLengths[ls];
        const std::uint32_t length = l.value + bits_.Take(l.extraBits);
        if (distance > std::min<std::uint64_t>(known_, kWindow - 1)) {
          Fail(DecodeOutcome::kDamaged);  // reaches before all there is
          return false;
        }
        std::uint32_t from = (pos_ - distance) & kWindowMask;
        for (std::uint32_t i = 0; i < length; ++i) {
          window_[pos_] = window_[from];
          pos_ = (pos_ + 1) & kWindowMask;
          from = (from + 1) & kWindowMask;
        }
        known_ += length;
      }
      if (((pos_ - flushed_) & kWindowMask) >= kFlushAt && !Flush()) return false;
    }
  }

  // Hands on what was decoded since the last time.
  bool Flush() {
    std::uint32_t waiting = (pos_ - flushed_) & kWindowMask;
    while (waiting > 0) {
      const std::uint32_t n = std::min<std::uint32_t>(waiting, static_cast<std::uint32_t>(kWindow) - flushed_);
      const std::uint8_t* coded = window_.data() + flushed_;
      if (result_.produced + n > stream_.length) {
        Fail(DecodeOutcome::kDamaged);  // longer than it says
        return false;
      }
      if (n > budget_) {
        Fail(DecodeOutcome::kOverBudget);
        return false;
      }
      budget_ -= n;
      fletcher_.Add(coded, n);
      const std::uint8_t* plain = coded;
      if (delta_ != 0) {
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint8_t v = static_cast<std::uint8_t>(coded[i] + last_[lastAt_]);
          last_[lastAt_] = v;
          plain_[i] = v;
          lastAt_ = lastAt_ + 1 == delta_ ? 0 : lastAt_ + 1;
        }
        plain = plain_.data();
      }
      if (!out_(plain, n)) {
        Fail(DecodeOutcome::kRefused);
        return false;
      }
      result_.produced += n;
      flushed_ = (flushed_ + n) & kWindowMask;
      waiting -= n;
    }
    return true;
  }

  BitReader bits_;
  const Stream& stream_;
  const unsigned delta_;
  std::uint64_t& budget_;
  const Output& out_;
  Decoded result_;
  Fletcher fletcher_;

  // The large parts are left unset: the tables are filled whole before a code is read,
  // and no match reaches past the history and what was decoded.
  std::array<std::uint8_t, kSymbols> lengths_{};
  Table main_;
  Table length_;

  std::array<std::uint8_t, kWindow> window_;
  std::uint32_t pos_ = 0;      // where the next byte goes
  std::uint32_t flushed_ = 0;  // the bytes before pos_ from here on are not handed on yet
  std::uint64_t known_ = 0;    // bytes of history and output so far

  std::array<std::uint8_t, kMaxDelta> last_{};  // the multimedia methods: the last byte of each lane
  unsigned lastAt_ = 0;
  std::array<std::uint8_t, kWindow> plain_;
};

// The byte distance the multimedia methods take differences over (0: plain bytes).
int DeltaOf(unsigned method) {
  if (method >= 1 && method <= 9) return 0;
  if (method >= 21 && method <= 29) return 1;
  if (method >= 30 && method <= 39) return static_cast<int>(method) - 29;
  if (method >= 40 && method <= 49) return static_cast<int>(method) - 39;
  return -1;
}

}  // namespace

bool KnownMethod(unsigned method) { return DeltaOf(method) >= 0; }

Decoded Decode(ArchiveBytes& in, const Stream& stream, std::uint64_t& budget, const Output& out) {
  const int delta = DeltaOf(stream.method);
  if (delta < 0) {
    Decoded d;
    d.outcome = stream.method == 80 ? DecodeOutcome::kTurbo : DecodeOutcome::kUnknownMethod;
    return d;
  }
  // About 200 KiB: on the heap, as the call's stack may be small.
  std::unique_ptr<Decoder> decoder(new Decoder(in, stream, static_cast<unsigned>(delta), budget, out));
  return decoder->Run();
}

}  // namespace standin::uc2
