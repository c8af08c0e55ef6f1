// The material names.
#include "recognise/material.h"

#include "recognise/module_formats.h"
#include "recognise/paths.h"

// Compares in lower case and without the extension's dot, so "SONG.XM" matches the "xm" row.
bool IsMaterialName(const ShortText& name) {
  const ShortText lower = LowerCase(name);
  return lower == kDizName || lower == kSdiName || FindModuleFormat(LowerCase(ExtPart(name))) != nullptr;
}
