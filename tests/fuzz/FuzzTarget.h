#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// What every harness defines: one input, run once. libFuzzer calls it with inputs it makes;
// ReplayMain.cpp calls it with the files of a corpus, so that the same inputs run as a test with
// any compiler.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

// A property of the code under test that the input broke: the harness stops at once, so that
// libFuzzer keeps the input and a replay fails on it.
inline void FuzzCheck(bool Holds, const char* What) {
  if (Holds)
    return;
  std::fprintf(stderr, "fuzz check failed: %s\n", What);
  std::abort();
}

// The input as text.
inline std::string_view FuzzText(const std::uint8_t* Data, std::size_t Size) {
  return {reinterpret_cast<const char*>(Data), Size};
}
