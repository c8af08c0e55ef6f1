// Description sources: the unpacker runner, its output capture, and music modules.
#pragma once

#include "dosnames/dos_error.h"
#include "env/short_text.h"
#include "job/file_job.h"

// Runs the unpacker of kind for archivePath (TargetDir + lower-cased name) and sets
// fileJob.unpackerRan, dizExtracted and modulesExtracted.
void RunUnpacker(const ShortText& archivePath, FileKind kind);

// Appends the module line of dir + name to WorkDir + "file_id.diz" and echoes it. When
// the line cannot be written in full, the file_id.diz is erased, nothing is echoed, and
// the error is the result.
DosError DescribeModule(const ShortText& name, const ShortText& dir, const ShortText& ext);
// Describes and deletes every module file in the WorkDir; stops at the first module
// whose line cannot be written (file_id.diz then erased) with that error.
DosError DescribeArchiveModules();
