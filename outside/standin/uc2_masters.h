// The master blocks of one UC2 archive, decoded when a stream first needs one: a master
// is coded against another master or the SuperMaster, so one member may need a chain of
// them. How deep a chain goes and how many masters one call decodes are bounded, and a
// chain that comes back to itself is refused.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "outside/standin/archive_bytes.h"
#include "outside/standin/uc2_decode.h"
#include "outside/standin/uc2_directory.h"

namespace standin::uc2 {

// Masters refer to masters this deep at most; UC.EXE itself codes each against the
// SuperMaster.
inline constexpr int kMaxMasterDepth = 8;
// A call decodes at most this many masters (65,535 bytes each at most).
inline constexpr std::size_t kMaxMastersDecoded = 1024;

// Why a stream did not decode, for standard error.
const char* Why(DecodeOutcome outcome);

class Masters {
 public:
  // listed and superMaster must outlive this; what is decoded is taken from budget.
  Masters(ArchiveBytes& in, const std::map<std::uint32_t, Master>& listed,
          const std::vector<std::uint8_t>& superMaster, std::uint64_t& budget)
      : in_(in), listed_(listed), superMaster_(superMaster), budget_(budget) {}

  // The history a stream coded against master index starts with, or null with why.
  const std::vector<std::uint8_t>* Get(std::uint32_t index, std::string& why) { return Get(index, why, 0); }

 private:
  const std::vector<std::uint8_t>* Get(std::uint32_t index, std::string& why, int depth);
  const std::vector<std::uint8_t>* Failed(std::uint32_t index, const std::string& reason, std::string& why);

  ArchiveBytes& in_;
  const std::map<std::uint32_t, Master>& listed_;
  const std::vector<std::uint8_t>& superMaster_;
  std::uint64_t& budget_;
  const std::vector<std::uint8_t> none_ = std::vector<std::uint8_t>(kNoMasterSize, 0);
  std::map<std::uint32_t, std::vector<std::uint8_t>> decoded_;
  std::map<std::uint32_t, std::string> failed_;
  std::set<std::uint32_t> active_;  // the chain being decoded now
};

}  // namespace standin::uc2
