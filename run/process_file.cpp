// The per-file pipeline: from a file's name to an installed description or a message.
#include "run/run.h"

void ProcessFile(const ShortText& name) { (void)name; }
