#include "system/Random.h"

namespace {

constexpr std::uint32_t kMultiplier = 134775813u; // 0x08088405
constexpr std::uint32_t kIncrement = 1u;

// The state lives for the whole process; the user-interface thread is its only user, so it
// needs no lock.
std::uint32_t RandSeed = 0;

} // namespace

int Random(int Range) {
  RandSeed = RandSeed * kMultiplier + kIncrement; // unsigned arithmetic wraps modulo 2^32
  if (Range < 1)
    return 0;
  return int((std::uint64_t(RandSeed) * std::uint32_t(Range)) >> 32);
}

void RandomSkip(std::uint64_t Count) {
  // One step is the affine map x -> M x + A (mod 2^32). Powers of it compose into maps of the
  // same shape, so the 2^b-th power is found by squaring and the set bits of Count are applied
  // one after another (powers of one map commute, so their order does not matter).
  std::uint32_t StepMul = kMultiplier, StepAdd = kIncrement;
  std::uint32_t State = RandSeed;
  while (Count != 0) {
    if (Count & 1)
      State = State * StepMul + StepAdd;
    StepAdd = StepAdd * StepMul + StepAdd; // (x -> M x + A) twice is x -> M^2 x + (M + 1) A
    StepMul *= StepMul;
    Count >>= 1;
  }
  RandSeed = State;
}

std::uint32_t RandomReserve(std::uint64_t Count) {
  const std::uint32_t From = RandSeed;
  RandomSkip(Count);
  return From;
}

TRandomReplay::TRandomReplay(std::uint32_t From) : FSaved(RandSeed) {
  RandSeed = From;
}

TRandomReplay::~TRandomReplay() {
  RandSeed = FSaved;
}

namespace RandomForTesting {

void SetSeed(std::uint32_t Value) {
  RandSeed = Value;
}
std::uint32_t Seed() {
  return RandSeed;
}

} // namespace RandomForTesting
