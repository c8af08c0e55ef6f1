// Decoding terminal input bytes into BIOS key codes (pure: no terminal is touched).
#include <cstdint>
#include <string_view>
#include <vector>

#include "env/cp437.h"
#include "env/keyboard.h"

namespace bios {
namespace {

// BIOS scan codes of keys beyond the ones the program acts on: they are given as a
// BIOS gives them, so the program can ignore them the way it ignores any other key.
constexpr std::uint8_t kScanInsert = 82, kScanShiftTab = 15;
constexpr std::uint8_t kScanCtrlHome = 119, kScanCtrlEnd = 117, kScanCtrlPgUp = 132,
                       kScanCtrlPgDn = 118, kScanCtrlUp = 141, kScanCtrlDown = 145,
                       kScanCtrlDel = 147, kScanCtrlInsert = 146;
constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68; F11 133, F12 134

void Extended(std::vector<std::uint8_t>& codes, std::uint8_t scan) {
  codes.push_back(0);
  codes.push_back(scan);
}

// A key named by a letter (the final byte of CSI or SS3 A B C D H F), Ctrl or not.
bool LetterKey(char letter, bool ctrl, std::vector<std::uint8_t>& codes) {
  switch (letter) {
    case 'A': Extended(codes, ctrl ? kScanCtrlUp : kScanUp); return true;
    case 'B': Extended(codes, ctrl ? kScanCtrlDown : kScanDown); return true;
    case 'C': Extended(codes, ctrl ? kScanCtrlRight : kScanRight); return true;
    case 'D': Extended(codes, ctrl ? kScanCtrlLeft : kScanLeft); return true;
    case 'H': Extended(codes, ctrl ? kScanCtrlHome : kScanHome); return true;
    case 'F': Extended(codes, ctrl ? kScanCtrlEnd : kScanEnd); return true;
    case 'P': case 'Q': case 'R': case 'S':
      Extended(codes, static_cast<std::uint8_t>(kScanF1 + (letter - 'P')));
      return true;
    default: return false;
  }
}

// A key named by a number (CSI n ~): the vt220 editing keys and function keys.
bool NumberKey(int n, bool ctrl, std::vector<std::uint8_t>& codes) {
  switch (n) {
    case 1: case 7: Extended(codes, ctrl ? kScanCtrlHome : kScanHome); return true;
    case 4: case 8: Extended(codes, ctrl ? kScanCtrlEnd : kScanEnd); return true;
    case 2: Extended(codes, ctrl ? kScanCtrlInsert : kScanInsert); return true;
    case 3: Extended(codes, ctrl ? kScanCtrlDel : kScanDel); return true;
    case 5: Extended(codes, ctrl ? kScanCtrlPgUp : kScanPgUp); return true;
    case 6: Extended(codes, ctrl ? kScanCtrlPgDn : kScanPgDn); return true;
    case 11: case 12: case 13: case 14: case 15:
      Extended(codes, static_cast<std::uint8_t>(kScanF1 + n - 11));
      return true;
    case 17: case 18: case 19: case 20: case 21:
      Extended(codes, static_cast<std::uint8_t>(kScanF1 + 5 + n - 17));
      return true;
    case 23: Extended(codes, 133); return true;
    case 24: Extended(codes, 134); return true;
    default: return false;
  }
}

// A modifier parameter m (xterm): Shift 1, Alt 2, Ctrl 4, added to 1.
bool ModifierIsCtrl(int m) { return m >= 1 && ((m - 1) & 4) != 0; }

// CSI: ESC [ parameters intermediates final. Returns the bytes used, 0 when incomplete.
std::size_t DecodeCsi(std::string_view in, std::vector<std::uint8_t>& codes) {
  std::size_t i = 2;
  // The Linux console's function keys: ESC [ [ A to ESC [ [ E.
  if (i < in.size() && in[i] == '[') {
    if (i + 1 >= in.size()) return 0;
    const char f = in[i + 1];
    if (f >= 'A' && f <= 'E') Extended(codes, static_cast<std::uint8_t>(kScanF1 + (f - 'A')));
    return i + 2;
  }
  std::vector<int> params;
  int current = -1;
  for (; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b >= '0' && b <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (b - '0');
      if (current > 9999) current = 9999;
    } else if (b == ';' || b == ':') {
      params.push_back(current);
      current = -1;
    } else if (b >= 0x3C && b <= 0x3F) {
      params.push_back(-2);  // a private marker: no key of ours has one
    } else if (b == '$') {
      break;  // rxvt's final byte for Shift with the editing keys
    } else if (b >= 0x20 && b <= 0x2F) {
      // intermediate bytes: kept in the sequence, no key of ours has one
    } else if (b >= 0x40 && b <= 0x7E) {
      break;
    } else {
      // Not a sequence byte: the sequence ends here, unknown.
      return i;
    }
  }
  if (i >= in.size()) return 0;
  params.push_back(current);
  const char final = in[i];
  const std::size_t used = i + 1;
  for (int p : params) {
    if (p == -2) return used;  // swallowed whole
  }
  const int first = params.empty() ? -1 : params[0];
  const int modifier = params.size() >= 2 ? params[1] : -1;
  if (final == '~' || final == '^' || final == '$' || final == '@') {
    // rxvt marks Ctrl with '^' (and Ctrl-Shift with '@') in place of '~'.
    const bool ctrl = ModifierIsCtrl(modifier) || final == '^' || final == '@';
    NumberKey(first, ctrl, codes);
    return used;
  }
  if (final == 'Z') {
    Extended(codes, kScanShiftTab);
    return used;
  }
  if (final == 'P' || final == 'Q' || final == 'R' || final == 'S') {
    if (params.size() >= 2) LetterKey(final, false, codes);  // CSI 1;m P: F1 with modifiers
    return used;
  }
  LetterKey(final, ModifierIsCtrl(modifier), codes);
  return used;
}

// SS3: ESC O (optional modifier digits) letter.
std::size_t DecodeSs3(std::string_view in, std::vector<std::uint8_t>& codes) {
  std::size_t i = 2;
  int modifier = -1;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    modifier = (modifier < 0 ? 0 : modifier) * 10 + (in[i] - '0');
    if (modifier > 99) modifier = 99;
    ++i;
  }
  if (i >= in.size()) return 0;
  const char letter = in[i];
  switch (letter) {
    case 'a': Extended(codes, kScanCtrlUp); break;      // rxvt Ctrl-arrows
    case 'b': Extended(codes, kScanCtrlDown); break;
    case 'c': Extended(codes, kScanCtrlRight); break;
    case 'd': Extended(codes, kScanCtrlLeft); break;
    case 'M': codes.push_back(13); break;               // keypad Enter
    default: LetterKey(letter, ModifierIsCtrl(modifier), codes); break;
  }
  return i + 1;
}

