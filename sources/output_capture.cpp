// The output capture: one bounded block that takes every console character a child
// program writes while the hook is in place. Nothing reads the stored text afterwards.
#include "sources/output_capture.h"

#include <cstdlib>
#include <cstring>

#include "env/exec.h"

namespace capture {
namespace {

constexpr std::uint32_t kMaxBlock = 64000;
constexpr std::uint16_t kHeaderBytes = 4;  // the capacity and count words

OutputCapture block;
OutputCapture* current = nullptr;  // the current block, or none
bool vectorSaved = false;
dos::ConsoleOutputHandler savedVector = nullptr;

}  // namespace

void Reset() { current = nullptr; }

void Allocate(std::uint32_t size) {
  if (size > kMaxBlock) size = kMaxBlock;
  // One block at a time: a block that Reset forgot without releasing goes now.
  std::free(block.data);
  block = OutputCapture{};
  current = nullptr;
  // A block too small to hold its own header keeps no data at all.
  const std::uint32_t dataBytes = size > kHeaderBytes ? size - kHeaderBytes : 0;
  auto* data = static_cast<std::uint8_t*>(std::calloc(dataBytes ? dataBytes : 1, 1));
  if (data == nullptr) {
    current = nullptr;
    return;
  }
  block.capacity = static_cast<std::uint16_t>(size);
  block.count = 0;
  block.data = data;
  current = &block;
}

void InstallHook() {
  if (!vectorSaved) {
    savedVector = dos::GetConsoleOutputVector();
    vectorSaved = true;
  }
  dos::SetConsoleOutputVector(&Handler);
}

void RemoveHook() {
  if (!vectorSaved) return;
  dos::SetConsoleOutputVector(savedVector);
  savedVector = nullptr;
  vectorSaved = false;
}

void Release() {
  if (current == nullptr) return;
  std::free(current->data);
  current->data = nullptr;
  current->capacity = 0;
  current->count = 0;
  Reset();
}

// Per character: a bounds test, an increment and a store; once the data area is
// full each further character replaces the last stored one.
void Handler(std::uint8_t ch) {
  OutputCapture* b = current;
  if (b == nullptr || b->capacity <= kHeaderBytes) return;
  const std::uint16_t dataBytes = static_cast<std::uint16_t>(b->capacity - kHeaderBytes);
  if (b->count < dataBytes) ++b->count;
  b->data[b->count - 1] = ch;
}

const OutputCapture* Current() { return current; }

}  // namespace capture
