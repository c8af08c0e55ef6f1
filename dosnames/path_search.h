// The search of a PATH variable for a program, with the probe of each candidate left
// to the caller. Pure.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dosnames {

// The first candidate "dir/spelling" that isProgram accepts: the directories of
// pathVariable (":"-separated) in order, each spelling in turn within a directory.
// Only absolute directories are searched: an empty or relative entry would reach into
// the current directory, where uploaded files lie.
std::optional<std::string> SearchPath(std::string_view pathVariable,
                                      const std::vector<std::string>& spellings,
                                      const std::function<bool(const std::string&)>& isProgram);

}  // namespace dosnames
