// The editor's frame: entry and exit, loading and saving, the key loop.
#include "editor/editor.h"

void OpenEditor(const ShortText& path) { (void)path; }
