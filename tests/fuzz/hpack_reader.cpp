// The hpack stand-in's reader on any bytes: the directory from the archive's end, then
// every member decoded as a call would (stored ones checked by their CRC-16, packed ones
// by their check bytes, a unified archive's packed members in their order).
#include <cstddef>
#include <cstdint>
#include <string_view>

// The stand-ins are programs of their own, outside the library: their pure parts are
// compiled in here.
#include "outside/standin/archive_bytes.cpp"
#include "outside/standin/hpack_directory.cpp"
#include "outside/standin/hpack_lza.cpp"
#include "tests/fuzz/fuzz_target.h"

namespace {

// Members declaring more than this are not decoded here: the time of a run stays short.
constexpr std::uint64_t kMostDecoded = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(bytes);
  const standin::HpackDirectory directory = standin::ReadHpackDirectory(in);
  if (!directory.readable) {
    if (!directory.members.empty() || !directory.folders.empty()) __builtin_trap();
    return 0;
  }
  standin::LzaDecoder decoder;
  bool firstPacked = true, chainWhole = true;
  for (const standin::HpackMember& m : directory.members) {
    // A readable directory names data that lies inside the archive, before the directory.
    if (m.dataOffset < 4 || m.dataOffset > size || m.storedSize + m.auxSize > size - m.dataOffset) __builtin_trap();
    (void)standin::HpackPath(directory, m);
    (void)standin::HpackTagsLeavePlainFile(in, m);
    if (m.method != 1 || m.encrypted || !chainWhole) continue;
    if (m.originalSize > kMostDecoded) {
      chainWhole = !directory.unified;
      continue;
    }
    std::uint64_t out = 0;
    const auto start = !directory.unified ? standin::LzaDecoder::Start::kAlone
                       : firstPacked      ? standin::LzaDecoder::Start::kFirstUnified
                                          : standin::LzaDecoder::Start::kNextUnified;
    firstPacked = false;
    const bool whole = decoder.Decode(in, m.dataOffset, m.storedSize, m.originalSize, m.text, start,
                                      [&](const unsigned char*, std::size_t n) { out += n; });
    // Never more than the member's own bytes; all of them when it decodes whole.
    if (out > m.originalSize || (whole && out != m.originalSize)) __builtin_trap();
    if (!whole && directory.unified) chainWhole = false;
  }
  return 0;
}
