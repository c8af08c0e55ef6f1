// The central directory of an UltraCompressor II archive, read here: the file header and
// its extension at the start, then the directory itself, compressed at the place the
// extension names and checked by its Fletcher sum. It lists directories, files and the
// archive's master blocks; the members' data lies elsewhere in the archive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outside/standin/archive_bytes.h"

namespace standin::uc2 {

// Where a stream lies and how it is coded.
struct Coded {
  std::uint32_t method = 0;
  std::uint32_t master = 0;          // 0 the SuperMaster, 1 none, 2 and up the archive's own
  std::uint32_t volume = 0;          // 1: this file (a multi-volume set has others)
  std::uint64_t offset = 0;
};

struct FileEntry {
  std::string path;        // its directories and its name, "/" between ("SUBDIR/FILE_ID.DIZ")
  bool regular = false;    // no directory or volume label by its DOS attributes
  std::uint32_t length = 0;
  std::uint16_t fletcher = 0;  // of its bytes as coded
  Coded data;
};

struct Master {
  std::uint32_t length = 0;  // at most 65,535 bytes
  Coded data;
};

struct Directory {
  bool readable = false;
  bool tooMany = false;  // more than kMaxMembers files (files then stays empty)
  std::string fault;     // why it is not readable, for standard error
  // The members in central-directory order. Entries of one name in one directory are
  // one member: it stands where the first stood, with the last one's data (the newest
  // revision, the one UC2 itself extracts).
  std::vector<FileEntry> files;
  std::map<std::uint32_t, Master> masters;
};

// The central directory of the archive in. Anything that does not fit (a header that
// fails its checks, a directory cut short, failing its sum, or naming parents that are
// not there) makes the whole archive unreadable. budget is what the call may decode.
Directory ReadDirectory(ArchiveBytes& in, std::uint64_t& budget);

}  // namespace standin::uc2
