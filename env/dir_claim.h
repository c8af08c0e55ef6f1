// Directories claimed by one run: a claimed directory is this process's alone until it
// lets it go or ends, and another process that claims the same name is told it is held.
// Only what the program asks; env/posix/ answers it with the host's locks.
#pragma once

#include <memory>

#include "dosnames/dos_error.h"
#include "env/held_directory.h"
#include "env/short_text.h"

namespace dos {

class DirectoryClaim {
 public:
  enum class Outcome {
    kNone,          // nothing was claimed (a default or released claim)
    kMade,          // the name was free: the directory was made for this claim
    kExisting,      // an existing directory that no live process held
    kHeld,          // another live process holds it
    kLink,          // the name is a symbolic link
    kNotOwned,      // an existing directory that another user owns
    kOpenToOthers,  // an existing directory that its group or others may write
    kNotDirectory,  // the name is taken by something that is not a directory
    kFailed,        // it could not be made or opened: error() says why
  };

  DirectoryClaim();
  ~DirectoryClaim();  // releases
  DirectoryClaim(DirectoryClaim&&) noexcept;
  DirectoryClaim& operator=(DirectoryClaim&&) noexcept;
  DirectoryClaim(const DirectoryClaim&) = delete;
  DirectoryClaim& operator=(const DirectoryClaim&) = delete;

  // Claims the directory named by path (a DOS path without a trailing backslash). A
  // missing one is made, with access for its owner only, and is held from the moment
  // its name exists, so no other claim ever sees it free. The claim lasts as long as
  // the process unless it is released; it dies with the process. An existing
  // directory is claimed only when it is the running user's own and nobody else may
  // write in it: anyone who can add names to it can put links among our files.
  static DirectoryClaim Take(const ShortText& path);

  Outcome outcome() const { return outcome_; }
  DosError error() const { return error_; }
  bool Holds() const { return outcome_ == Outcome::kMade || outcome_ == Outcome::kExisting; }

  // The claim's mark: a dot-file that a claim puts into a directory it makes before the
  // directory has its name (so a directory made by a claim always has it, a leftover
  // of a killed run too), and into an existing one while it uses it. A directory
  // without it was made by someone else; no search that lists DOS names shows it.
  bool Marked() const;
  DosError Mark() const;
  void Unmark() const;

  // Removes the held directory (empty but for the mark) while still holding it, then
  // lets it go, so no other claim can take the name in between.
  DosError RemoveAndRelease();
  void Release();

  // Holds the claimed directory itself in `directory`, as the claim found it: a name
  // that now stands for another directory changes nothing for the holder.
  DosError Hold(HeldDirectory& directory) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Outcome outcome_ = Outcome::kNone;
  DosError error_ = DosError::kNone;
};

// Waits at most timeout_ms for other processes to let claims go; a break (Ctrl-C) ends
// the wait at once. Sleeps in the kernel, never spins.
void WaitForReleasedClaims(int timeout_ms);

}  // namespace dos
