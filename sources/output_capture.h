// The output capture: a bounded buffer that takes a child's console output.
#pragma once

#include <cstdint>

namespace capture {

struct OutputCapture {
  std::uint16_t capacity = 0;  // whole block, header words included
  std::uint16_t count = 0;
  std::uint8_t* data = nullptr;  // capacity - 4 bytes
};

void Reset();
void Allocate(std::uint32_t size);
void InstallHook();
void RemoveHook();
void Release();
void Handler(std::uint8_t ch);
const OutputCapture* Current();  // null when there is no block

}  // namespace capture
