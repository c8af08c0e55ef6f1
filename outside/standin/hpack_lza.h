// HPACK's packed method ("LZA"): LZ77 matches over a 32 KiB window, coded with an
// adaptive arithmetic coder. Literals (and the mark that a match follows) come from an
// order-1 model that falls back to an order-0 one; match lengths, the high and the low
// bits of match distances each have an order-0 model of their own. Every stream ends
// with four check bytes (" the" for text, four zero bytes otherwise) that decode after
// the member's own bytes: they are HPACK's only check of packed data.
//
// A unified archive runs one decoder through all its packed members: the window, the
// models and the order-1 context carry over from one member to the next (only the
// low-distance model starts again), while each member's coded bytes start a coder of
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "outside/standin/archive_bytes.h"

namespace standin {

class LzaDecoder {
 public:
  LzaDecoder();
  ~LzaDecoder();
  LzaDecoder(const LzaDecoder&) = delete;
  LzaDecoder& operator=(const LzaDecoder&) = delete;

  // The member's bytes as they decode, in pieces.
  using Output = std::function<void(const unsigned char* bytes, std::size_t count)>;

  // How a member's decoding begins.
  enum class Start {
    kAlone,         // a member of an archive that is not unified: all starts again, reach by its size
    kFirstUnified,  // the first packed member of a unified archive: all starts again, full reach
    kNextUnified,   // a unified member after another: the state of the one before carries over
  };

  // Decodes the packedSize coded bytes at offset into originalSize bytes handed to out.
  // True when the stream held exactly that many bytes followed by its check bytes;
  // false for data that is damaged, cut short or of no possible shape (whatever came
  // out so far is then not to be used, nor is this decoder's state for a member after).
  bool Decode(ArchiveBytes& in, std::uint64_t offset, std::uint64_t packedSize, std::uint64_t originalSize,
              bool text, Start start, const Output& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace standin
