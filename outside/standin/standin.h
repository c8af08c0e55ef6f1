// The common flow of the seven unpacker stand-ins: take the tail apart, map the
// archive and the WorkDir, let the format's reader choose and write the members, and
// end with 0 only when at least one requested member landed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "outside/standin/member_sink.h"

namespace standin {

enum class Format { kZip, kLzh, kArj, kZoo, kPak, kHpack, kUc2, kUnreadable };

struct Request;
// A format's reader: false when the archive could not be read at all (members that
// landed before a later fault stay: each is complete).
using Reader = bool (*)(const Request& request, Format format);

struct StandInTool {
  const char* name;         // "pkunzip"
  const char* command;      // its command word ("e", "x"), or "" for options only
  Format format;
  Reader reader;            // null for kUnreadable
  const char* unreadable;   // for kUnreadable: why nothing reads the format here
  const char* options = nullptr;  // its own option words ("-d -o"): other words are names
  // What the reader needs from outside the archive and the WorkDir, read before the
  // call confines itself (null: nothing).
  void (*prepare)() = nullptr;
};

// Exit codes.
inline constexpr int kExitLanded = 0;
inline constexpr int kExitNothingLanded = 1;  // no requested member could be extracted
inline constexpr int kExitBadArchive = 2;     // the archive cannot be read at all
inline constexpr int kExitUsage = 3;          // the command line has no usable shape
inline constexpr int kExitNoReader = 4;       // nothing on this host reads the format

// What a reader is asked for.
struct Request {
  std::string archivePath;           // host path of the archive
  std::vector<std::string> members;  // names or masks, matched on base names
  MemberSink* sink = nullptr;

  // The 8.3 name a member lands under, and its depth, when its stored path is
  // requested and it may be taken; an empty name otherwise (with a message where it
  // was requested but refused). Only a plain file is taken, and not when a member
  // nearer the archive's root, or as near and earlier, landed under that name.
  struct Choice {
    std::string shortName;
    std::size_t depth = 0;
    bool empty() const { return shortName.empty(); }
  };
  Choice Choose(const std::string& storedPath, bool regularFile, std::uint64_t declaredSize) const;

  // Whether the base name of storedPath matches a requested name or mask.
  bool Wants(const std::string& storedPath) const;
};

bool ReadWithLibarchive(const Request& request, Format format);  // zip, lzh
bool ReadArj(const Request& request, Format format);               // arj, in-process
bool ReadWithUnar(const Request& request, Format format);        // zoo, pak
bool ReadUc2(const Request& request, Format format);             // uc2, read here in full
bool ReadHpack(const Request& request, Format format);           // hpack, read here

int RunStandIn(const StandInTool& tool, int argc, char** argv);

}  // namespace standin
