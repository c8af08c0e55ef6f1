// The code page 437 table against glibc's own conversion of the same bytes.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "env/cp437.h"

namespace {

// One byte of code page 437 converted by iconv into `to`; empty when it fails.
std::string Iconv(const char* to, unsigned char byte) {
  const iconv_t cd = iconv_open(to, "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok ? std::string(out, sizeof out - outLeft) : "";
}

// Printable ASCII and the upper half; 0x7F is left out: the screen shows the house
// (U+2302) there, where iconv gives the control character DEL.
TEST(CodePage437, AgreesWithIconv) {
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << byte);
    const std::string utf32 = Iconv("UTF-32LE", static_cast<unsigned char>(byte));
    ASSERT_EQ(utf32.size(), 4u);
    char32_t expected = 0;
    for (int i = 3; i >= 0; --i) expected = (expected << 8) | static_cast<unsigned char>(utf32[i]);
    EXPECT_EQ(cp437::ToUnicode(static_cast<std::uint8_t>(byte)), expected);
    EXPECT_EQ(cp437::ToUtf8(static_cast<std::uint8_t>(byte)),
              Iconv("UTF-8", static_cast<unsigned char>(byte)));
    EXPECT_EQ(cp437::FromUnicode(expected), byte);  // and back, for a typed letter
  }
}

}  // namespace
