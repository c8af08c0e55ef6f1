// Description material: the files an unpacker call or the module describer puts into a
// WorkDir, and the only ones Quarvo ever takes a description from or erases there.
#pragma once

#include <string_view>

#include "env/short_text.h"

inline constexpr std::string_view kDizName = "file_id.diz";
inline constexpr std::string_view kSdiName = "desc.sdi";
// As the editor's path names them (its screen shows the path).
inline constexpr std::string_view kDizDosName = "FILE_ID.DIZ";
inline constexpr std::string_view kSdiDosName = "DESC.SDI";

// FILE_ID.DIZ, DESC.SDI, or a name with a module extension, in any case.
bool IsMaterialName(const ShortText& name);
