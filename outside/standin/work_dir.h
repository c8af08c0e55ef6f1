// The work directory named in a command tail, held against the one Quarvo handed down
// in the environment: QUARVO_WORKDIR (its host path) and QUARVO_WORKDIR_ID
// ("device:inode"). A tail's text names a directory again by lookup, and that lookup
// can land on another directory than Quarvo's (a case twin of one of its components).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace standin {

// The host path of the work directory the tail names: the handed-down path when the
// text names it (the same DOS path in any letter case), else the text looked up.
std::optional<std::string> WorkDirHostPath(std::string_view dosWorkDir);

// Whether the directory open on dirFd (or, for dirFd < 0, the one at hostPath) is the
// handed-down work directory. Nothing handed down: true. On false, why says so in a
// line fit for standard error.
bool IsHandedDownWorkDir(int dirFd, const std::string& hostPath, std::string_view dosWorkDir,
                         std::string& why);

}  // namespace standin
