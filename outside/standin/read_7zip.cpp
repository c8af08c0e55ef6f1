// arj: its headers are read here and choose the members; a stored member is copied
// from the archive, a compressed one comes from 7-Zip through standard output, so the
// tool itself writes no file anywhere. One 7-Zip run decompresses all the members a
// call may take, in the archive's order; each is checked by its CRC-32 here.
#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "outside/standin/arj_headers.h"
#include "outside/standin/host_tool.h"
#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"

namespace standin {
namespace {

// The names handed to one 7-Zip run: well below what the kernel takes for a command line.
constexpr std::size_t kMaxNameBytesPerRun = 128u << 10;

// 7-Zip hands out, for a name it is given, every member stored under that path and
// everything below it ("/" separates there, "\\" does not). A path is taken only where
// that is plain files alone: every member of it a regular, unencrypted file, and no
// member below it.
class PathsOf7Zip {
 public:
  explicit PathsOf7Zip(const std::vector<ArjMember>& members) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      const ArjMember& m = members[i];
      Path& path = paths_[m.path];
      path.plain = path.plain && m.regular && !m.encrypted;
      path.members.push_back(i);
      for (std::size_t s = m.path.find('/'); s != std::string::npos; s = m.path.find('/', s + 1))
        folders_.insert(m.path.substr(0, s));
    }
  }
  bool Plain(const std::string& path) const {
    const auto it = paths_.find(path);
    return it != paths_.end() && it->second.plain && folders_.count(path) == 0;
  }
  // The members stored under path, in the archive's order.
  const std::vector<std::size_t>& Members(const std::string& path) const { return paths_.at(path).members; }

 private:
  struct Path {
    bool plain = true;
    std::vector<std::size_t> members;
  };
  std::unordered_map<std::string, Path> paths_;
  std::unordered_set<std::string> folders_;
};

// The output of 7-Zip runs, member by member. A run is asked for the paths of the
// members from some point on and hands out, in the archive's order, the data of every
// member stored under those paths; a member that came out wrong ends the run, and the next
// member asked for starts another one.
class DecompressedMembers {
 public:
  DecompressedMembers(const Request& request, const std::vector<ArjMember>& members, const PathsOf7Zip& paths,
                      std::vector<bool> asked, std::string tool)
      : request_(request), members_(members), paths_(paths), asked_(std::move(asked)), tool_(std::move(tool)) {}

  // Member index's data into the sink; true when all of it came and its CRC-32
  // matches. A member that did not says so.
  bool Take(std::size_t index) {
    if (!running_ || index >= runEnd_) StartRun(index);
    // Members before this one in the run's output are not wanted (any more).
    bool whole = true;
    while (whole && next_ < outputs_.size() && outputs_[next_] < index)
      whole = Pass(members_[outputs_[next_++]].originalSize, nullptr);
    std::uint32_t crc = 0;
    bool written = true;  // a member refused while it inflates (its limit) is still read past
    whole = whole && next_ < outputs_.size() && outputs_[next_] == index;
    if (whole) {
      ++next_;
      whole = Pass(members_[index].originalSize, [&](const char* bytes, std::size_t count) {
        crc = Crc32(crc, bytes, count);
        written = written && request_.sink->Write(bytes, count);
        return true;
      });
    }
    if (whole && crc == members_[index].crc32) return written;
    // What comes after a member that came out wrong may be out of step: a new run
    // starts at the next member asked for.
    if (written) request_.sink->Say(members_[index].path + ": damaged member data, not extracted");
    tool_output_.Finish(true);
    running_ = false;
    return false;
  }

 private:
  void StartRun(std::size_t from) {
    tool_output_.Finish(true);
    // The paths of the members asked for from here on, as many as one command line holds.
    std::vector<std::string> args = {"e", "-so", "-tarj", "-spd", "-y", "-bso0", "-bsp0", "-sccUTF-8", "--",
                                     request_.archivePath};
    std::unordered_set<std::string> paths;
    std::size_t bytes = 0;
    runEnd_ = from;
    for (; runEnd_ < members_.size(); ++runEnd_) {
      if (!asked_[runEnd_]) continue;
      const std::string& path = members_[runEnd_].path;
      if (paths.count(path) != 0) continue;
      if (!paths.empty() && bytes + path.size() + 1 > kMaxNameBytesPerRun) break;
      bytes += path.size() + 1;
      paths.insert(path);
      args.push_back(path);
    }
    outputs_.clear();
    for (const std::string& path : paths) {
      const std::vector<std::size_t>& under = paths_.Members(path);
      outputs_.insert(outputs_.end(), under.begin(), under.end());
    }
    std::sort(outputs_.begin(), outputs_.end());
    next_ = 0;
    have_ = used_ = 0;
    running_ = tool_output_.Start(tool_, args);
  }

