// The answer to a (Y/n) question: one key, and only n or N says no (Enter says yes).
#pragma once

#include <cstdint>

// Reads the answer with readKey (the console's or the BIOS's key read). An extended key
// is taken whole, its scan code too, so that it cannot answer a later question.
template <typename ReadKey>
bool ReadYesNoAnswer(ReadKey readKey) {
  const std::uint8_t key = readKey();
  if (key == 0) readKey();
  return key != 'n' && key != 'N';
}
