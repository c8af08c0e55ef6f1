// A new file of our own beside the list, under a random scratch name that the locked
// step notes in the lock file (a killed run's scratch file is erased by the next
// holder): written whole, then made to last and given its name in one step. Nothing
// partial ever stands under the list's or the backup's name. Unless it is kept, its
// end discards it; the end never puts anything in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desclist/locked_list.h"
#include "dosnames/dos_error.h"
#include "env/dos_files.h"
#include "env/held_directory.h"

namespace desclist {

class ScratchList {
 public:
  // Makes the file in `dir` under `step`, with exactly `permissions` when given.
  ScratchList(const dos::HeldDirectory& dir, LockedList& step, std::optional<std::uint32_t> permissions);
  ~ScratchList();  // discards it, unless it was kept
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  DosError error() const { return error_; }  // of making it
  dos::File& file() { return file_; }

  enum class Put {
    kReplace,       // takes the name, replacing what stood under it, in one rename
    kLinkIfAbsent,  // a second name, never replacing a file another tool made meanwhile
                    // (a rename on a host without hard links)
  };
  // Syncs the file, closes it and sets its DOS attributes (when given): it is complete
  // on the disk before anything else changes. Keep does it when it has not been done.
  DosError Seal(std::optional<std::uint8_t> attributes);
  // Seals the file, gives it the name `as` and syncs the directory, so that the name
  // lasts; then forgets its scratch name. An error of any of these is reported (after
  // the rename too: the file is in place, but may not outlast a power cut).
  DosError Keep(std::string_view as, Put how, std::optional<std::uint8_t> attributes);

 private:
  void Discard();

  const dos::HeldDirectory& dir_;
  LockedList& step_;
  std::string name_;
  dos::File file_;
  DosError error_ = DosError::kNone;
  bool pending_ = false;  // the scratch name stands for a file of ours still to be put in place
  bool sealed_ = false;
};

}  // namespace desclist
