// Decoding HPACK's LZA streams. The models here adapt exactly as the ones that coded
// the stream did, step for step, quirks included: a decoder that adapted any other way
// would read the next symbol from the wrong ranges.
#include "outside/standin/hpack_lza.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <vector>

namespace standin {
// Named, not anonymous: the decoder's state holds these, and the fuzz targets compile
// this file into theirs.
namespace lza_parts {

// No model's total may pass this: the coder's range keeps 16 bits, the totals 14.
constexpr int kMaxTotal = 16383;
// Every model but the distance ones counts a symbol seen by this much.
constexpr int kStep = 10;

constexpr std::size_t kWindow = 1u << 15;  // 32 KiB, a power of two
constexpr std::size_t kWindowMask = kWindow - 1;
constexpr int kMatchMark = 256;    // the literal "symbol" that says a match follows
constexpr int kShortestMatch = 5;  // a coded length of n is a match of n + 5 bytes
constexpr int kCheckBytes = 4;
constexpr unsigned char kTextCheck[kCheckBytes] = {' ', 't', 'h', 'e'};
constexpr unsigned char kBinaryCheck[kCheckBytes] = {0, 0, 0, 0};

// The count of bytes decoded that the distance models' steps depend on; it stops
// growing here.
constexpr unsigned kByteCountCeiling = 40000;

// ---------------------------------------------------------------------------------
// The arithmetic decoder: a 16-bit code range over the member's coded bytes, read most
// significant bit first. Past the last coded byte the last bit read repeats.

class CodedBits {
 public:
  CodedBits(ArchiveBytes& in, std::uint64_t offset, std::uint64_t size) : in_(in), next_(offset), left_(size) {}

  // False when the stream is too short to begin.
  bool Begin() {
    if (left_ < 3) return false;
    const int first = Byte(), second = Byte(), third = Byte();
    if (first < 0 || second < 0 || third < 0) return false;
    code_ = static_cast<std::uint16_t>(first << 8 | second);
    pending_ = static_cast<std::uint8_t>(third);
    pendingBits_ = 8;
    low_ = 0;
    high_ = 0xFFFF;
    return true;
  }

  bool failed() const { return failed_; }

  // Where the code falls on a scale of total: the symbol whose range holds it is next.
  int Target(int total) const {
    const std::int64_t range = static_cast<std::int64_t>(high_) - low_ + 1;
    return static_cast<int>(((static_cast<std::int64_t>(code_) - low_ + 1) * total - 1) / range);
  }

  // Narrows the code range to [from, to) of total, then shifts out the settled bits.
  void Take(int from, int to, int total) {
    const std::int64_t range = static_cast<std::int64_t>(high_) - low_ + 1;
    high_ = static_cast<std::uint16_t>(low_ + range * to / total - 1);
    low_ = static_cast<std::uint16_t>(low_ + range * from / total);
    for (;;) {
      if (((high_ ^ low_) & 0x8000) != 0) {
        // The top bits differ: only a range straddling the middle closely can shrink.
        if ((low_ & ~high_ & 0x4000) == 0) break;
        code_ ^= 0x4000;
        low_ &= 0x3FFF;
        high_ |= 0x4000;
      }
      low_ = static_cast<std::uint16_t>(low_ << 1);
      high_ = static_cast<std::uint16_t>(high_ << 1 | 1);
      if (pendingBits_ == 0) {
        if (left_ == 0) {
          pending_ = (code_ & 1) ? 0xFF : 0x00;
        } else {
          const int b = Byte();
          if (b < 0) {
            failed_ = true;
            pending_ = 0;
          } else {
            pending_ = static_cast<std::uint8_t>(b);
          }
        }
        pendingBits_ = 8;
      }
      code_ = static_cast<std::uint16_t>(code_ << 1 | (pending_ >> 7));
      pending_ = static_cast<std::uint8_t>(pending_ << 1);
      --pendingBits_;
    }
  }

