// Code page 437, the PC's character set, and Unicode: what each screen byte looks like.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cp437 {

// The no-break space, 0xFF: it shows as a blank, yet a list reader that splits a line
// at spaces does not split there.
inline constexpr std::uint8_t kHardSpace = 0xFF;

// The character a screen byte shows: IBM glyphs below 0x20 (0x00 as a blank), ASCII,
// U+2302 for 0x7F, and the Unicode mapping of code page 437 above 0x7F.
char32_t ToUnicode(std::uint8_t ch);
std::string_view ToUtf8(std::uint8_t ch);
// Text of code page 437 bytes (a list line, a message) as UTF-8: bytes below 0x80 as
// they are, control bytes too; bytes above 0x7F as their characters (0xFF, the hard
// space, as U+00A0).
std::string TextToUtf8(std::string_view bytes);
// A printable ASCII stand-in (accents dropped, box lines as - | +, others '?').
char ToAscii(std::uint8_t ch);
// The code page 437 byte (0x80 to 0xFF, or ASCII below 0x80) of a typed character;
// -1 when the code page does not hold it. Glyphs below 0x20 are not typed letters.
int FromUnicode(char32_t cp);

}  // namespace cp437
