// UltraCompressor II, read here in full: the central directory chooses the members, and
// each is decoded against its master block, which may itself be coded against another
// (in the end against the SuperMaster). What a call decodes is bounded: the bytes in
// all, how deep masters refer to masters, and how many masters one call decodes.
#include <set>

#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"
#include "outside/standin/uc2_decode.h"
#include "outside/standin/uc2_dictionary.h"
#include "outside/standin/uc2_directory.h"

namespace standin {
namespace {

// Masters refer to masters this deep at most; UC.EXE itself codes each against the
// SuperMaster.
constexpr int kMaxMasterDepth = 8;
// A call decodes at most this many masters (65,535 bytes each at most).
constexpr std::size_t kMaxMastersDecoded = 1024;
// The central directory and the masters fit within this much, besides what the call's
// size limits take twice over (members that fail their check count too).
constexpr std::uint64_t kDecodeAllowance = 128u << 20;

const char* Why(uc2::DecodeOutcome outcome) {
  switch (outcome) {
    case uc2::DecodeOutcome::kTruncated: return "the archive ends inside it";
    case uc2::DecodeOutcome::kUnknownMethod: return "a compression method not known here";
    case uc2::DecodeOutcome::kTurbo: return "turbo compression (method 80), not read here";
    case uc2::DecodeOutcome::kOverBudget: return "the call has decoded all it may";
    default: return "damaged data";
  }
}

// The masters of one archive, decoded when a member first needs them.
class Masters {
 public:
  Masters(ArchiveBytes& in, const std::map<std::uint32_t, uc2::Master>& listed,
          const std::vector<std::uint8_t>& superMaster, std::uint64_t& budget)
      : in_(in), listed_(listed), superMaster_(superMaster), budget_(budget) {}

  // The history a stream coded against master index starts with, or null with why.
  const std::vector<std::uint8_t>* Get(std::uint32_t index, std::string& why, int depth = 0) {
    if (index == 0) return &superMaster_;
    if (index == 1) return &none_;
    if (const auto done = decoded_.find(index); done != decoded_.end()) return &done->second;
    if (const auto bad = failed_.find(index); bad != failed_.end()) {
      why = bad->second;
      return nullptr;
    }
    const auto it = listed_.find(index);
    if (it == listed_.end()) return Failed(index, "its master is not in the archive", why);
    if (depth >= kMaxMasterDepth) return Failed(index, "masters refer to masters too deeply", why);
    if (active_.count(index) != 0) return Failed(index, "masters that refer to one another", why);
    if (decoded_.size() >= kMaxMastersDecoded) return Failed(index, "more masters than a call decodes", why);
    const uc2::Master& master = it->second;
    if (master.data.volume != 1) return Failed(index, "its master is on another volume", why);

    active_.insert(index);
    const std::vector<std::uint8_t>* history = Get(master.data.master, why, depth + 1);
    active_.erase(index);
    if (history == nullptr) return Failed(index, why, why);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(master.length);
    uc2::Stream stream;
    stream.offset = master.data.offset;
    stream.method = master.data.method;
    stream.history = *history;
    stream.historyIsSuperMaster = master.data.master == 0;
    stream.length = master.length;
    const uc2::Decoded d = uc2::Decode(in_, stream, budget_, [&](const std::uint8_t* p, std::size_t n) {
      bytes.insert(bytes.end(), p, p + n);
      return true;
    });
    if (d.outcome != uc2::DecodeOutcome::kDone) return Failed(index, std::string("its master: ") + Why(d.outcome), why);
    return &decoded_.emplace(index, std::move(bytes)).first->second;
  }

 private:
  const std::vector<std::uint8_t>* Failed(std::uint32_t index, const std::string& reason, std::string& why) {
    why = reason;
    failed_[index] = reason;
    return nullptr;
  }

  ArchiveBytes& in_;
  const std::map<std::uint32_t, uc2::Master>& listed_;
  const std::vector<std::uint8_t>& superMaster_;
  std::uint64_t& budget_;
  const std::vector<std::uint8_t> none_ = std::vector<std::uint8_t>(uc2::kNoMasterSize, 0);
  std::map<std::uint32_t, std::vector<std::uint8_t>> decoded_;
  std::map<std::uint32_t, std::string> failed_;
  std::set<std::uint32_t> active_;
};

}  // namespace

bool ReadUc2(const Request& request, Format) {
  MemberSink& sink = *request.sink;
  std::string fault;
  const std::vector<std::uint8_t>* superMaster = uc2::SuperMaster(fault);
  if (superMaster == nullptr) {
    sink.Say(fault);
    return false;
  }
  ArchiveBytes in(request.archivePath);
  std::uint64_t budget = kDecodeAllowance + 2 * sink.limits().perCall;
  const uc2::Directory directory = uc2::ReadDirectory(in, budget);
  if (directory.tooMany) {
    sink.Say("more than " + std::to_string(kMaxMembers) + " members, nothing taken");
    return true;
  }
  if (!directory.readable) {
    sink.Say("cannot read archive: " + directory.fault);
    return false;
  }

  Masters masters(in, directory.masters, *superMaster, budget);
  for (const uc2::FileEntry& file : directory.files) {
    const Request::Choice choice = request.Choose(file.path, file.regular, file.length);
    if (choice.empty()) continue;
    if (file.data.volume != 1) {
      sink.Say(file.path + ": on another volume of a multi-volume set, not extracted");
      continue;
    }
    std::string why;
    const std::vector<std::uint8_t>* history = masters.Get(file.data.master, why);
    if (history == nullptr) {
      sink.Say(file.path + ": " + why + ", not extracted");
      continue;
    }
    if (!sink.Begin(choice.shortName, choice.depth)) continue;
    uc2::Stream stream;
    stream.offset = file.data.offset;
    stream.method = file.data.method;
    stream.history = *history;
    stream.historyIsSuperMaster = file.data.master == 0;
    stream.length = file.length;
    const uc2::Decoded d = uc2::Decode(in, stream, budget, [&](const std::uint8_t* p, std::size_t n) {
      return sink.Write(p, n);
    });
    if (d.outcome == uc2::DecodeOutcome::kDone && d.fletcher == file.fletcher) {
      sink.Commit();
      continue;
    }
    sink.Abort();
    // A member refused while it inflates has said so already.
    if (d.outcome != uc2::DecodeOutcome::kRefused) {
      sink.Say(file.path + ": " + (d.outcome == uc2::DecodeOutcome::kDone ? "damaged member data" : Why(d.outcome)) +
               ", not extracted");
    }
  }
  return true;
}

}  // namespace standin