// One UTF-8 character: its code page 437 code when the code page holds it.
std::size_t DecodeUtf8(std::string_view in, bool final, std::vector<std::uint8_t>& codes) {
  const auto lead = static_cast<unsigned char>(in[0]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return 1;  // not a lead byte: dropped
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= in.size()) return final ? in.size() : 0;
    const auto b = static_cast<unsigned char>(in[k]);
    if ((b & 0xC0) != 0x80) return k;  // broken character: dropped up to here
    cp = (cp << 6) | (b & 0x3F);
  }
  const int code = cp >= 0x80 ? cp437::FromUnicode(cp) : -1;
  if (code > 0) codes.push_back(static_cast<std::uint8_t>(code));
  return length;
}

}  // namespace

std::size_t DecodeKey(std::string_view input, bool final, std::vector<std::uint8_t>& codes) {
  if (input.empty()) return 0;
  const auto b = static_cast<unsigned char>(input[0]);
  if (b == 0x1B) {
    if (input.size() == 1) {
      if (!final) return 0;
      codes.push_back(27);
      return 1;
    }
    std::size_t used = 0;
    if (input[1] == '[') {
      used = DecodeCsi(input, codes);
    } else if (input[1] == 'O') {
      used = DecodeSs3(input, codes);
    } else {
      codes.push_back(27);  // Esc, then whatever key followed it
      return 1;
    }
    if (used > 0) return used;
    if (!final) return 0;
    codes.push_back(27);  // a sequence that never finished: it was the Esc key after all
    return 1;
  }
  if (b == 0x7F || b == 0x08) {  // the Backspace key, as terminals send it
    codes.push_back(8);
    return 1;
  }
  if (b == 0) {  // Ctrl-@ (Ctrl-Space): the BIOS gives it as 0, 3
    Extended(codes, 3);
    return 1;
  }
  if (b < 0x80) {
    codes.push_back(b);
    return 1;
  }
  return DecodeUtf8(input, final, codes);
}

}  // namespace bios
