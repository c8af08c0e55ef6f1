// Signature recognition: a file's FileKind from its first 1000 bytes or its extension.
#pragma once

#include "env/short_text.h"
#include "recognise/file_kind.h"

FileKind RecogniseFile(const ShortText& path);
FileKind KindFromExtension(const ShortText& ext);
bool IsArchiveKind(FileKind kind);