  // count bytes of the output to consume (null: dropped); false when the output ends
  // first or consume refuses.
  template <typename Consume>
  bool Pass(std::uint64_t count, const Consume& consume) {
    while (count > 0) {
      if (used_ == have_) {
        have_ = running_ ? tool_output_.Read(buffer_.data(), buffer_.size()) : 0;
        used_ = 0;
        if (have_ == 0) return false;
      }
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, have_ - used_));
      if constexpr (!std::is_same_v<Consume, std::nullptr_t>) {
        if (!consume(buffer_.data() + used_, n)) return false;
      }
      used_ += n;
      count -= n;
    }
    return true;
  }

  const Request& request_;
  const std::vector<ArjMember>& members_;
  const PathsOf7Zip& paths_;
  const std::vector<bool> asked_;  // the members a run asks for
  const std::string tool_;
  HostToolOutput tool_output_;
  bool running_ = false;
  std::size_t runEnd_ = 0;            // the run asked for the members before this one
  std::vector<std::size_t> outputs_;  // the members the run hands out, in order
  std::size_t next_ = 0;              // the next of them in the output
  std::vector<char> buffer_ = std::vector<char>(65536);
  std::size_t have_ = 0, used_ = 0;
};

// A stored member's bytes, straight from the archive.
bool CopyStored(ArchiveBytes& in, const ArjMember& member, MemberSink& sink) {
  bool whole = member.packedSize == member.originalSize;
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; whole && done < member.packedSize;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(ArchiveBytes::kWindow, member.packedSize - done));
    const unsigned char* bytes = in.At(member.dataOffset + done, n);
    if (bytes == nullptr) {
      whole = false;
      break;
    }
    crc = Crc32(crc, bytes, n);
    if (!sink.Write(bytes, n)) return false;
    done += n;
  }
  if (!whole || crc != member.crc32) {
    sink.Say(member.path + ": damaged member data, not extracted");
    return false;
  }
  return true;
}

}  // namespace

bool ReadWith7Zip(const Request& request, Format) {
  MemberSink& sink = *request.sink;
  ArchiveBytes in(request.archivePath);
  const ArjHeaders headers = ReadArjHeaders(in);
  if (headers.tooMany) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  if (!headers.readable) {
    sink.Say("cannot read archive: " + headers.fault);
    return false;
  }
  const std::vector<ArjMember>& members = headers.members;
  const PathsOf7Zip paths(members);

  // The compressed members this call may take: 7-Zip is started only for them.
  std::vector<bool> asked(members.size(), false);
  bool anyAsked = false;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ArjMember& m = members[i];
    asked[i] = m.method != 0 && m.regular && !m.encrypted && m.originalSize <= sink.limits().perMember &&
               request.Wants(m.path) && paths.Plain(m.path);
    anyAsked = anyAsked || asked[i];
  }
  const std::optional<std::string> tool = anyAsked ? FindHostTool("7zz") : std::nullopt;
  if (anyAsked && !tool) {
    sink.Say("no ARJ reader on this system (7zz, package 7zip)");
    return false;
  }
  DecompressedMembers decompressed(request, members, paths, std::move(asked), tool.value_or(""));

  for (std::size_t i = 0; i < members.size(); ++i) {
    const ArjMember& member = members[i];
    const Request::Choice choice = request.Choose(member.path, member.regular, member.originalSize);
    if (choice.empty()) continue;
    if (member.encrypted) {
      sink.Say(member.path + ": encrypted, not extracted");
      continue;
    }
    if (!paths.Plain(member.path)) {
      sink.Say(member.path + ": ambiguous name, not extracted");
      continue;
    }
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    const bool intact = member.method == 0 ? CopyStored(in, member, sink) : decompressed.Take(i);
    if (intact) sink.Commit();
    else sink.Abort();
  }
  return true;
}

}  // namespace standin
