// Building the unpackers' command tails: the prefixes per kind, the order of NAME,
// members and WorkDir, and the DOS limit of 126 characters.
#include "sources/command_tails.h"

#include <string>

namespace tails {

ShortText UnpackerPrefix(FileKind kind, UnpackCall call) {
  switch (kind) {
    case kZip:
      return call == UnpackCall::kModules ? "/e:1024 /c pkunzip -d -o " : "/c pkunzip -d -o ";
    case kArj: return "/c arj e -y ";
    case kLzh: return "/c lha e -m -a ";
    case kZoo: return "/c zoo -e:o ";
    case kPak: return "/c pkunpak -r ";
    case kHpk: return "/c hpack x -oa -zs ";
    case kUc2: return "/c uc e ";
    default: return ShortText();
  }
}

UnpackerCommand BuildUnpackerCommand(FileKind kind, UnpackCall call, const ShortText& name,
                                     const ShortText& workDir) {
  UnpackerCommand command;
  const ShortText prefix = UnpackerPrefix(kind, call);
  if (prefix.empty()) return command;

  const std::string members =
      call == UnpackCall::kDescription ? "file_id.diz desc.sdi" : kModuleMasks;
  // Built as a plain string first, so that the WorkDir's place is known exactly.
  std::string tail = prefix.str() + name.str();
  std::size_t workDirEnd = 0;
  if (kind == kZip) {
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
