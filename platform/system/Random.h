#pragma once
#include <cstdint>

// The run-time library's pseudo-random generator: one process-wide 32-bit state, 0 when the
// program starts and never reseeded, so every run draws the same sequence.
//
// Random(Range) first advances the state to State * 134775813 + 1 (modulo 2^32) and then returns
// the high 32 bits of the unsigned 64-bit product State * Range, a number from 0 to Range - 1.
// A Range below 1 returns 0 and still advances the state, so callers that count on the sequence
// stay in step whatever ranges they ask for.
int Random(int Range);

// Advances the state exactly as Count calls of Random would, in time logarithmic in Count: for
// callers that must consume draws whose results nothing would use.
void RandomSkip(std::uint64_t Count);

// For work whose draws are taken now and made later: RandomReserve moves the generator on by
// Count draws at once and returns the place where they begin; while a TRandomReplay made with
// that place lives, the draws come from there, and afterwards the generator is where it was. The
// sequence as a whole is the one the work would have drawn at once.
std::uint32_t RandomReserve(std::uint64_t Count);
class TRandomReplay {
public:
  explicit TRandomReplay(std::uint32_t From);
  ~TRandomReplay();
  TRandomReplay(const TRandomReplay&) = delete;
  TRandomReplay& operator=(const TRandomReplay&) = delete;

private:
  std::uint32_t FSaved;
};

// Test-only access to the generator's state; the program itself never reseeds.
namespace RandomForTesting {
void SetSeed(std::uint32_t Value);
std::uint32_t Seed();
} // namespace RandomForTesting
