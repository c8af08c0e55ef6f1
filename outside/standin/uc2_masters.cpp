// Decoding UC2's master blocks on demand.
#include "outside/standin/uc2_masters.h"

namespace standin::uc2 {

// Turns a master's index into the bytes a stream's history starts with, decoding them on first
// use. Get recurses to the master's own master before decoding, so a chain is resolved from its
// far end, where index 0 or 1 needs no decoding. Each new refusal goes through Failed, which
// stores the reason, so a repeated request is answered from decoded_ or failed_ without decoding
// again.
const char* Why(DecodeOutcome outcome) {
  switch (outcome) {
    case DecodeOutcome::kTruncated: return "the archive ends inside it";
    case DecodeOutcome::kUnknownMethod: return "a compression method not known here";
    case DecodeOutcome::kTurbo: return "turbo compression (method 80), not read here";
    case DecodeOutcome::kOverBudget: return "the call has decoded all it may";
    default: return "damaged data";
  }
}

const std::vector<std::uint8_t>* Masters::Get(std::uint32_t index, std::string& why, int depth) {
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
  // If 5 is coded against 6 and 6 against 5, the second request for 5 stops here.
  if (active_.count(index) != 0) return Failed(index, "masters that refer to one another", why);
  if (decoded_.size() >= kMaxMastersDecoded) return Failed(index, "more masters than a call decodes", why);
  const Master& master = it->second;
  if (master.data.volume != 1) return Failed(index, "its master is on another volume", why);

  active_.insert(index);
  const std::vector<std::uint8_t>* history = Get(master.data.master, why, depth + 1);
  // Erased before the null check, so a failed chain leaves no index marked active.
  active_.erase(index);
  if (history == nullptr) return Failed(index, why, why);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(master.length);
  Stream stream;
  stream.offset = master.data.offset;
  stream.method = master.data.method;
  stream.history = *history;
  stream.historyIsSuperMaster = master.data.master == 0;
  stream.length = master.length;
  const Decoded d = Decode(in_, stream, budget_, [&](const std::uint8_t* p, std::size_t n) {
    bytes.insert(bytes.end(), p, p + n);
    return true;
  });
  // Partly decoded bytes are dropped here; decoded_ receives complete masters only.
  if (d.outcome != DecodeOutcome::kDone) return Failed(index, std::string("its master: ") + Why(d.outcome), why);
  // Map nodes stay put, so pointers handed out earlier survive later insertions.
  return &decoded_.emplace(index, std::move(bytes)).first->second;
}

const std::vector<std::uint8_t>* Masters::Failed(std::uint32_t index, const std::string& reason, std::string& why) {
  why = reason;
  failed_[index] = reason;
  return nullptr;
}

}  // namespace standin::uc2
