// zoo and pak, read with unar: lsar's listing chooses the members by index, and unar
// hands each one's data over standard output, so the tool itself writes no file.
#include <cmath>

#include "outside/standin/host_tool.h"
#include "outside/standin/json.h"
#include "outside/standin/standin.h"

namespace standin {
namespace {

constexpr std::size_t kMaxListing = 16u << 20;

bool Flag(const JsonValue& entry, const char* key) {
  const JsonValue* v = entry.Find(key);
  if (v == nullptr) return false;
  if (v->type == JsonValue::Type::kBool) return v->boolean;
  if (v->type == JsonValue::Type::kNumber) return v->number != 0;
  return false;
}

bool Number(const JsonValue& entry, const char* key, double& out) {
  const JsonValue* v = entry.Find(key);
  if (v == nullptr || v->type != JsonValue::Type::kNumber) return false;
  out = v->number;
  return std::isfinite(out) && out >= 0;
}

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
  std::string listing;
  const ToolResult listed = CaptureHostTool(*lsar, {"-j", "-nr", request.archivePath}, listing, kMaxListing);
  const std::optional<JsonValue> json = listed.success ? ParseJson(listing) : std::nullopt;
  const JsonValue* contents = json ? json->Find("lsarContents") : nullptr;
  const JsonValue* formatName = json ? json->Find("lsarFormatName") : nullptr;
  if (contents == nullptr || contents->type != JsonValue::Type::kArray) {
    sink.Say("cannot read archive");
    return false;
  }
  if (formatName == nullptr || !FormatMatches(formatName->text, format)) {
    sink.Say("not a " + std::string(format == Format::kZoo ? "zoo" : "pak") + " archive");
    return false;
  }

  for (const JsonValue& entry : contents->items) {
    const JsonValue* name = entry.Find("XADFileName");
    double index = 0, size = 0;
    if (name == nullptr || name->type != JsonValue::Type::kString || !Number(entry, "XADIndex", index))
      continue;
    if (!Number(entry, "XADFileSize", size)) size = 0;
    double mode = 0;
    const bool modeSaysFile = !Number(entry, "XADPosixPermissions", mode) ||
                              (static_cast<unsigned long>(mode) & 0170000) == 0 ||
                              (static_cast<unsigned long>(mode) & 0170000) == 0100000;
    const bool regular = !Flag(entry, "XADIsDirectory") && !Flag(entry, "XADIsLink") &&
                         !Flag(entry, "XADIsHardLink") && !Flag(entry, "XADIsResourceFork") &&
                         !Flag(entry, "XADIsCharacterDevice") && !Flag(entry, "XADIsBlockDevice") &&
                         !Flag(entry, "XADIsFIFO") && !Flag(entry, "ZooIsDeleted") && modeSaysFile;
    const std::uint64_t declared = static_cast<std::uint64_t>(size);
    const std::string shortName = request.Choose(name->text, regular, declared);
    if (shortName.empty()) continue;
    if (Flag(entry, "XADIsEncrypted")) {
      sink.Say(name->text + ": encrypted, not extracted");
      continue;
    }
    // unar hands out data without checking it: the stored checksum is checked here,
    // or, where the listing gives none, by lsar's test of that one member.
    double storedCrc = 0;
    const bool haveCrc = Number(entry, "ZooCRC16", storedCrc) || Number(entry, "ARCCRC16", storedCrc);
    const std::string indexText = std::to_string(static_cast<unsigned long long>(index));
    if (!sink.Begin(shortName)) continue;
    std::uint64_t seen = 0;
    std::uint16_t crc = 0;
    bool ok = true;
    const ToolResult got = RunHostTool(
        *unar,
        {"-o", "-", "-i", "-q", "-nr", "-p", "", request.archivePath, indexText},
        [&](const char* bytes, std::size_t count) {
          seen += count;
          if (seen > declared || !sink.Write(bytes, count)) {
            ok = false;
            return false;
          }
          crc = Crc16(crc, bytes, count);
          return true;
        });
    bool intact = false;
    if (haveCrc) {
      intact = crc == static_cast<std::uint16_t>(storedCrc);
    } else if (ok && got.success) {
      std::string ignored;
      intact = CaptureHostTool(*lsar, {"-t", "-i", "-nr", request.archivePath, indexText}, ignored, 1u << 20).success;
    }
    if (ok && got.success && seen == declared && intact) {
      sink.Commit();
    } else {
      sink.Say(name->text + ": damaged member data, not extracted");
      sink.Abort();
    }
  }
  return true;
}

}  // namespace standin