 private:
  // The next coded byte, or -1 when the archive ends first.
  int Byte() {
    if (left_ == 0) return -1;
    if (have_ == used_) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, 64u << 10));
      chunk_ = in_.At(next_, n);
      if (chunk_ == nullptr) return -1;
      next_ += n;
      have_ = n;
      used_ = 0;
    }
    --left_;
    return chunk_[used_++];
  }

  ArchiveBytes& in_;
  std::uint64_t next_;  // the archive offset of the next chunk
  std::uint64_t left_;  // coded bytes not read yet
  const unsigned char* chunk_ = nullptr;
  std::size_t have_ = 0, used_ = 0;
  std::uint16_t low_ = 0, high_ = 0xFFFF, code_ = 0;
  std::uint8_t pending_ = 0;
  int pendingBits_ = 0;
  bool failed_ = false;
};

// ---------------------------------------------------------------------------------
// An order-0 model: symbols ranked so that the most frequent tend to come first. Rank
// r (from 1) holds the range [below[r], below[r - 1]) of the total below[0]; rank 0 is
// a sentinel of count 0. A symbol seen moves to the first rank of those with its count,
// and its count grows by a step; the counts halve when the total nears its ceiling.

class RankedModel {
 public:
  void Begin(int symbols) {
    size_ = symbols;
    count_[0] = 0;
    for (int r = 0; r <= size_; ++r) {
      if (r > 0) {
        count_[r] = 1;
        value_[r] = r - 1;
      }
      below_[r] = size_ - r;
    }
  }

  // Decodes one symbol and counts it by step.
  int Decode(CodedBits& bits, int step) {
    const int total = below_[0];
    const int target = bits.Target(total);
    int r = 1;
    while (r < size_ && below_[r] > target) ++r;
    bits.Take(below_[r], below_[r - 1], total);
    const int value = value_[r];
    Count(r, step);
    return value;
  }

  // The rank a symbol decoded at, counted again (the order-1 model's learning step).
  void Count(int rank, int step) {
    if (below_[0] > kMaxTotal - step) {
      int sum = 0;
      for (int r = size_; r >= 0; --r) {
        count_[r] = (count_[r] + 1) / 2;
        below_[r] = sum;
        sum += count_[r];
      }
    }
    int first = rank;
    while (count_[first] == count_[first - 1]) --first;
    if (first < rank) std::swap(value_[first], value_[rank]);
    count_[first] += step;
    for (int r = first - 1; r >= 0; --r) below_[r] += step;
  }

  // The rank the next decode takes, for the order-1 model that decodes through it.
  int DecodeRank(CodedBits& bits, int& value) {
    const int total = below_[0];
    const int target = bits.Target(total);
    int r = 1;
    while (r < size_ && below_[r] > target) ++r;
    bits.Take(below_[r], below_[r - 1], total);
    value = value_[r];
    return r;
  }

 private:
  static constexpr int kMostSymbols = 257;
  int size_ = 0;
  std::array<int, kMostSymbols + 1> count_{}, below_{}, value_{};
};

// ---------------------------------------------------------------------------------
// The order-1 literal model. For each preceding symbol (the context: a byte, or the
// match mark) it keeps a list of the symbols seen after it, each with a count, behind a
// head and an escape entry; a symbol not in the list is coded as the escape and then
// through the order-0 model, and joins the list. The list entries come from a pool of
// 6,000 slots shared by every context. Once all have been handed out, each new symbol
// entry takes the slot of the one least recently seen (a context whose last symbol goes
// gives its head and escape slots to the next two entries made).
//
// Within a list the entries run from the head through the escape to the newest;
// each entry's "below" is the sum of the counts of those newer than it, so an entry's
// range is [below, below of the next older), and the head's "below" is the list's
// total. Ranges and counts can part: an entry made just after a halving counts 5 but
// spans 10 until the list halves again.

class ContextModel {
 public:
  ContextModel() {
    if (!slot_) throw std::bad_alloc();
  }

