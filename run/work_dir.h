// The WorkDir a directory pass uses: the one the run was given, or, while another live
// run holds it, the first free one of its nine siblings.
#pragma once

#include "env/short_text.h"

// Sibling n (1 to 9) of a WorkDir: the same text with the last character of its last
// name replaced by the digit n ("C:\X\$$$\" gives "C:\X\$$1\"). Empty when there is
// none: a root, or n the digit the name ends with already.
ShortText WorkDirSibling(const ShortText& workDir, int n);
inline constexpr int kWorkDirSiblings = 9;

// Takes the pass's WorkDir for the directory `dir` into passWorkDir
// (job/work_dir_files.h), waiting while all ten are held; one that is a link, another
// user's or writable by others is passed over (with a line for standard error), and so
// is an existing one that no run made (it has no claim's mark) and that holds
// material: that material is the user's, and would be erased. Stops the run (exit code
// 1) when the one to use cannot be made or none is usable. Sets runPaths.workDir to the
// one taken.
void TakeWorkDir(const ShortText& dir);

// Ends the pass's hold on its WorkDir and clears passWorkDir: one the run made goes
// (false when it could not), an existing one loses the mark it carried for the pass.
bool LetWorkDirGo();
