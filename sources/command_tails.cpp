// Building the unpackers' command tails: the prefixes per kind, the order of NAME,
// members and WorkDir, and the DOS limit of 126 characters.
#include "sources/command_tails.h"

#include <string>

#include "dosnames/short_name.h"
#include "recognise/archive_kinds.h"
#include "recognise/module_formats.h"
#include "recognise/paths.h"
#include "recognise/material.h"

namespace tails {

ShortText ArchiveTailName(const ShortText& archivePath) {
  const std::string_view path = archivePath.view();
  const std::size_t sep = path.find_last_of("\\:");
  const std::string_view bare = sep == std::string_view::npos ? path : path.substr(sep + 1);
  if (dosnames::IsShortName(bare)) return NamePart(archivePath) + "." + ExtPart(archivePath);
  return ShortText(bare);
}

ShortText UnpackerPrefix(FileKind kind, UnpackCall call) {
  const ArchiveKind* archive = FindArchiveKind(kind);
  if (archive == nullptr) return ShortText();
  return call == UnpackCall::kModules ? archive->modulesPrefix : archive->descriptionPrefix;
}

UnpackerCommand BuildUnpackerCommand(FileKind kind, UnpackCall call, const ShortText& name,
                                     const ShortText& workDir) {
  UnpackerCommand command;
  const ArchiveKind* archive = FindArchiveKind(kind);
  if (archive == nullptr) return command;
  const ShortText prefix = UnpackerPrefix(kind, call);

  const std::string members =
      call == UnpackCall::kDescription ? std::string(kDizName) + " " + std::string(kSdiName) : ModuleMemberMasks();
  // Built as a plain string first, so that the places of NAME and the WorkDir are
  // known exactly.
  const bool quoted = name.view().find(' ') != std::string_view::npos;
  std::string tail = prefix.str();
  tail += quoted ? "\"" + name.str() + "\"" : name.str();
  const std::size_t nameEnd = tail.size();
  std::size_t workDirEnd = 0;
  if (archive->membersBeforeWorkDir) {
    tail += " " + members + " ";
    tail += workDir.str();
    workDirEnd = tail.size();
  } else {
    tail += " ";
    tail += workDir.str();
    workDirEnd = tail.size();
    tail += " " + members;
  }

  // The child reads NAME up to the blank after it: a cut at or before that blank hands
  // over a shorter name, or loses its closing quote. The WorkDir follows NAME in both
  // orders, so its rule already implies NAME's; both are stated so that neither hangs
  // on the order.
  command.runnable = nameEnd < kMaxTail && workDirEnd <= kMaxTail;
  command.tail = ShortText(std::string_view(tail).substr(0, kMaxTail));
  return command;
}

}  // namespace tails
