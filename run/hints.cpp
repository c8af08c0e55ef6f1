// The texts of the hints, and the tests that decide when each one is due.
#include "run/hints.h"

#include <string>
#include <string_view>

#include "env/dos_attributes.h"
#include "env/host_notes.h"
#include "recognise/paths.h"
#include "run/startup.h"

namespace {

std::string WithBackslashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// "/srv/bbs/files/*.zip": a switch by its slash, a path by its directory part, which
// names a directory of the host. A switch text never holds a second "/" (a /TMP: path
// may, and it is meant as one).
bool LooksLikeHostPath(std::string_view word) {
  if (word.size() < 2 || word.front() != '/') return false;
  if (LowerCase(ShortText(word.substr(1, 4))) == "tmp:") return false;
  const std::size_t slash = word.find_last_of('/');
  if (slash == 0) return false;
  std::uint8_t attributes = 0;
  return Ok(dos::GetAttributes(ShortText(WithBackslashes(word.substr(0, slash))), attributes)) &&
         (attributes & dos::kAttrDirectory) != 0;
}

// "Amiga Demos 1994.zip", quoted for the shell, still reaches the run as three words:
// the DOS command line splits at every blank. A ? in place of each blank keeps the
// name one word and still matches it.
bool NoteSpacedArguments(const std::vector<std::string>& hostArguments) {
  bool noted = false;
  for (const std::string& argument : hostArguments) {
    if (argument.empty() || argument.front() == '/') continue;
    std::string joined = argument;
    bool blank = false;
    for (char& c : joined) {
      if (c == ' ' || c == '\t') {
        c = '?';
        blank = true;
      }
    }
    if (!blank || joined.find_first_not_of('?') == std::string::npos) continue;
    host::Note("quarvo: \"" + argument +
               "\" was split at its blanks into several words, as a DOS command line is; "
               "write ? for each blank: '" + joined + "'");
    noted = true;
  }
  return noted;
}

}  // namespace

void NoteArgumentHints(const std::vector<ShortText>& arguments,
                       const std::vector<std::string>& hostArguments) {
  // A spaced argument's words would be counted as file names below; its own line says
  // what happened.
  const bool spaced = NoteSpacedArguments(hostArguments);
  std::size_t fileNames = 0;
  std::size_t lastFileName = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i].view();
    if (word.empty() || word.front() == '/') continue;
    ++fileNames;
    lastFileName = i;
  }
  if (fileNames > 1 && !spaced) {
    // Only the first slots are read, so with a long expansion the name used is not
    // the last one given.
    const char* used = lastFileName < static_cast<std::size_t>(kArgumentSlots)
                           ? "only the last is used"
                           : "only the last of the first ten arguments is used";
    host::Note("quarvo: " + std::to_string(fileNames) + " file names were given and " + used +
               "; quote wildcards ('*.zip') so that the shell does not expand them");
  }
  for (const ShortText& argument : arguments) {
    const std::string_view word = argument.view();
    if (!LooksLikeHostPath(word)) continue;
    host::Note("quarvo: \"" + std::string(word) + "\" was taken for a switch; write C:" +
               WithBackslashes(word) + " or C:" + std::string(word));
  }
}

void NoteLongNamesSkipped(const ShortText& dir, std::uint32_t count) {
  if (count == 0) return;
  const ShortText canonical = CanonicalPath(dir);
  const std::string where(canonical.empty() ? dir.view() : canonical.view());
  if (count == 1) {
    host::Note("quarvo: 1 file in " + where +
               " was skipped: its name is not a DOS 8.3 name (rename it)");
  } else {
    host::Note("quarvo: " + std::to_string(count) + " files in " + where +
               " were skipped: their names are not DOS 8.3 names (rename them)");
  }
}

void NoteNamesPassedOver(const ShortText& dir, const dos::LongNamesSkipped& skipped) {
  if (skipped.total() == 0) return;
  const ShortText canonical = CanonicalPath(dir);
  const std::string where(canonical.empty() ? dir.view() : canonical.view());
  const struct {
    std::uint32_t count;
    const char* why;
  } reasons[] = {
      {skipped.unlistable,
       "a name with a byte that a list line cannot carry (a control byte, 0x7F, 0xFF or one of "
       "\" \\ / : * ? < > |)"},
      {skipped.noCodePage, "a name with characters that code page 437 lacks"},
      {skipped.folded, "a name that folds to the DOS name of a file listed before it"},
      {skipped.tooLong, "a name too long for a 255-character DOS path with its directory"},
  };
  for (const auto& reason : reasons) {
    if (reason.count == 0) continue;
    const bool one = reason.count == 1;
    host::Note("quarvo: " + (one ? std::string("1 file") : std::to_string(reason.count) + " files") +
               " in " + where + (one ? " was" : " were") + " skipped for " +
               reason.why + (one ? " (rename it)" : " (rename them)"));
  }
}

void NoteNothingMatched(const ShortText& fileArg, const ShortText& pattern) {
  // A Linux habit of asking for help: DOS takes these for file names.
  for (std::string_view help : {"-h", "--help", "--version"}) {
    if (LowerCase(fileArg) == help) {
      host::Note("quarvo: for the usage, run quarvo /?");
      return;
    }
  }
  const ShortText canonical = CanonicalPath(pattern);
  host::Note("quarvo: no file matches " +
             std::string(canonical.empty() ? UpperCase(pattern).view() : canonical.view()));
}

void NoteWorkDirNotUsed(const ShortText& path, WorkDirRefusal why) {
  const char* reason = why == WorkDirRefusal::kLink         ? "a link"
                       : why == WorkDirRefusal::kNotOwned   ? "owned by another user"
                       : why == WorkDirRefusal::kNotOurs    ? "holds files that are not Quarvo's"
                                                            : "writable by others";
  host::Note("quarvo: work directory " + path.str() + " not used: " + reason);
}
