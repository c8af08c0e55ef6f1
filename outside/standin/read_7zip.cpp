// arj, read with 7-Zip: its listing chooses the members, and each chosen member's
// data comes through standard output, so the tool itself writes no file anywhere.
#include <map>
#include <sstream>

#include "outside/standin/host_tool.h"
#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"

namespace standin {
namespace {

constexpr std::size_t kMaxListing = 16u << 20;

struct Item {
  std::string path;
  bool folder = false;
  bool encrypted = false;
  bool special = false;  // a link or device by its attributes
  std::uint64_t size = 0;
};

// 7-Zip shows attributes as DOS letters ("A", "D") or, for archives from Unix hosts, as
// a mode text ("-rw-r--r--"); anything but a plain file there is no regular file.
bool SpecialAttributes(const std::string& attributes) {
  for (std::size_t i = 0; i + 1 < attributes.size(); ++i) {
    // A mode text follows the DOS letters, if any: "A -rw-r--r--".
    if ((i == 0 || attributes[i - 1] == ' ') && attributes.size() - i >= 10) {
      const char type = attributes[i];
      const std::string rest = attributes.substr(i + 1, 9);
      if (rest.find_first_not_of("rwxsStT-") == std::string::npos && type != '-') return true;
    }
  }
  return false;
}

std::vector<Item> ParseListing(const std::string& listing) {
  std::vector<Item> items;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find(" = ");
    std::string key, value;
    if (eq != std::string::npos) {
      key = line.substr(0, eq);
      value = line.substr(eq + 3);
    } else if (!line.empty() && line.back() == '=') {
      key = line.substr(0, line.size() - 2);
    } else {
      continue;
    }
    if (key == "Path") {
      items.emplace_back();
      items.back().path = value;
      continue;
    }
    if (items.empty()) continue;
    Item& item = items.back();
    if (key == "Folder") item.folder = value == "+";
    else if (key == "Encrypted") item.encrypted = value == "+";
    else if (key == "Size") item.size = std::strtoull(value.c_str(), nullptr, 10);
    else if (key == "Attributes") {
      if (value.find('D') != std::string::npos && value.find(' ') == std::string::npos &&
          value.size() <= 8)
        item.folder = true;
      if (SpecialAttributes(value)) item.special = true;
    }
  }
  return items;
}

}  // namespace

bool ReadWith7Zip(const Request& request, Format) {
  MemberSink& sink = *request.sink;
  // 7-Zip shows no mode for members made on Unix: the headers say what each one is.
  const HeaderWalk walk = WalkArjHeaders(request.archivePath);
  if (walk.tooMany) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  const std::optional<std::string> tool = FindHostTool("7zz");
  if (!tool) {
    sink.Say("no ARJ reader on this system (7zz, package 7zip)");
    return false;
  }
  std::string listing;
  const ToolResult listed = CaptureHostTool(
      *tool, {"l", "-slt", "-ba", "-tarj", "-sccUTF-8", "-bsp0", "--", request.archivePath},
      listing, kMaxListing);
  if (!listed.success) {
    sink.Say("cannot read archive");
    return false;
  }
  const std::vector<Item> items = ParseListing(listing);
  if (items.size() > kMaxMembers) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  // The listing and the header chain go in one order; where they differ in length the
  // names decide (a name 7-Zip shows otherwise is no plain file then).
  const bool sameOrder = walk.entries.size() == items.size();
  const RegularPaths plainPaths(walk);
  auto plainByHeaders = [&](std::size_t i) {
    if (sameOrder) return walk.entries[i].regular;
    return plainPaths.Regular(items[i].path);
  };

  // Which stored paths name more than one item, or a folder's contents too: 7-Zip
  // hands all of them out for one name.
  std::map<std::string, std::vector<std::size_t>> byPath;
  std::map<std::string, bool> ambiguous;
  for (std::size_t i = 0; i < items.size(); ++i) {
    byPath[items[i].path].push_back(i);
    const std::string& path = items[i].path;
    for (std::size_t s = path.find('/'); s != std::string::npos; s = path.find('/', s + 1))
      ambiguous[path.substr(0, s)] = true;
  }

  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const bool regular = !item.folder && !item.special && plainByHeaders(i);
    const Request::Choice choice = request.Choose(item.path, regular, item.size);
    if (choice.empty()) continue;
    if (item.encrypted) {
      sink.Say(item.path + ": encrypted, not extracted");
      continue;
    }
    // 7-Zip hands out every item of this path, one after another: this one's bytes
    // are those after the earlier items'.
    const std::vector<std::size_t>& same = byPath[item.path];
    std::uint64_t before = 0, total = 0;
    bool plain = !ambiguous[item.path];
    for (std::size_t k : same) {
      if (k < i) before += items[k].size;
      total += items[k].size;
      if (items[k].folder || items[k].special || !plainByHeaders(k)) plain = false;
    }
    if (!plain) {
      sink.Say(item.path + ": ambiguous name, not extracted");
      continue;
    }
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    std::uint64_t seen = 0;
    bool ok = true;
    const ToolResult got = RunHostTool(
        *tool,
        {"e", "-so", "-tarj", "-spd", "-y", "-bso0", "-bsp0", "-sccUTF-8", "--", request.archivePath,
         item.path},
        [&](const char* bytes, std::size_t count) {
          // Only this item's window of the output is written.
          const std::uint64_t from = seen, to = seen + count;
          seen = to;
          if (seen > total) {
            ok = false;
            return false;
          }
          const std::uint64_t lo = std::max(from, before), hi = std::min(to, before + item.size);
          if (lo < hi && !sink.Write(bytes + (lo - from), static_cast<std::size_t>(hi - lo))) {
            ok = false;
            return false;
          }
          return true;
        });
    if (ok && got.success && seen == total) {
      sink.Commit();
    } else {
      if (ok && got.success) sink.Say(item.path + ": size differs from the listing, not extracted");
      else if (ok) sink.Say(item.path + ": damaged member data, not extracted");
      sink.Abort();
    }
  }
  return true;
}

}  // namespace standin
