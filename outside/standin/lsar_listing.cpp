// lsar's listing read with nlohmann's parser, without exceptions: malformed text is a
// discarded value, and every field is looked at only after its type is checked.
#include "outside/standin/lsar_listing.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace standin {
namespace {

using Json = nlohmann::json;

const Json* Field(const Json& entry, const char* key) {
  const auto it = entry.find(key);
  return it == entry.end() ? nullptr : &*it;
}

bool Flag(const Json& entry, const char* key) {
  const Json* v = Field(entry, key);
  if (v == nullptr) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  return false;
}

// A count or index: a number from 0 up that fits in 64 bits.
std::optional<std::uint64_t> Count(const Json& entry, const char* key) {
  const Json* v = Field(entry, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->is_number_integer()) {
    const std::int64_t n = v->get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!std::isfinite(d) || d < 0 || d >= 18446744073709551616.0) return std::nullopt;
    return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

bool IsPlainFile(const Json& entry) {
  // Mode bits, where given, must say a regular file (or say no type at all).
  if (const auto mode = Count(entry, "XADPosixPermissions")) {
    const std::uint64_t type = *mode & 0170000;
    if (type != 0 && type != 0100000) return false;
  }
  for (const char* key : {"XADIsDirectory", "XADIsLink", "XADIsHardLink", "XADIsResourceFork",
                          "XADIsCharacterDevice", "XADIsBlockDevice", "XADIsFIFO", "ZooIsDeleted"}) {
    if (Flag(entry, key)) return false;
  }
  return true;
}

}  // namespace

std::optional<LsarListing> ReadLsarListing(std::string_view text) {
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const Json* contents = Field(doc, "lsarContents");
  if (contents == nullptr || !contents->is_array()) return std::nullopt;

  LsarListing listing;
  if (const Json* format = Field(doc, "lsarFormatName"); format != nullptr && format->is_string())
    listing.formatName = format->get<std::string>();
  for (const Json& entry : *contents) {
    if (!entry.is_object()) continue;
    const Json* name = Field(entry, "XADFileName");
    const auto index = Count(entry, "XADIndex");
    if (name == nullptr || !name->is_string() || !index) continue;
    LsarMember member;
    member.name = name->get<std::string>();
    member.index = *index;
    member.size = Count(entry, "XADFileSize").value_or(0);
    member.regular = IsPlainFile(entry);
    member.encrypted = Flag(entry, "XADIsEncrypted");
    auto crc = Count(entry, "ZooCRC16");
    if (!crc) crc = Count(entry, "ARCCRC16");
    if (crc) member.crc16 = static_cast<std::uint16_t>(*crc);
    listing.members.push_back(std::move(member));
  }
  return listing;
}

}  // namespace standin
