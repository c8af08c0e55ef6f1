// Terminal input bytes to BIOS key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env/keyboard.h"

namespace {

using Codes = std::vector<std::uint8_t>;

struct KeyCase {
  const char* name;
  // A std::string and not a char pointer, so that Ctrl-Space can be a single NUL byte; a C string
  // would end before it and leave nothing to decode.
  std::string bytes;
  // An extended key takes two entries, 0 and then its own code, so up is {0, 72}; input that is
  // dropped leaves the list empty.
  Codes codes;
};

// Decodes everything, as the keyboard does once no more bytes come.
Codes DecodeAll(std::string_view in) {
  Codes codes;
  while (!in.empty()) {
    // The first try allows for more bytes to come. A result of 0 means undecided and adds no code,
    // so the second try can take the same bytes without doubling a key.
    std::size_t used = bios::DecodeKey(in, false, codes);
    if (used == 0) used = bios::DecodeKey(in, true, codes);
    // The final try has to use at least one byte, or this loop would not end.
    in.remove_prefix(used);
  }
  return codes;
}

TEST(DecodeKey, SequencesGiveBiosCodes) {
  // In the xterm forms the number after the semicolon is 1 plus a mask of shift 1, alt 2 and ctrl
  // 4. So 5, 6 and 7 hold ctrl and give 115 or 116, while 2 and 3 do not and give the plain arrow.
  const KeyCase cases[] = {
      {"letter", "a", {'a'}},
      {"enter", "\r", {13}},
      {"ctrl-c is a key", "\x03", {3}},
      {"backspace as DEL", "\x7f", {8}},
      {"backspace as ctrl-h", "\x08", {8}},
      {"tab", "\t", {9}},
      {"up", "\x1b[A", {0, 72}},
      {"down", "\x1b[B", {0, 80}},
      {"right", "\x1b[C", {0, 77}},
      {"left", "\x1b[D", {0, 75}},
      {"up in application mode", "\x1bOA", {0, 72}},
      {"home CSI H", "\x1b[H", {0, 71}},
      {"end CSI F", "\x1b[F", {0, 79}},
      {"home SS3 H", "\x1bOH", {0, 71}},
      {"end SS3 F", "\x1bOF", {0, 79}},
      {"home 1~ (tmux, Linux console)", "\x1b[1~", {0, 71}},
      {"end 4~ (tmux, Linux console)", "\x1b[4~", {0, 79}},
      {"home 7~ (rxvt)", "\x1b[7~", {0, 71}},
      {"end 8~ (rxvt)", "\x1b[8~", {0, 79}},
      {"page up", "\x1b[5~", {0, 73}},
      {"page down", "\x1b[6~", {0, 81}},
      {"delete", "\x1b[3~", {0, 83}},
      {"insert", "\x1b[2~", {0, 82}},
      {"ctrl-left xterm", "\x1b[1;5D", {0, 115}},
      {"ctrl-right xterm", "\x1b[1;5C", {0, 116}},
      {"ctrl-left rxvt", "\x1bOd", {0, 115}},
      {"ctrl-right rxvt", "\x1bOc", {0, 116}},
      {"ctrl-shift-left (m=6 holds ctrl)", "\x1b[1;6D", {0, 115}},
      {"ctrl-alt-right (m=7 holds ctrl)", "\x1b[1;7C", {0, 116}},
      {"shift-left (m=2, no ctrl) is left", "\x1b[1;2D", {0, 75}},
      {"alt-right (m=3, no ctrl) is right", "\x1b[1;3C", {0, 77}},
      {"ctrl-delete", "\x1b[3;5~", {0, 147}},
      {"F1 SS3", "\x1bOP", {0, 59}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F12", "\x1b[24~", {0, 134}},
      {"shift-tab", "\x1b[Z", {0, 15}},
      {"ctrl-space", std::string(1, '\0'), {0, 3}},
      {"e acute in UTF-8", "\xc3\xa9", {0x82}},
      {"box line in UTF-8", "\xe2\x94\x80", {0xC4}},
      {"sharp s in UTF-8", "\xc3\x9f", {0xE1}},
      {"a letter code page 437 lacks is dropped", "\xc5\x82", {}},
      {"a stray continuation byte is dropped", "\x80", {}},
      {"unknown CSI swallowed whole", "\x1b[?1;2cx", {'x'}},
      {"focus report swallowed", "\x1b[Ix", {'x'}},
      {"unknown tilde number swallowed", "\x1b[99~x", {'x'}},
      {"linux console F1", "\x1b[[A", {0, 59}},
      {"two keys in one read", "\x1b[Aq", {0, 72, 'q'}},
      {"esc then a letter", "\x1bx", {27, 'x'}},
      {"esc esc then up", "\x1b\x1b[A", {27, 0, 72}},
  };
  // The swallowed sequences are followed by an x: it must survive, which shows that the decoder
  // stops exactly at the sequence's end.
  for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.bytes), c.codes) << c.name;
}

TEST(DecodeKey, LoneEscWaitsForMoreUnlessFinal) {
  Codes codes;
  EXPECT_EQ(bios::DecodeKey("\x1b", false, codes), 0u);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(bios::DecodeKey("\x1b", true, codes), 1u);
  EXPECT_EQ(codes, Codes{27});
}

TEST(DecodeKey, UnfinishedSequencesWaitThenFallBackToEsc) {
  // Each of these is the start of something longer: an escape sequence without its last byte, or a
  // UTF-8 character one byte short.
  for (std::string partial : {"\x1b[", "\x1b[1;5", "\x1bO", "\xc3", "\xe2\x94"}) {
    Codes codes;
    EXPECT_EQ(bios::DecodeKey(partial, false, codes), 0u) << partial;
    EXPECT_TRUE(codes.empty());
  }
  // After the wait an unfinished escape sequence was the Esc key and what followed.
  EXPECT_EQ(DecodeAll("\x1b["), (Codes{27, '['}));
  // An unfinished UTF-8 character is dropped.
  Codes codes;
  // Both bytes count as used although no code comes out; a 0 here would leave them at the front of
  // the input for good.
  EXPECT_EQ(bios::DecodeKey("\xe2\x94", true, codes), 2u);
  EXPECT_TRUE(codes.empty());
}

TEST(DecodeKey, ConsumesOneKeyAtATime) {
  Codes codes;
  // The sequence is 6 bytes long, so abc stays for later calls; being complete, it needs no final
  // flag.
  EXPECT_EQ(bios::DecodeKey("\x1b[1;5Dabc", false, codes), 6u);
  EXPECT_EQ(codes, (Codes{0, 115}));
}

}  // namespace