  void Begin() {
    listOf_.fill(kNone);
    held_.assign(held_.size(), 0);
    freshSlot_ = 0;
    poolFull_ = false;
    spareCount_ = 0;
    leastRecent_ = mostRecent_ = kNone;
    previous_ = 0;
    order0_.Begin(257);
  }

  // Decodes one literal or the match mark; -1 for a stream of no possible shape.
  int Decode(CodedBits& bits) {
    const int context = previous_;
    const int head = listOf_[context];
    if (head != kNone) {
      const int total = slot_[head].below;
      const int target = bits.Target(total);
      int e = slot_[head].newer;  // the escape, then ever newer entries
      while (e != kNone && slot_[e].below > target) e = slot_[e].newer;
      if (e == kNone) return -1;
      const int older = slot_[e].older;
      bits.Take(slot_[e].below, slot_[older].below, total);
      const bool escape = slot_[older].count == 0;  // only the head counts nothing
      CountAgain(e);
      if (!escape) {
        previous_ = slot_[e].symbol;
        SeenNow(e);
        return previous_;
      }
    }
    int symbol = 0;
    const int rank = order0_.DecodeRank(bits, symbol);
    // A coder escapes only for a symbol its list lacks: a stream that escapes for one
    // it holds is of no possible shape (and would grow the list without end).
    if (Holds(context, symbol)) return -1;
    previous_ = symbol;
    Learn(context, symbol);
    order0_.Count(rank, kStep);
    return symbol;
  }

 private:
  static constexpr int kSlots = 6000;
  static constexpr int kContexts = 257;
  static constexpr int kNone = -1;

  // Every field is set when the slot is handed out, before it is read.
  struct Slot {
    int count;
    int below;
    int older;   // toward the head; the head's holds its context
    int newer;   // toward the newest entry; the head's is the escape
    int owner;   // an entry's head; the head's is its newest entry
    int symbol;
    int lessRecent, moreRecent;  // the order in which symbol entries were last seen
  };
  struct Release {
    void operator()(Slot* p) const { std::free(p); }
  };

