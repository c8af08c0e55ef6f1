// The preview: one file shown as a BBBS file list shows it.
#include "desclist/desclist.h"

void ShowSimListing(const ShortText& name, const ShortText& dir) {
  (void)name;
  (void)dir;
}
