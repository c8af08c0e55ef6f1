// UltraCompressor II, read here in full: the central directory chooses the members, and
// each is decoded against its master block, which may itself be coded against another
// (in the end against the SuperMaster). What a call decodes is bounded: the bytes in
// all, how deep masters refer to masters, and how many masters one call decodes.
#include "outside/standin/member_types.h"
#include "outside/standin/standin.h"
#include "outside/standin/uc2_decode.h"
#include "outside/standin/uc2_dictionary.h"
#include "outside/standin/uc2_directory.h"
#include "outside/standin/uc2_masters.h"

namespace standin {
namespace {

// The central directory and the masters fit within this much, besides what the call's
// size limits take twice over (members that fail their check count too).
constexpr std::uint64_t kDecodeAllowance = 128u << 20;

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

  uc2::Masters masters(in, directory.masters, *superMaster, budget);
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
      sink.Say(file.path + ": " + (d.outcome == uc2::DecodeOutcome::kDone ? "damaged member data" : uc2::Why(d.outcome)) +
               ", not extracted");
    }
  }
  return true;
}

}  // namespace standin