  bool Holds(int context, int symbol) const {
    const std::size_t bit = static_cast<std::size_t>(context) * kContexts + static_cast<std::size_t>(symbol);
    return (held_[bit / 64] >> (bit % 64) & 1) != 0;
  }
  void SetHeld(int context, int symbol, bool held) {
    const std::size_t bit = static_cast<std::size_t>(context) * kContexts + static_cast<std::size_t>(symbol);
    if (held) held_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    else held_[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
  }

  // Halves every count of head's list and lays the ranges out again.
  void Halve(int head) {
    int sum = 0;
    for (int e = slot_[head].owner; e != head; e = slot_[e].older) {
      slot_[e].count = (slot_[e].count + 1) >> 1;
      slot_[e].below = sum;
      sum += slot_[e].count;
    }
    slot_[head].below = sum;
  }

  // Adds a step to the ranges of every entry older than from and to the total.
  void Widen(int from, int head) {
    for (int e = from; e != head; e = slot_[e].older) slot_[e].below += kStep;
    slot_[head].below += kStep;
  }

  void CountAgain(int e) {
    const int head = slot_[e].owner;
    if (slot_[head].below > kMaxTotal - kStep) Halve(head);
    slot_[e].count += kStep;
    Widen(slot_[e].older, head);
  }

  // Symbol entries in the order they were last seen: the least recent one is the next
  // to give its slot.
  void MakeMostRecent(int e) {
    if (mostRecent_ == kNone) {
      leastRecent_ = e;
    } else {
      slot_[mostRecent_].moreRecent = e;
      slot_[e].lessRecent = mostRecent_;
    }
    mostRecent_ = e;
  }

  void SeenNow(int e) {
    if (e == mostRecent_) return;
    const int more = slot_[e].moreRecent;
    if (e == leastRecent_) {
      leastRecent_ = more;
    } else {
      const int less = slot_[e].lessRecent;
      slot_[more].lessRecent = less;
      slot_[less].moreRecent = more;
    }
    slot_[e].lessRecent = mostRecent_;
    slot_[mostRecent_].moreRecent = e;
    mostRecent_ = e;
  }

  // A slot for a new entry: a fresh one while the pool lasts, then the spare head and
  // escape of a context that went, then the least recently seen symbol's.
  int NewSlot(bool symbolEntry) {
    int s;
    if (!poolFull_) {
      s = freshSlot_;
      if (freshSlot_ == kSlots - 1) poolFull_ = true;
      else ++freshSlot_;
    } else if (spareCount_ > 0) {
      s = spare_[2 - spareCount_];
      --spareCount_;
    } else {
      s = Reclaim();
    }
    if (symbolEntry) MakeMostRecent(s);
    return s;
  }

  // Takes the least recently seen symbol entry out of its list.
  int Reclaim() {
    const int e = leastRecent_;
    leastRecent_ = slot_[e].moreRecent;
    const int older = slot_[e].older;
    const int head = slot_[e].owner;
    SetHeld(slot_[head].older, slot_[e].symbol, false);
    if (slot_[e].newer == kNone) {
      slot_[older].newer = kNone;
      slot_[head].owner = older;
      if (slot_[slot_[older].older].count == 0) {
        // Only the escape is left: the context goes, its two slots are the next ones given.
        spare_[0] = head;
        spare_[1] = older;
        spareCount_ = 2;
        listOf_[slot_[head].older] = kNone;
      }
    } else {
      const int newer = slot_[e].newer;
      slot_[older].newer = newer;
      slot_[newer].older = older;
    }
    int sum = slot_[e].below;
    int x = older;
    for (; slot_[x].count != 0; x = slot_[x].older) {
      slot_[x].below = sum;
      sum += slot_[x].count;
    }
    slot_[x].below = sum;
    return e;
  }

  // symbol, just seen after context through the order-0 model, joins context's list.
  void Learn(int context, int symbol) {
    const int e = NewSlot(true);
    int head = listOf_[context];
    int newest;
    if (head == kNone) {
      head = NewSlot(false);
      listOf_[context] = head;
      slot_[head].older = context;
      slot_[head].below = kStep;
      slot_[head].count = 0;
      const int escape = NewSlot(false);
      slot_[head].newer = escape;
      slot_[escape].older = head;
      slot_[escape].below = 0;
      slot_[escape].count = kStep;
      slot_[escape].owner = head;
      newest = escape;
    } else {
      newest = slot_[head].owner;
    }
    slot_[head].owner = e;
    slot_[newest].newer = e;
    slot_[e].symbol = symbol;
    SetHeld(context, symbol, true);
    slot_[e].older = newest;
    slot_[e].newer = kNone;
    slot_[e].owner = head;
    slot_[e].below = 0;
    slot_[e].count = kStep;
    if (slot_[head].below > kMaxTotal - kStep) Halve(head);
    Widen(newest, head);
  }

  // Zeroed pages from the system: a short member touches only the few slots it uses.
  std::unique_ptr<Slot[], Release> slot_{static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot)))};
  std::array<int, kContexts> listOf_{};
  // Which symbols each context's list holds, a bit for each pair.
  std::vector<std::uint64_t> held_ = std::vector<std::uint64_t>((kContexts * kContexts + 63) / 64, 0);
  int freshSlot_ = 0;
  bool poolFull_ = false;
  int spare_[2] = {kNone, kNone};
  int spareCount_ = 0;
  int leastRecent_ = kNone, mostRecent_ = kNone;
  int previous_ = 0;  // the last literal or mark: the next one's context
  RankedModel order0_;
};

}  // namespace lza_parts

using namespace lza_parts;

struct LzaDecoder::State {
  ContextModel literals;
  RankedModel lengths, farBits, nearBits;
  std::vector<unsigned char> window = std::vector<unsigned char>(kWindow, 0);
  std::size_t at = 0;       // where the next byte goes in the window
  unsigned byteCount = 0;   // bytes decoded since the models began, up to the ceiling
};

