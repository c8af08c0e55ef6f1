// Music modules: one description line per module, made from its song title.
#include "sources/sources.h"

void DescribeModule(const ShortText& name, const ShortText& dir, const ShortText& ext) {
  (void)name; (void)dir; (void)ext;
}
void DescribeArchiveModules() {}
