// The size of the description that the kill test's driver gives file kNNNNNNN.zip, so
// that the test can tell a complete appended entry from a torn one.
#pragma once

#include <cstddef>

inline std::size_t AppendedLetters(unsigned n) { return n % 3 == 0 ? 1000 * 1000 + n % 1000 : 20 + n % 60; }