LzaDecoder::LzaDecoder() : state_(std::make_unique<State>()) {}
LzaDecoder::~LzaDecoder() = default;

bool LzaDecoder::Decode(ArchiveBytes& in, std::uint64_t offset, std::uint64_t packedSize,
                        std::uint64_t originalSize, bool text, Start start, const Output& out) {
  State& s = *state_;
  // The stream codes the member's bytes and then its check bytes.
  std::int64_t left = static_cast<std::int64_t>(std::min<std::uint64_t>(originalSize, 1ull << 40)) + kCheckBytes;
  if (start != Start::kNextUnified) {
    // A short member alone uses a shorter reach: fewer high distance symbols.
    const int reachShift = start == Start::kFirstUnified ? 0 : left > 16384 ? 0 : left > 8192 ? 1 : 2;
    s.literals.Begin();
    s.farBits.Begin(256 >> reachShift);
    s.lengths.Begin(60);
    s.byteCount = 0;
    s.at = 0;
  }
  s.nearBits.Begin(128);

  CodedBits bits(in, offset, packedSize);
  if (!bits.Begin()) return false;

  unsigned char check[kCheckBytes] = {0xFF, 0xFF, 0xFF, 0xFF};
  int checkHeld = 0;
  std::vector<unsigned char> piece;
  piece.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(originalSize + 1, 64u << 10)));
  std::uint64_t emitted = 0;
  auto flush = [&] {
    if (!piece.empty()) out(piece.data(), piece.size());
    piece.clear();
  };
  // One decoded byte: the member's, or one of the check bytes once only those are left.
  auto put = [&](unsigned char byte, bool checkByte) {
    s.window[s.at] = byte;
    s.at = (s.at + 1) & kWindowMask;
    if (checkByte) {
      if (checkHeld == kCheckBytes) return false;
      check[checkHeld++] = byte;
      return true;
    }
    if (emitted == originalSize) return false;
    ++emitted;
    piece.push_back(byte);
    if (piece.size() == piece.capacity()) flush();
    return true;
  };

  while (left > 0) {
    const int symbol = s.literals.Decode(bits);
    if (symbol < 0 || bits.failed()) return false;
    if (symbol != kMatchMark) {
      if (!put(static_cast<unsigned char>(symbol), left <= kCheckBytes)) return false;
      --left;
      if (s.byteCount < kByteCountCeiling) ++s.byteCount;
      continue;
    }
    const int length = s.lengths.Decode(bits, kStep) + kShortestMatch;
    std::size_t distance = static_cast<std::size_t>(s.farBits.Decode(bits, s.byteCount < 20000 ? 2 : 5)) << 7;
    if (text) {
      // Text never adapts the low bits: its matches are measured from their end.
      int value = 0;
      (void)s.nearBits.DecodeRank(bits, value);
      distance |= static_cast<std::size_t>(value);
    } else {
      distance |= static_cast<std::size_t>(s.nearBits.Decode(bits, s.byteCount < 30000 ? 1 : 10));
    }
    if (bits.failed()) return false;
    std::size_t from = s.at - distance - (text ? static_cast<std::size_t>(length) : 0);
    left -= length;
    // The last bytes of a match that runs into the end are check bytes.
    const int checkTail = left <= kCheckBytes ? static_cast<int>(kCheckBytes - left) : 0;
    if (s.byteCount < kByteCountCeiling) s.byteCount += static_cast<unsigned>(length);
    for (int k = length - 1; k >= 0; --k) {
      const unsigned char byte = s.window[from++ & kWindowMask];
      if (!put(byte, checkTail > 0 && k < checkTail)) return false;
    }
  }
  flush();
  const unsigned char* expected = text ? kTextCheck : kBinaryCheck;
  return emitted == originalSize && std::equal(check, check + kCheckBytes, expected);
}

}  // namespace standin
