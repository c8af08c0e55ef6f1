// FileJob: the state of the file being processed; each field is set by its owner.
#pragma once

#include <cstdint>

#include "env/short_text.h"
#include "recognise/file_kind.h"

struct FileJob {
  ShortText fileName;           // lower-cased name as found, a long name as the host spells it (directory pass)
  bool longName = false;        // the name is a long one, listed with /LFN (directory pass)
  ShortText hostName;           // the name as the host spells it when that differs (a UTF-8 long name; per-file pipeline)
  bool listUtf8 = false;        // lookup: the list begins with a UTF-8 byte-order mark, its names are UTF-8
  FileKind kind = 0;            // per-file pipeline
  ShortText extension;          // per-file pipeline, at most 3 characters
  bool oldFound = false;        // per-file pipeline, from FindOldEntry
  bool useOld = false;          // per-file pipeline
  bool unpackerRan = false;     // unpacker runner
  bool dizExtracted = false;    // unpacker runner
  bool modulesExtracted = false;// unpacker runner
  bool dizPresent = false;      // installation
  bool sdiPresent = false;      // installation
  ShortText keptCodes;          // lookup
  ShortText uploader;           // lookup
  ShortText lineBreak;          // per-file pipeline
  std::int16_t lineWidth = 0;   // per-file pipeline
  bool installFailed = false;   // installation: the new entry is not in the list (why is on the line)
};

inline FileJob fileJob;
