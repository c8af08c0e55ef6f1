// Hints for a Linux user whose habits the DOS command line does not share (a path
// that begins with "/", a wildcard the shell expanded, long host names), noted for
// standard error at the end of the run (env/host_notes.h). They change nothing the
// run does: the screen, the lists and the exit code stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "env/dos_search.h"
#include "env/short_text.h"

// The command line's words as given: several file names, and a host path that was
// taken for a switch; and the host's own arguments, for one that holds blanks.
void NoteArgumentHints(const std::vector<ShortText>& arguments,
                       const std::vector<std::string>& hostArguments);

// A directory pass's search passed over `count` files of `dir` for their long names.
void NoteLongNamesSkipped(const ShortText& dir, std::uint32_t count);

// A pass with /LFN passed over files of `dir` whose names it could not list.
void NoteNamesPassedOver(const ShortText& dir, const dos::LongNamesSkipped& skipped);

// Nothing matched the run's file argument: pattern is what the search looked for.
void NoteNothingMatched(const ShortText& fileArg, const ShortText& pattern);

// A WorkDir or sibling (its DOS path, ending with "\\") that the run passed over: it
// is a link, another user's, or writable by others.
enum class WorkDirRefusal { kLink, kNotOwned, kOpenToOthers, kNotOurs };
void NoteWorkDirNotUsed(const ShortText& path, WorkDirRefusal why);

// The WorkDir (its DOS path) could not be made or used: the line names /TMP:.
void NoteWorkDirCannotBeMade(const ShortText& path);
