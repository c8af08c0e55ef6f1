// The keyboard as the BIOS gives it: key codes 1 to 255, or 0 and then a scan code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bios {

// Scan codes of the extended keys the program knows.
inline constexpr std::uint8_t kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                              kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81,
                              kScanDel = 83, kScanCtrlLeft = 115, kScanCtrlRight = 116;

// True when a key code is waiting (does not wait).
bool KeyAvailable();
// Waits for and returns one key code; an extended key gives 0 first, its scan code next.
// Read in raw mode with the terminal's signals off: Ctrl-C is the key 3, and the
// byte of Ctrl-\ (Ctrl-Break) is the break. At the end of the input it gives 3.
std::uint8_t ReadKeyCode();
// Waits until a key is available or the timer tick changes; poll(), never spinning.
void WaitTickOrKey();

// Pure decoding of terminal input into BIOS key codes: consumes the bytes of one key
// from the front of `input` and appends its codes (1 code, or 0 and a scan code) to
// `codes`. Returns the number of bytes consumed; 0 when `input` holds only the start
// of a sequence (more bytes are needed). `final` says no more bytes will follow soon,
// so a lone ESC is the key 27. UTF-8 letters that code page 437 holds give their code.
std::size_t DecodeKey(std::string_view input, bool final, std::vector<std::uint8_t>& codes);

// Test seam: key codes to be read instead of the terminal (BIOS codes, extended keys
// as 0 and the scan code). When the script runs out, reading a key gives 3 (Ctrl-C).
void UseScriptedKeys(std::vector<std::uint8_t> codes);
void UseTerminalKeys();

}  // namespace bios
