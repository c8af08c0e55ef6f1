// DOS time stamps: the packed date and time of a directory entry.
#pragma once

#include <cstdint>

namespace dos {

struct DateTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
DateTime UnpackTime(std::uint32_t packed);
std::uint32_t PackTime(const DateTime& dt);

}  // namespace dos
