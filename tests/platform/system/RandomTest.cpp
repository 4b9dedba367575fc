#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "system/Random.h"

namespace {

// Each case starts from a known state and puts the generator back to the start-up state after,
// so no test depends on what ran before it.
struct RandomTest : ::testing::Test {
  void SetUp() override { RandomForTesting::SetSeed(0); }
  void TearDown() override { RandomForTesting::SetSeed(0); }
};

} // namespace

TEST_F(RandomTest, SequenceFromTheStartUpState) {
  // The states after each step from 0: 0 * 134775813 + 1 = 1, then 1 * 134775813 + 1, and so on
  // modulo 2^32.
  const std::uint32_t States[] = {0x00000001, 0x08088406, 0xDC6DAC1F, 0x33DC589C, 0x45DE2B0D};
  for (const std::uint32_t State : States) {
    Random(1);
    EXPECT_EQ(RandomForTesting::Seed(), State);
  }
  // Draws below 100 are the high 32 bits of State * 100: the first state, 1, always gives 0.
  RandomForTesting::SetSeed(0);
  const int Expected[] = {0, 3, 86, 20, 27, 67, 31, 16, 37, 42};
  for (const int Value : Expected)
    EXPECT_EQ(Random(100), Value);
}

TEST_F(RandomTest, DrawIsTheHighHalfOfTheUnsignedProduct) {
  // 0x4D60AE66 * 134775813 + 1 = 0xFFFFFFFF (mod 2^32): the largest state gives Range - 1, which
  // a signed product or a product kept in 32 bits gets wrong.
  struct Case {
    std::uint32_t Seed;
    int Range;
    int Expected;
  };
  const Case Cases[] = {
      {0x4D60AE66, 10, 9},
      {0x4D60AE66, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 1},
      {0xA6B05733, 2, 1}, // next state 0x80000000: exactly half of the range
      {0xA6B05733, 3, 1},
  };
  for (const Case& C : Cases) {
    RandomForTesting::SetSeed(C.Seed);
    EXPECT_EQ(Random(C.Range), C.Expected) << std::hex << C.Seed << " below " << C.Range;
  }
}

TEST_F(RandomTest, RangeBelowOneGivesZeroAndStillAdvances) {
  for (const int Range : {1, 0, -1, std::numeric_limits<int>::min()}) {
    RandomForTesting::SetSeed(0x4D60AE66); // the next state is the largest
    EXPECT_EQ(Random(Range), 0) << Range;
    EXPECT_EQ(RandomForTesting::Seed(), 0xFFFFFFFFu) << Range;
  }
}

TEST_F(RandomTest, SkipAdvancesLikeThatManyDraws) {
  struct Case {
    std::uint64_t Count;
    std::uint32_t State; // after Count steps from 0x1234
  };
  const Case Cases[] = {
      {0, 0x1234}, {1, 0x1234 * 134775813u + 1}, {1000, 0x2B28D74C}, {123457, 0xF30883C5}};
  for (const Case& C : Cases) {
    RandomForTesting::SetSeed(0x1234);
    RandomSkip(C.Count);
    EXPECT_EQ(RandomForTesting::Seed(), C.State) << C.Count;
  }
  // A count beyond 32 bits: the state has period 2^32, so 2^32 + 5 steps are 5 steps.
  RandomForTesting::SetSeed(0x1234);
  RandomSkip((std::uint64_t(1) << 32) + 5);
  const std::uint32_t Skipped = RandomForTesting::Seed();
  RandomForTesting::SetSeed(0x1234);
  for (int I = 0; I < 5; ++I)
    Random(1);
  EXPECT_EQ(Skipped, RandomForTesting::Seed());
}

// Draws reserved now and made later give the sequence drawing them at once would: the reserved
// ones from their place, the later ones after them.
TEST_F(RandomTest, ReservedDrawsReplayedLaterKeepTheSequence) {
  RandomForTesting::SetSeed(0x1234);
  std::vector<int> AtOnce;
  for (int I = 0; I < 12; ++I)
    AtOnce.push_back(Random(1000));

  RandomForTesting::SetSeed(0x1234);
  const std::uint32_t First = RandomReserve(5);
  EXPECT_EQ(First, 0x1234u);
  const std::uint32_t Second = RandomReserve(3);
  std::vector<int> After;
  for (int I = 0; I < 4; ++I)
    After.push_back(Random(1000));
  const std::uint32_t State = RandomForTesting::Seed();
  std::vector<int> Replayed;
  {
    // Out of order: the second reservation first, and one draw fewer than reserved.
    const TRandomReplay Replay(Second);
    for (int I = 0; I < 2; ++I)
      Replayed.push_back(Random(1000));
  }
  EXPECT_EQ(RandomForTesting::Seed(), State) << "the generator is back where it was";
  {
    const TRandomReplay Replay(First);
    for (int I = 0; I < 5; ++I)
      Replayed.push_back(Random(1000));
  }
  EXPECT_EQ(RandomForTesting::Seed(), State);
  EXPECT_EQ(Replayed, (std::vector<int>{AtOnce[5], AtOnce[6], AtOnce[0], AtOnce[1], AtOnce[2],
                                        AtOnce[3], AtOnce[4]}));
  EXPECT_EQ(After, (std::vector<int>{AtOnce[8], AtOnce[9], AtOnce[10], AtOnce[11]}));
}
