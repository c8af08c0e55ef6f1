// What the file's line says when the list could not be changed.
#pragma once

#include <string>
#include <string_view>

#include "dosnames/dos_error.h"
#include "env/console.h"
#include "env/short_text.h"

namespace desclist {

// Turns a failed list change into the text on the file's line: the change picks the opening words
// and the reason follows.
enum class Change { kInstall, kRemoval };

// For example, "write" with an error whose code is 5 gives "could not write descript.ion (error
// 5)".
inline std::string WhyError(std::string_view doing, DosError error) {
  return "could not " + std::string(doing) + " descript.ion (error " + std::to_string(Code(error)) + ")";
}

inline void ReportFailure(Change change, std::string_view why) {
  const std::string_view what = change == Change::kInstall ? "Description not installed" : "Old description not removed";
  con::Write(ShortText(std::string(what) + ": " + std::string(why)));
}

inline void ReportWriteFailure(Change change, DosError error) { ReportFailure(change, WhyError("write", error)); }

}  // namespace desclist
