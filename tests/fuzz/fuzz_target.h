// The entry point that every fuzz target defines: libFuzzer calls it, or replay_main.cpp
// with each input of the target's corpus.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
