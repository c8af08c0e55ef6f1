// The texts of the hints, and the tests that decide when each one is due.
#include "run/hints.h"

#include <string>
#include <string_view>

#include "dosnames/short_name.h"
#include "env/dos_attributes.h"
#include "env/host_notes.h"
#include "recognise/paths.h"
#include "run/startup.h"

namespace {

// The command line as the user gave it, for the hints that name a command to run.
std::vector<std::string>& HostArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

// A word as a shell takes it back: quoted when it holds anything but plain letters.
std::string ShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789_-.,:/=+@%") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// The run's own command with /LFN added.
std::string CommandWithLongNames() {
  std::string command = "quarvo";
  for (const std::string& argument : HostArguments()) command += " " + ShellWord(argument);
  return command + " /LFN";
}

bool LongNamesGiven() {
  for (const std::string& argument : HostArguments()) {
    if (LowerCase(ShortText(argument)) == "/lfn") return true;
  }
  return false;
}

// A word the DOS command line makes nothing of: empty, or blanks only.
bool Blank(const std::string& word) { return word.find_first_not_of(" \t") == std::string::npos; }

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
  HostArguments() = hostArguments;
  NoteSpacedArguments(hostArguments);
  // File names as the shell gave them: a spaced one is one name however many words the
  // DOS command line makes of it (its own line above says so).
  std::size_t fileNames = 0;
  for (const std::string& argument : hostArguments) {
    if (!Blank(argument) && argument.front() != '/') ++fileNames;
  }
  std::size_t lastFileName = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i].view();
    if (word.empty() || word.front() == '/') continue;
    lastFileName = i;
  }
  if (fileNames > 1) {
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
  // /LFN lists them; the line names the command that does.
  const std::string lfn = "; or list long names: " + CommandWithLongNames() + ")";
  if (count == 1) {
    host::Note("quarvo: 1 file in " + where +
               " was skipped: its name is not a DOS 8.3 name (rename it" + lfn);
  } else {
    host::Note("quarvo: " + std::to_string(count) + " files in " + where +
               " were skipped: their names are not DOS 8.3 names (rename them" + lfn);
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

namespace {

// The file argument as the user typed it: the last host argument that reads as it.
std::string TypedFileArgument(const ShortText& fileArg) {
  const std::vector<std::string>& arguments = HostArguments();
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
    if (ReplaceChar(LowerCase(ShortText(*it)), '/', '\\', false) == fileArg) return *it;
  }
  return fileArg.str();
}

}  // namespace

void NoteNothingMatched(const ShortText& fileArg, const ShortText& pattern) {
  // A Linux habit of asking for help: DOS takes these for file names.
  for (std::string_view help : {"-h", "--help", "--version"}) {
    if (LowerCase(fileArg) == help) {
      host::Note("quarvo: for the usage, run quarvo /?");
      return;
    }
  }
  // A long name without /LFN was cut to 8 + 3, a name the user never typed: the line
  // names it as it was typed, and the switch that finds it.
  const std::string typed = TypedFileArgument(fileArg);
  const std::size_t slash = typed.find_last_of("/\\:");
  const std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
  if (!LongNamesGiven() && !name.empty() && !dosnames::IsShortName(name) &&
      name.find_first_of("*?") == std::string::npos) {
    host::Note("quarvo: no file matches " + name + ": it is no DOS 8.3 name, so DOS looked for " +
               UpperCase(FileMaskFor(ShortText(name))).str() +
               "; long names are found with /LFN: " + CommandWithLongNames());
    return;
  }
  const ShortText canonical = CanonicalPath(pattern);
  host::Note("quarvo: no file matches " +
             std::string(canonical.empty() ? UpperCase(pattern).view() : canonical.view()));
}

void NoteWorkDirCannotBeMade(const ShortText& path) {
  host::Note("quarvo: the work directory " + path.str() +
             " could not be made or used; name one that this user may make with /TMP:, "
             "such as /TMP:C:\\TMP\\QV (a directory of its own: /tmp itself is open to others)");
}

void NoteWorkDirNotUsed(const ShortText& path, WorkDirRefusal why) {
  const char* reason = why == WorkDirRefusal::kLink         ? "a link"
                       : why == WorkDirRefusal::kNotOwned   ? "owned by another user"
                       : why == WorkDirRefusal::kNotOurs    ? "holds files that are not Quarvo's"
                                                            : "writable by others";
  host::Note("quarvo: work directory " + path.str() + " not used: " + reason);
}
