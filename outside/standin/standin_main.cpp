// One unpacker stand-in; the build picks which by QUARVO_STANDIN_<NAME>.
#include "outside/standin/standin.h"

namespace {

using standin::Format;

#if defined(QUARVO_STANDIN_PKUNZIP)
constexpr standin::StandInSpec kSpec{"pkunzip", "", Format::kZip, &standin::ReadWithLibarchive, nullptr, "-d -o"};
#elif defined(QUARVO_STANDIN_LHA)
constexpr standin::StandInSpec kSpec{"lha", "e", Format::kLzh, &standin::ReadWithLibarchive, nullptr, "-m -a"};
#elif defined(QUARVO_STANDIN_ARJ)
constexpr standin::StandInSpec kSpec{"arj", "e", Format::kArj, &standin::ReadWith7Zip, nullptr, "-y"};
#elif defined(QUARVO_STANDIN_ZOO)
constexpr standin::StandInSpec kSpec{"zoo", "", Format::kZoo, &standin::ReadWithUnar, nullptr, "-e:o"};
#elif defined(QUARVO_STANDIN_PKUNPAK)
constexpr standin::StandInSpec kSpec{"pkunpak", "", Format::kPak, &standin::ReadWithUnar, nullptr, "-r"};
#elif defined(QUARVO_STANDIN_HPACK)
constexpr standin::StandInSpec kSpec{"hpack", "x", Format::kUnreadable, nullptr,
                                     "no HPACK reader on this system", "-oa -zs"};
#elif defined(QUARVO_STANDIN_UC)
constexpr standin::StandInSpec kSpec{"uc", "e", Format::kUnreadable, nullptr,
                                     "no UltraCompressor II reader on this system", ""};
#else
#error "no stand-in chosen"
#endif

}  // namespace

int main(int argc, char** argv) { return standin::RunStandIn(kSpec, argc, argv); }
