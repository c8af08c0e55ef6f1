// HPACK, read here without any tool: the directory from the archive's end, stored
// members copied and checked by their CRC-16, packed ones decoded (LZA) and checked by
// their check bytes. In a unified archive a packed member decodes only after every
// packed member before it, so those are decoded too, into nothing; what a call may
// decode in all is capped, so a member behind gigabytes of packed data costs no more
// than the cap.
#include <algorithm>
#include <memory>

#include "outside/standin/hpack_directory.h"
#include "outside/standin/hpack_lza.h"
#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"

namespace standin {
namespace {

constexpr unsigned kStored = 0;
constexpr unsigned kPacked = 1;
constexpr std::uint64_t kStoredCheckSize = 2;  // a stored member ends in its CRC-16
constexpr std::uint64_t kPackedCheckSize = 4;  // a packed stream's check bytes

// The most bytes a call decodes, taken or passed over: a description call four times
// what it may take (16 MiB), a module call what it may take (256 MiB). Random bytes, the
// slowest data measured (every order-1 list full), decode at about 5 MB/s: some seconds
// for a description call at most, under a minute for a module call.
std::uint64_t DecodeCap(const SizeLimits& limits) {
  return limits.perCall <= kDescriptionLimits.perCall ? 4 * limits.perCall : limits.perCall;
}

// A stored member's bytes, straight from the archive, then its CRC-16.
bool CopyStored(ArchiveBytes& in, const HpackMember& member, MemberSink& sink, const std::string& path) {
  const bool empty = member.storedSize == 0 && member.originalSize == 0;
  bool whole = empty || member.storedSize == member.originalSize + kStoredCheckSize;
  std::uint16_t crc = 0;
  for (std::uint64_t done = 0; whole && !empty && done < member.originalSize;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(ArchiveBytes::kWindow, member.originalSize - done));
    const unsigned char* bytes = in.At(member.dataOffset + done, n);
    if (bytes == nullptr) {
      whole = false;
      break;
    }
    crc = Crc16(crc, bytes, n);
    if (!sink.Write(bytes, n)) return false;
    done += n;
  }
  if (whole && !empty) {
    const unsigned char* stored = in.At(member.dataOffset + member.originalSize, kStoredCheckSize);
    whole = stored != nullptr && (stored[0] << 8 | stored[1]) == crc;
  }
  if (!whole) sink.Say(path + ": damaged member data, not extracted");
  return whole;
}

// The packed data of a call: each member decoded alone, or, in a unified archive, the
// packed members in their order, as far as the call needs them.
class PackedMembers {
 public:
  PackedMembers(ArchiveBytes& in, const HpackDirectory& directory, MemberSink& sink)
      : in_(in), directory_(directory), sink_(sink), cap_(DecodeCap(sink.limits())) {}

  // Member index's data into the sink (already begun); true when it came out whole.
  bool Take(std::size_t index, const std::string& path) {
    const HpackMember& member = directory_.members[index];
    if (directory_.unified) {
      // Every packed member before it first, into nothing.
      for (; next_ < index && why_.empty(); ++next_) {
        const HpackMember& before = directory_.members[next_];
        if (before.method != kPacked) continue;
        if (before.encrypted) {
          why_ = "follows an encrypted member in unified data";
          break;
        }
        if (!Decode(before, [](const unsigned char*, std::size_t) {})) break;
      }
      if (!why_.empty()) {
        sink_.Say(path + ": " + why_ + ", not extracted");
        return false;
      }
    }
    bool written = true;  // a member refused while it is written is still decoded to its end
    const bool whole = Decode(member, [&](const unsigned char* bytes, std::size_t count) {
      written = written && sink_.Write(bytes, count);
    });
    if (directory_.unified) next_ = index + 1;
    if (!whole && why_ != kOverTheCap) sink_.Say(path + ": damaged member data, not extracted");
    else if (!whole) sink_.Say(path + ": " + why_ + ", not extracted");
    // Another member alone may still decode after this one.
    if (!directory_.unified) why_.clear();
    return whole && written;
  }

 private:
  // Decodes member, counting it against the cap. A unified decode that fails, or that
  // the cap stops, ends the unified data for the rest of the call.
  bool Decode(const HpackMember& member, const LzaDecoder::Output& out) {
    const std::uint64_t cost = member.originalSize + kPackedCheckSize;
    if (cost > cap_ - spent_) {
      why_ = kOverTheCap;
      return false;
    }
    spent_ += cost;
    if (!decoder_) decoder_ = std::make_unique<LzaDecoder>();
    const LzaDecoder::Start start = !directory_.unified ? LzaDecoder::Start::kAlone
                                    : firstDone_       ? LzaDecoder::Start::kNextUnified
                                                       : LzaDecoder::Start::kFirstUnified;
    firstDone_ = true;
    const bool whole = decoder_->Decode(in_, member.dataOffset, member.storedSize, member.originalSize, member.text,
                                        start, out);
    if (!whole && directory_.unified) why_ = "follows a damaged member in unified data";
    return whole;
  }

  static constexpr const char* kOverTheCap = "more packed data to decode than a call decodes";

  ArchiveBytes& in_;
  const HpackDirectory& directory_;
  MemberSink& sink_;
  const std::uint64_t cap_;
  std::uint64_t spent_ = 0;
  std::unique_ptr<LzaDecoder> decoder_;
  bool firstDone_ = false;
  std::size_t next_ = 0;  // unified: the first member the decoding has not passed
  std::string why_;       // why no more packed member decodes (unified), or why this one did not
};

}  // namespace

bool ReadHpack(const Request& request, Format) {
  MemberSink& sink = *request.sink;
  ArchiveBytes in(request.archivePath);
  const HpackDirectory directory = ReadHpackDirectory(in);
  if (directory.tooMany) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  if (!directory.readable) {
    sink.Say("cannot read archive: " + directory.fault);
    return false;
  }
  PackedMembers packed(in, directory, sink);
  for (std::size_t i = 0; i < directory.members.size(); ++i) {
    const HpackMember& member = directory.members[i];
    if (!request.Wants(member.name)) continue;
    const std::string path = HpackPath(directory, member);
    const bool plain = member.plainFile && HpackTagsLeavePlainFile(in, member);
    const Request::Choice choice = request.Choose(path, plain, member.originalSize);
    if (choice.empty()) continue;
    if (member.encrypted) {
      sink.Say(path + ": encrypted, not extracted");
      continue;
    }
    if (member.method != kStored && member.method != kPacked) {
      sink.Say(path + ": packed by a method HPACK does not know, not extracted");
      continue;
    }
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    const bool intact = member.method == kStored ? CopyStored(in, member, sink, path) : packed.Take(i, path);
    if (intact) sink.Commit();
    else sink.Abort();
  }
  return true;
}

}  // namespace standin
