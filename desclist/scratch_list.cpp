// The scratch list's one lifecycle: made new, written, synced, named, or discarded.
#include "desclist/scratch_list.h"

namespace desclist {
namespace {

constexpr std::string_view kScratchPrefix = ".descript.ion.new-";

}  // namespace

ScratchList::ScratchList(const dos::HeldDirectory& dir, LockedList& step,
                         std::optional<std::uint32_t> permissions)
    : dir_(dir), step_(step), name_(dos::HeldDirectory::RandomName(kScratchPrefix)) {
  step_.NoteScratch(name_);
  error_ = dir_.OpenFile(name_, dos::HeldDirectory::Access::kCreateNew, file_, permissions);
  pending_ = Ok(error_);
  if (!pending_) step_.ForgetScratch(name_);
}

ScratchList::~ScratchList() { Discard(); }

void ScratchList::Discard() {
  if (!pending_) return;
  pending_ = false;
  if (file_.IsOpen()) file_.Close();
  dir_.Erase(name_);
  step_.ForgetScratch(name_);
}

DosError ScratchList::Seal(std::optional<std::uint8_t> attributes) {
  if (!pending_) return Ok(error_) ? DosError::kInvalidHandle : error_;
  if (sealed_) return DosError::kNone;
  sealed_ = true;
  DosError e = file_.Sync();
  const DosError closed = file_.Close();
  if (Ok(e)) e = closed;
  if (Ok(e) && attributes) dir_.SetAttributes(name_, *attributes);
  if (!Ok(e)) Discard();
  return e;
}

DosError ScratchList::Keep(std::string_view as, Put how, std::optional<std::uint8_t> attributes) {
  DosError e = Seal(attributes);
  if (Ok(e)) {
    if (how == Put::kReplace) {
      e = dir_.Replace(name_, as);
    } else {
      e = dir_.Link(name_, as);
      if (!Ok(e) && e != DosError::kFileExists) e = dir_.Replace(name_, as);
      dir_.Erase(name_);
    }
  }
  if (!Ok(e)) {
    Discard();
    return e;
  }
  pending_ = false;
  // The new name must last too; only then is the scratch name forgotten, so that a power
  // cut that loses the rename leaves a scratch file the next holder still finds named.
  e = dir_.Sync();
  if (Ok(e)) step_.ForgetScratch(name_);
  return e;
}

}  // namespace desclist
