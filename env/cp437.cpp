// Code page 437 and Unicode: the glyph of every byte as the PC's screen shows it,
// an ASCII stand-in for terminals without UTF-8, and the way back for typed letters.
#include "env/cp437.h"

#include <array>
#include <cstddef>

#include "dosnames/code_page.h"

namespace cp437 {
namespace {

// Bytes below 0x20 are the IBM glyphs, 0x7F is the house; above 0x7F the Unicode
// mapping of code page 437, shared with the names of files. 0x00 shows as a blank, as
// the PC's character ROM draws it.
constexpr std::array<char16_t, 128> kLowHalf = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
};

constexpr std::array<char16_t, 256> MakeUnicodeTable() {
  std::array<char16_t, 256> table{};
  for (std::size_t i = 0; i < 128; ++i) {
    table[i] = kLowHalf[i];
    table[128 + i] = dosnames::kCp437High[i];
  }
  return table;
}

constexpr std::array<char16_t, 256> kUnicode = MakeUnicodeTable();

constexpr const char kAscii[] =
    " \?\?\?\?\?\?.\?\?\?\?\?\?\?\?><|!\?\?\?|^v><\?>^v"
    " !\"#$%&'()*+,-./0123456789:;<=>\?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~\?"
    "CueaaaaceeeiiiAAEaAooouuyOU\?\?\?\?\?"
    "aiounNao\?\?\?11\?<>###|++++++|+++++"
    "+--+-+++++--+-+----++++++++#####"
    "\?s\?\?\?\?\?\?\?\?\?\?\?\?\?\?=+><\?\?/=\?..vn2\? ";
static_assert(sizeof kAscii == 257);

struct Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> length{};
};

constexpr Utf8Table MakeUtf8Table() {
  Utf8Table t;
  for (int i = 0; i < 256; ++i) {
    const char32_t cp = kUnicode[i];
    auto& b = t.bytes[i];
    if (cp < 0x80) {
      b[0] = static_cast<char>(cp);
      t.length[i] = 1;
    } else if (cp < 0x800) {
      b[0] = static_cast<char>(0xC0 | (cp >> 6));
      b[1] = static_cast<char>(0x80 | (cp & 0x3F));
      t.length[i] = 2;
    } else {
      b[0] = static_cast<char>(0xE0 | (cp >> 12));
      b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      b[2] = static_cast<char>(0x80 | (cp & 0x3F));
      t.length[i] = 3;
    }
  }
  return t;
}

constexpr Utf8Table kUtf8 = MakeUtf8Table();

}  // namespace

char32_t ToUnicode(std::uint8_t ch) { return kUnicode[ch]; }

std::string_view ToUtf8(std::uint8_t ch) {
  return std::string_view(kUtf8.bytes[ch].data(), kUtf8.length[ch]);
}

char ToAscii(std::uint8_t ch) { return kAscii[ch]; }

std::string TextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += ToUtf8(b);
    }
  }
  return out;
}

int FromUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0x80; i < 256; ++i) {
    if (kUnicode[i] == cp) return i;
  }
  return -1;
}

}  // namespace cp437
