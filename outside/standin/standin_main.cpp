// One unpacker stand-in; the build picks which by QUARVO_STANDIN_<NAME>.
#include "outside/standin/standin.h"

namespace {

using standin::Format;

#if defined(QUARVO_STANDIN_PKUNZIP)
constexpr standin::StandInTool kTool{"pkunzip", "", Format::kZip, &standin::ReadWithLibarchive, nullptr, "-d -o"};
#elif defined(QUARVO_STANDIN_LHA)
constexpr standin::StandInTool kTool{"lha", "e", Format::kLzh, &standin::ReadWithLibarchive, nullptr, "-m -a"};
#elif defined(QUARVO_STANDIN_ARJ)
constexpr standin::StandInTool kTool{"arj", "e", Format::kArj, &standin::ReadWith7Zip, nullptr, "-y"};
#elif defined(QUARVO_STANDIN_ZOO)
constexpr standin::StandInTool kTool{"zoo", "", Format::kZoo, &standin::ReadWithUnar, nullptr, "-e:o"};
#elif defined(QUARVO_STANDIN_PKUNPAK)
constexpr standin::StandInTool kTool{"pkunpak", "", Format::kPak, &standin::ReadWithUnar, nullptr, "-r"};
#elif defined(QUARVO_STANDIN_HPACK)
constexpr standin::StandInTool kTool{"hpack", "x", Format::kUnreadable, nullptr,
                                     "no HPACK reader on this system", "-oa -zs"};
#elif defined(QUARVO_STANDIN_UC)
constexpr standin::StandInTool kTool{"uc", "e", Format::kUnreadable, nullptr,
                                     "no UltraCompressor II reader on this system", ""};
#else
#error "no stand-in chosen"
#endif

}  // namespace

int main(int argc, char** argv) { return standin::RunStandIn(kTool, argc, argv); }
