// Building the unpackers' command tails: the prefixes per kind, the order of NAME,
// members and WorkDir, and the DOS limit of 126 characters.
#include "sources/command_tails.h"

#include <string>

#include "recognise/archive_kinds.h"
#include "recognise/module_formats.h"

namespace tails {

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
      call == UnpackCall::kDescription ? "file_id.diz desc.sdi" : ModuleMemberMasks();
  // Built as a plain string first, so that the WorkDir's place is known exactly.
  std::string tail = prefix.str() + name.str();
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

  command.runnable = workDirEnd <= kMaxTail;
  command.tail = ShortText(std::string_view(tail).substr(0, kMaxTail));
  return command;
}

}  // namespace tails
