// The command tails of the unpacker calls: pure text work, one tail per kind and call.
#pragma once

#include <cstddef>

#include "env/short_text.h"
#include "recognise/file_kind.h"

namespace tails {

// The longest tail DOS hands a child.
inline constexpr std::size_t kMaxTail = 126;

enum class UnpackCall { kDescription, kModules };

struct UnpackerCommand {
  ShortText tail;         // as the child receives it: cut at kMaxTail
  bool runnable = false;  // false for an unknown kind, or when the cut falls inside the WorkDir
};

// The command prefix of an archive kind ("/c pkunzip -d -o " ...); empty for any other kind.
ShortText UnpackerPrefix(FileKind kind, UnpackCall call);

// The whole tail for the archive NAME and the WorkDir (which ends with "\"). A tail
// whose cut at kMaxTail would shorten or drop the WorkDir is not runnable: a cut path
// can name another, existing directory.
UnpackerCommand BuildUnpackerCommand(FileKind kind, UnpackCall call, const ShortText& name,
                                     const ShortText& workDir);

}  // namespace tails
