// The directory pass's rule for the one destructive step it takes: which WorkDir may be
// emptied at the end of a pass.
#pragma once

#include "env/short_text.h"

// True unless workDir names (after canonicalisation, trailing backslash ignored, or on
// the host under another name such as a link) the start directory, the directory being
// processed or a drive root; a path that cannot be canonicalised is refused as well.
bool MayEmptyWorkDir(const ShortText& workDir, const ShortText& startDir,
                     const ShortText& targetDir);
