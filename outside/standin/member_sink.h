// Writing extracted members into the WorkDir: regular files only, under names the
// stand-in chose, each complete or not at all, within size limits.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace standin {

// Limits of one call. A description call (no wildcard among the requested names)
// takes small members; a module call takes music modules.
struct SizeLimits {
  std::uint64_t perMember = 0;
  std::uint64_t perCall = 0;
};
inline constexpr SizeLimits kDescriptionLimits{1u << 20, 4u << 20};    // 1 MiB, 4 MiB
inline constexpr SizeLimits kModuleLimits{64u << 20, 256u << 20};       // 64 MiB, 256 MiB

class MemberSink {
 public:
  MemberSink(std::string tool, SizeLimits limits) : tool_(std::move(tool)), limits_(limits) {}
  ~MemberSink();
  MemberSink(const MemberSink&) = delete;
  MemberSink& operator=(const MemberSink&) = delete;

  // Opens the target directory (a host path). False, with a message, when it is none.
  bool OpenDirectory(const std::string& hostDir);

  // True when a member of declaredSize may still be taken (checked before reading it).
  // A member that replaces one landed before counts only by what it adds.
  bool Admits(std::string_view shortName, std::uint64_t declaredSize);

  // True when a member landed under shortName from depth or nearer the archive's
  // root: the archive's own file wins over a sub-package's, the first among equals.
  bool Outranked(std::string_view shortName, std::size_t depth) const;

  // One member: Begin, any number of Write, then Commit or Abort. Nothing is visible
  // under shortName before Commit succeeds. depth is where it lies in the archive.
  bool Begin(std::string_view shortName, std::size_t depth = 0);
  bool Write(const void* bytes, std::size_t count);  // false past the limit or on error
  bool Commit();
  void Abort();

  int landed() const { return landed_; }
  int directory() const { return dirFd_; }  // the open target directory, -1 before
  const std::string& tool() const { return tool_; }
  const SizeLimits& limits() const { return limits_; }

  // "tool: text" on standard error, for the capture.
  void Say(std::string_view text) const;

 private:
  std::string tool_;
  SizeLimits limits_;
  int dirFd_ = -1;
  int fileFd_ = -1;
  bool anonymous_ = false;  // the open member has no name yet (O_TMPFILE)
  std::string tempName_;
  std::string shortName_;
  std::uint64_t written_ = 0;
  std::uint64_t callBytes_ = 0;  // the bytes the landed names hold now
  std::size_t depth_ = 0;
  struct Landed {
    std::uint64_t size = 0;
    std::size_t depth = 0;
  };
  std::map<std::string, Landed, std::less<>> landedNames_;
  int landed_ = 0;
};

}  // namespace standin
