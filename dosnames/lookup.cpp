// The folded lookup of DOS names over a directory listing.
#include "dosnames/lookup.h"

#include "dosnames/fold.h"
#include "dosnames/short_name.h"

namespace dosnames {

void FoldedNames::Add(std::string_view name) {
  auto [slot, added] = byFolded_.try_emplace(LowerAscii(name), name);
  if (!added && name < slot->second) slot->second = name;
}

std::optional<std::string> FoldedNames::FirstFolded(std::string_view name) const {
  const auto found = byFolded_.find(LowerAscii(name));
  if (found == byFolded_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> FoldedNames::Firsts() const {
  std::vector<std::string> out;
  out.reserve(byFolded_.size());
  for (const auto& [folded, first] : byFolded_) out.push_back(first);
  return out;
}

ListedDirectory::ListedDirectory(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    names_.insert(name);
    folded_.Add(name);
  }
}

bool ListedDirectory::Holds(const std::string& name) const { return names_.contains(name); }

std::optional<std::string> ListedDirectory::FirstFolded(const std::string& name) const {
  return folded_.FirstFolded(name);
}

std::string LookUpComponent(const std::string& part, const Directory& dir) {
  if (dir.Holds(part)) return part;
  if (auto folded = dir.FirstFolded(part)) return *folded;
  const std::string_view bare = StripTrailingDots(part);
  if (bare.size() == part.size()) return part;
  const std::string stripped(bare);
  if (dir.Holds(stripped)) return stripped;
  if (auto folded = dir.FirstFolded(stripped)) return *folded;
  return stripped;
}

}  // namespace dosnames
