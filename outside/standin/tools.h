// The seven unpacker stand-ins: each program is one of these (standin_main.cpp), and
// the unpacker worker runs whichever a call names in-process. Each is its own variable,
// so a program that names one links only that one's reader.
#pragma once

#include "outside/standin/standin.h"
#include "outside/standin/uc2_dictionary.h"

namespace standin {

inline constexpr StandInTool kPkunzip{"pkunzip", "", Format::kZip, &ReadWithLibarchive, nullptr, "-d -o"};
inline constexpr StandInTool kLha{"lha", "e", Format::kLzh, &ReadWithLibarchive, nullptr, "-m -a"};
inline constexpr StandInTool kArj{"arj", "e", Format::kArj, &ReadArj, nullptr, "-y"};
inline constexpr StandInTool kZoo{"zoo", "", Format::kZoo, &ReadWithUnar, nullptr, "-e:o"};
inline constexpr StandInTool kPkunpak{"pkunpak", "", Format::kPak, &ReadWithUnar, nullptr, "-r"};
inline constexpr StandInTool kHpack{"hpack", "x", Format::kHpack, &ReadHpack, nullptr, "-oa -zs"};
inline constexpr StandInTool kUc{"uc", "e", Format::kUc2, &ReadUc2, nullptr, "", &uc2::LoadSuperMaster};

}  // namespace standin
