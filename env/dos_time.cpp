// Packed DOS date and time stamps: pure arithmetic, no host clock.
#include <algorithm>

#include "env/dos_time.h"

namespace dos {

// Packed form: date in the high word (year-1980 in bits 9-15, month 5-8, day 0-4),
// time in the low word (hour 11-15, minute 5-10, seconds/2 0-4).
DateTime UnpackTime(std::uint32_t packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  DateTime dt;
  dt.year = 1980 + static_cast<int>(date >> 9);
  dt.month = static_cast<int>((date >> 5) & 0x0F);
  dt.day = static_cast<int>(date & 0x1F);
  dt.hour = static_cast<int>(time >> 11);
  dt.minute = static_cast<int>((time >> 5) & 0x3F);
  dt.second = static_cast<int>(time & 0x1F) * 2;
  return dt;
}

// Each field is clamped to what its bits can hold, so one bad field never spills
// into its neighbour.
std::uint32_t PackTime(const DateTime& dt) {
  const auto field = [](int value, int low, int high) {
    return static_cast<std::uint32_t>(std::clamp(value, low, high));
  };
  const std::uint32_t date = (field(dt.year, 1980, 2107) - 1980) << 9 |
                             field(dt.month, 0, 15) << 5 | field(dt.day, 0, 31);
  const std::uint32_t time = field(dt.hour, 0, 31) << 11 | field(dt.minute, 0, 63) << 5 |
                             field(dt.second, 0, 63) / 2;
  return date << 16 | time;
}

}  // namespace dos
