// The old-description policy for one file: keep, replace, or ask.
#include "run/run.h"

void DecideOldEntry(const ShortText& name) { (void)name; }
