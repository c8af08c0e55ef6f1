// Our UC2 reader on any bytes: the headers and the central directory, the masters a
// member needs (chains, loops), and each member's stream against them, within a small
// budget. Whatever the bytes, nothing crashes or runs on, a readable directory is the
// only one with members, and a stream that decodes gives exactly its declared length.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

// The stand-ins are programs of their own, outside the library: their pure parts are
// compiled in here.
#include "outside/standin/archive_bytes.cpp"
#include "outside/standin/uc2_decode.cpp"
#include "outside/standin/uc2_directory.cpp"
#include "outside/standin/uc2_masters.cpp"
#include "tests/fuzz/fuzz_target.h"

namespace {

// The SuperMaster from the source tree (data/uc2/, two folders above this file).
const std::vector<std::uint8_t>& SuperMaster() {
  static const std::vector<std::uint8_t> bytes = [] {
    const std::filesystem::path file =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "uc2" / "SUPER.DAT";
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() != standin::uc2::kSuperMasterSize) __builtin_trap();
    return b;
  }();
  return bytes;
}

constexpr std::uint64_t kBudget = 4u << 20;
constexpr std::uint32_t kLongestTried = 1u << 20;
constexpr std::size_t kMembersTried = 64;

// Decodes one stream, checking what the decoder promises of its output.
void Check(standin::ArchiveBytes& in, const standin::uc2::Stream& stream, std::uint64_t& budget) {
  std::uint64_t handed = 0;
  const std::uint64_t before = budget;
  const standin::uc2::Decoded d =
      standin::uc2::Decode(in, stream, budget, [&](const std::uint8_t*, std::size_t n) {
        handed += n;
        return true;
      });
  if (d.produced != handed || handed > stream.length || before - budget != handed) __builtin_trap();
  if (d.outcome == standin::uc2::DecodeOutcome::kDone && !stream.lengthIsLimit && handed != stream.length)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace uc2 = standin::uc2;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  standin::ArchiveBytes in = standin::ArchiveBytes::InMemory(bytes);
  std::uint64_t budget = kBudget;
  const uc2::Directory directory = uc2::ReadDirectory(in, budget);
  if (!directory.readable && (!directory.files.empty() || !directory.masters.empty())) __builtin_trap();

  uc2::Masters masters(in, directory.masters, SuperMaster(), budget);
  for (std::size_t i = 0; i < directory.files.size() && i < kMembersTried; ++i) {
    const uc2::FileEntry& file = directory.files[i];
    if (file.length > kLongestTried) continue;
    std::string why;
    const std::vector<std::uint8_t>* history = masters.Get(file.data.master, why);
    if (history == nullptr) {
      if (why.empty()) __builtin_trap();  // a refusal always says why
      continue;
    }
    if (history->size() > uc2::kMaxMasterSize && history != &SuperMaster()) __builtin_trap();
    uc2::Stream stream;
    stream.offset = file.data.offset;
    stream.method = file.data.method;
    stream.history = *history;
    stream.historyIsSuperMaster = file.data.master == 0;
    stream.length = file.length;
    Check(in, stream, budget);
  }

  // The bytes as one stream of their own, against the SuperMaster.
  if (size > 0) {
    uc2::Stream raw;
    raw.offset = 1;
    raw.method = data[0] % 50;
    raw.history = SuperMaster();
    raw.historyIsSuperMaster = data[0] & 0x80;
    raw.length = 1u << 18;
    raw.lengthIsLimit = true;
    std::uint64_t rawBudget = kBudget;
    Check(in, raw, rawBudget);
  }
  return 0;
}
