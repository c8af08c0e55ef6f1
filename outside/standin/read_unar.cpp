// zoo and pak, read with unar: lsar's listing chooses the members by index, and unar
// hands each one's data over standard output, so the tool itself writes no file.
#include "outside/standin/host_tool.h"
#include "outside/standin/lsar_listing.h"
#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"

namespace standin {
namespace {

constexpr std::size_t kMaxListing = 16u << 20;

// The CRC-16 that ARC, PAK and zoo keep per member (polynomial 0xA001, reflected).
std::uint16_t Crc16(std::uint16_t crc, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

bool FormatMatches(const std::string& name, Format format) {
  if (format == Format::kZoo) return name == "Zoo";
  return name == "ARC" || name == "PAK" || name == "ArcV";
}

}  // namespace

bool ReadWithUnar(const Request& request, Format format) {
  MemberSink& sink = *request.sink;
  const std::optional<std::string> lsar = FindHostTool("lsar");
  const std::optional<std::string> unar = FindHostTool("unar");
  if (!lsar || !unar) {
    sink.Say("no reader for this format on this system (lsar and unar, package unar)");
    return false;
  }
  std::string listingText;
  const ToolResult listed =
      CaptureHostTool(*lsar, {"-j", "-nr", request.archivePath}, listingText, kMaxListing);
  const std::optional<LsarListing> listing = listed.success ? ReadLsarListing(listingText) : std::nullopt;
  if (!listing) {
    sink.Say("cannot read archive");
    return false;
  }
  if (!FormatMatches(listing->formatName, format)) {
    sink.Say("not a " + std::string(format == Format::kZoo ? "zoo" : "pak") + " archive");
    return false;
  }

  if (listing->members.size() > kMaxMembers) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }

  for (const LsarMember& member : listing->members) {
    const Request::Choice choice = request.Choose(member.name, member.regular, member.size);
    if (choice.empty()) continue;
    if (member.encrypted) {
      sink.Say(member.name + ": encrypted, not extracted");
      continue;
    }
    // unar hands out data without checking it: the stored checksum is checked here,
    // or, where the listing gives none, by lsar's test of that one member.
    const std::string indexText = std::to_string(member.index);
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    std::uint64_t seen = 0;
    std::uint16_t crc = 0;
    bool ok = true;
    const ToolResult got = RunHostTool(
        *unar,
        {"-o", "-", "-i", "-q", "-nr", "-p", "", request.archivePath, indexText},
        [&](const char* bytes, std::size_t count) {
          seen += count;
          if (seen > member.size || !sink.Write(bytes, count)) {
            ok = false;
            return false;
          }
          crc = Crc16(crc, bytes, count);
          return true;
        });
    bool intact = false;
    if (member.crc16) {
      intact = crc == *member.crc16;
    } else if (ok && got.success) {
      std::string ignored;
      intact = CaptureHostTool(*lsar, {"-t", "-i", "-nr", request.archivePath, indexText}, ignored, 1u << 20).success;
    }
    if (ok && got.success && seen == member.size && intact) {
      sink.Commit();
    } else {
      sink.Say(member.name + ": damaged member data, not extracted");
      sink.Abort();
    }
  }
  return true;
}

}  // namespace standin
