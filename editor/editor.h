// DizEditor: the full-screen editor for one description file.
#pragma once

#include "env/short_text.h"

void OpenEditor(const ShortText& path);
