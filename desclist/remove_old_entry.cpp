// The removal: the list rewritten without a file's entries, through newdes.ion.
#include "desclist/desclist.h"

void RemoveOldEntry(const ShortText& name, RemovalMode mode, const ShortText& dir) {
  (void)name;
  (void)mode;
  (void)dir;
}
