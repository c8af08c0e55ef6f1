// UC2's SuperMaster: the 49,152-byte dictionary that every UC2 archive codes against,
// shipped beside the programs as a data file of its own (share/quarvo/uc2/SUPER.DAT,
// under its own licence). It is read and checked by its SHA-256 once per process,
// before a call confines itself: the confined call reads only the archive and the
// WorkDir.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin::uc2 {

// Reads the dictionary, the first time only. The unpacker worker calls this at its
// start, a started `uc` before its confinement.
void LoadSuperMaster();

// The dictionary's bytes, or null with fault saying what is wrong and where.
const std::vector<std::uint8_t>* SuperMaster(std::string& fault);

// Where the dictionary is looked for, in order, beside the running program: the build
// tree's share/ (programs in bin/) and the installed one (programs in libexec/quarvo/).
std::vector<std::string> SuperMasterPlaces();

// The dictionary from a file of its own choice, checked as always (fuzzers, tests).
bool LoadSuperMasterFrom(const std::string& path, std::string& fault);

}  // namespace standin::uc2
