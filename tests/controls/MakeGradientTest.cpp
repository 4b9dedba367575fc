#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "support/SamePixels.h"
#include "system/Random.h"
#include "system/SysUtils.h"
#include "xpbutton/MakeGradient.h"

namespace {

constexpr std::uint8_t kLeftToRight = 0;
constexpr std::uint8_t kTopToBottom = 1;
constexpr std::uint8_t kLeftToRightReversed = 2;
constexpr std::uint8_t kTopToBottomReversed = 3;

// The button's face gradient.
constexpr TColor kFaceTop = 0xFFFFFF;
constexpr TColor kFaceBottom = 0xE7EBEF;

constexpr TColor kSentinel = 0x123456;

TColor At(const TBitmap& B, int X, int Y) {
  return PixelToColor(B.PixelAt(X, Y));
}

// Whether row Y is one colour from end to end.
bool RowIsFlat(const TBitmap& B, int Y) {
  for (int X = 1; X < B.Width(); ++X)
    if (B.PixelAt(X, Y) != B.PixelAt(0, Y))
      return false;
  return true;
}

// FNV-1a over the pixels, row by row, each pixel's bytes from the lowest.
std::uint32_t Checksum(const TBitmap& B) {
  std::uint32_t Hash = 2166136261u;
  for (int Y = 0; Y < B.Height(); ++Y)
    for (int X = 0; X < B.Width(); ++X)
      for (int Byte = 0; Byte < 4; ++Byte) {
        Hash ^= (B.PixelAt(X, Y) >> (8 * Byte)) & 0xFF;
        Hash *= 16777619u;
      }
  return Hash;
}

// The generator's state after Count draws from State; the generator itself is left as it was.
std::uint32_t StateAfter(std::uint32_t State, std::uint64_t Count) {
  const std::uint32_t Current = RandomForTesting::Seed();
  RandomForTesting::SetSeed(State);
  RandomSkip(Count);
  const std::uint32_t After = RandomForTesting::Seed();
  RandomForTesting::SetSeed(Current);
  return After;
}

// Every case starts from the generator's start-up state, as the program's first gradient does.
struct MakeGradientTest : ::testing::Test {
  TBitmap Bmp;
  void SetUp() override { RandomForTesting::SetSeed(0); }
  void TearDown() override { RandomForTesting::SetSeed(0); }

  // The colour table: with one row per band and no dither, row i shows entry i.
  std::vector<TColor> Entries(TColor Start, TColor End, int Colors) {
    TBitmap Table;
    MakeGradient(3, Colors, Start, End, std::uint8_t(Colors), kTopToBottom, false, Table);
    std::vector<TColor> Result;
    for (int I = 0; I < Colors; ++I)
      Result.push_back(At(Table, 0, I));
    return Result;
  }
};

} // namespace

// --- The colour table ---

TEST_F(MakeGradientTest, UnditheredRowsAreTheColourTable) {
  MakeGradient(40, 32, kFaceTop, kFaceBottom, 32, kTopToBottom, false, Bmp);
  ASSERT_EQ(Bmp.Width(), 40);
  ASSERT_EQ(Bmp.Height(), 32);
  for (int Y = 0; Y < 32; ++Y)
    EXPECT_TRUE(RowIsFlat(Bmp, Y)) << "row " << Y;
  EXPECT_EQ(At(Bmp, 0, 0), kFaceTop);
  EXPECT_EQ(At(Bmp, 0, 31), kFaceBottom);
  // The even entries up to 14 and the odd ones from 17, as the 15-row face shows them.
  const TColor Face[] = {0xFFFFFF, 0xFDFEFE, 0xFCFCFD, 0xFAFBFC, 0xF9FAFB,
                         0xF7F9FA, 0xF6F7F9, 0xF4F6F8, 0xF2F4F6, 0xF0F3F5,
                         0xEFF1F4, 0xEDF0F3, 0xECEFF2, 0xEAEEF1, 0xE9ECF0};
  const int Rows[] = {0, 2, 4, 6, 8, 10, 12, 14, 17, 19, 21, 23, 25, 27, 29};
  for (int I = 0; I < 15; ++I)
    EXPECT_EQ(At(Bmp, 0, Rows[I]), Face[I]) << "entry " << Rows[I];
}

// Entry i per channel is First + i * Step, Step = (Last - First) / (Colors - 1) held as a double,
// the product formed exactly and rounded to the nearest integer, halves to even.
TEST_F(MakeGradientTest, TableRoundsTheExactProductHalvesToEven) {
  struct Case {
    TColor Start, End;
    int Colors, Entry;
    TColor Expected;
    const char* Why;
  };
  const Case Cases[] = {
      {RGB(0, 0, 0), RGB(1, 0, 0), 3, 1, RGB(0, 0, 0), "0.5 goes to 0, not away from zero"},
      {RGB(0, 0, 0), RGB(3, 0, 0), 3, 1, RGB(2, 0, 0), "1.5 goes to 2"},
      {RGB(1, 0, 0), RGB(0, 0, 0), 3, 1, RGB(1, 0, 0), "1 + round(-0.5) = 1"},
      {RGB(3, 0, 0), RGB(0, 0, 0), 3, 1, RGB(1, 0, 0), "3 + round(-1.5) = 3 - 2"},
      {RGB(0, 0, 0), RGB(0, 255, 0), 3, 1, RGB(0, 128, 0), "127.5 goes to 128, green"},
      {RGB(0, 0, 0), RGB(0, 0, 253), 3, 1, RGB(0, 0, 126), "126.5 goes to 126, blue"},
      // 5 / 6.0 lies above 5/6, so 3 * Step is 2.5 + 2^-53: rounded to double first it would be a
      // tie going to 2.
      {RGB(0, 0, 0), RGB(5, 0, 0), 7, 3, RGB(3, 0, 0), "3 * (5 / 6.0) is just above 2.5"},
      {RGB(0, 0, 0), RGB(11, 0, 0), 7, 3, RGB(5, 0, 0), "3 * (11 / 6.0) is just below 5.5"},
      {RGB(247, 0, 0), RGB(0, 0, 0), 7, 3, RGB(124, 0, 0), "3 * (-247 / 6.0) is just above -123.5"},
      {RGB(10, 20, 30), RGB(200, 100, 0), 2, 1, RGB(200, 100, 0), "the last entry is Last"},
  };
  for (const Case& C : Cases) {
    MakeGradient(C.Colors, 1, C.Start, C.End, std::uint8_t(C.Colors), kLeftToRight, false, Bmp);
    EXPECT_EQ(At(Bmp, C.Entry, 0), C.Expected) << C.Why;
    EXPECT_EQ(At(Bmp, 0, 0), C.Start) << C.Why;
    EXPECT_EQ(At(Bmp, C.Colors - 1, 0), C.End) << C.Why;
  }
}

// Every entry of every table a channel can have, against the definition in 80-bit extended
// precision: Step = (Last - First) / (Colors - 1) rounded to double, First + i * Step with the
// product exact (64-bit significand), rounded to nearest with halves to even. Only the
// difference of the ends matters to the step; each difference is taken from the end where the
// table stays inside 0..255.
TEST_F(MakeGradientTest, EveryTableEntryIsTheExactProductRoundedHalfToEven) {
  static_assert(std::numeric_limits<long double>::digits >= 61);
  auto Expected = [](int First, int Last, int Colors, int I) {
    const double Step = (Last - First) / double(Colors - 1);
    const long double Product = static_cast<long double>(I) * static_cast<long double>(Step);
    long double Nearest = std::nearbyint(Product); // the default mode: halves to even
    return First + static_cast<int>(Nearest);
  };
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  int Wrong = 0;
  for (int Difference = -255; Difference <= 255 && Wrong < 5; ++Difference) {
    const int First = Difference < 0 ? 255 : 0, Last = First + Difference;
    for (int Colors = 2; Colors <= 255 && Wrong < 5; ++Colors) {
      MakeGradient(Colors, 1, RGB(First, 0, 0), RGB(Last, 0, 0), std::uint8_t(Colors), kLeftToRight,
                   false, Bmp);
      for (int I = 0; I < Colors; ++I)
        if (int(GetRValue(At(Bmp, I, 0))) != Expected(First, Last, Colors, I)) {
          ADD_FAILURE() << "entry " << I << " of " << Colors << " from " << First << " to " << Last
                        << ": " << int(GetRValue(At(Bmp, I, 0))) << ", not "
                        << Expected(First, Last, Colors, I);
          ++Wrong;
        }
    }
  }
}

TEST_F(MakeGradientTest, SystemColoursAreResolvedFirst) {
  // clWindow is 255 in every channel, clAppWorkSpace 128: the middle entry is
  // 255 + round(-63.5) = 191, a tie going to the even -64.
  MakeGradient(2, 3, clWindow, clAppWorkSpace, 3, kTopToBottom, false, Bmp);
  EXPECT_EQ(At(Bmp, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(At(Bmp, 1, 1), 0xBFBFBFu);
  EXPECT_EQ(At(Bmp, 1, 2), 0x808080u);
}

// --- The button's own gradients: 32 bands, top to bottom, dithered ---

TEST_F(MakeGradientTest, DitheredOneRowPerBandShowsThePreviousEntry) {
  // 32 rows: each band is one row and L div 31 = 1, so the only draws are below 0 and below 1,
  // both 0: the previous entry covers the first row of each band, which is the whole band.
  MakeGradient(40, 32, kFaceTop, kFaceBottom, 32, kTopToBottom, true, Bmp);
  const std::vector<TColor> Table = Entries(kFaceTop, kFaceBottom, 32);
  EXPECT_EQ(At(Bmp, 0, 0), Table[0]);
  for (int Y = 1; Y < 32; ++Y) {
    EXPECT_TRUE(RowIsFlat(Bmp, Y)) << "row " << Y;
    EXPECT_EQ(At(Bmp, 0, Y), Table[Y - 1]) << "row " << Y;
    EXPECT_NE(At(Bmp, 0, Y), kFaceBottom) << "row " << Y;
  }
}

// The four gradients of a 249 x 17 button: 15 rows, where bands start at MulDiv(i, 15, 32) and
// L div 31 = 0, so the only draw per line is below 0: the first row of each band takes the
// previous entry, and a band whose start a later band shares is painted over. The rows show
// entries 0, 2, 4, 6, 8, 10, 12, 14, 17, 19, 21, 23, 25, 27, 29, each a flat row.
//
// The entries, channel by channel, as First + round(i * Step) with Step = (Last - First) / 31
// (no product lands on a half: i * d / 31 with i below 31 could only be one if 31 divided d, and
// then it is a whole number):
//   face 0xFFFFFF -> 0xE7EBEF:
//     R 255 -> 239 (step -0.5161): +0 -1 -2 -3 -4 -5 -6 -7 -9 -10 -11 -12 -13 -14 -15
//     G 255 -> 235 (step -0.6452): +0 -1 -3 -4 -5 -6 -8 -9 -11 -12 -14 -15 -16 -17 -19
//     B 255 -> 231 (step -0.7742): +0 -2 -3 -5 -6 -8 -9 -11 -13 -15 -16 -18 -19 -21 -22
//   pressed 0xC6CFD6 -> 0xEBF3F7:
//     R 214 -> 247 (step +1.0645): +0 +2 +4 +6 +9 +11 +13 +15 +18 +20 +22 +24 +27 +29 +31
//     G 207 -> 243 (step +1.1613): +0 +2 +5 +7 +9 +12 +14 +16 +20 +22 +24 +27 +29 +31 +34
//     B 198 -> 235 (step +1.1935): +0 +2 +5 +7 +10 +12 +14 +17 +20 +23 +25 +27 +30 +32 +35
//   hot 0xCEF3FF -> 0x0096E7:
//     R 255 -> 231 (step -0.7742): +0 -2 -3 -5 -6 -8 -9 -11 -13 -15 -16 -18 -19 -21 -22
//     G 243 -> 150 (step -3):      +0 -6 -12 -18 -24 -30 -36 -42 -51 -57 -63 -69 -75 -81 -87
//     B 206 -> 0   (step -6.6452): +0 -13 -27 -40 -53 -66 -80 -93 -113 -126 -140 -153 -166 -179
//                                  -193
//   focus 0xFFE7CE -> 0xEF846D:
//     R 206 -> 109 (step -3.1290): +0 -6 -13 -19 -25 -31 -38 -44 -53 -59 -66 -72 -78 -84 -91
//     G 231 -> 132 (step -3.1935): +0 -6 -13 -19 -26 -32 -38 -45 -54 -61 -67 -73 -80 -86 -93
//     B 255 -> 239 (step -0.5161): +0 -1 -2 -3 -4 -5 -6 -7 -9 -10 -11 -12 -13 -14 -15
TEST_F(MakeGradientTest, ButtonFacesFifteenRowsHigh) {
  struct Case {
    const char* Name;
    TColor Start, End;
    TColor Rows[15];
  };
  const Case Cases[] = {
      {"face",
       kFaceTop,
       kFaceBottom,
       {0xFFFFFF, 0xFDFEFE, 0xFCFCFD, 0xFAFBFC, 0xF9FAFB, 0xF7F9FA, 0xF6F7F9, 0xF4F6F8, 0xF2F4F6,
        0xF0F3F5, 0xEFF1F4, 0xEDF0F3, 0xECEFF2, 0xEAEEF1, 0xE9ECF0}},
      {"pressed",
       0xC6CFD6,
       0xEBF3F7,
       {0xC6CFD6, 0xC8D1D8, 0xCBD4DA, 0xCDD6DC, 0xD0D8DF, 0xD2DBE1, 0xD4DDE3, 0xD7DFE5, 0xDAE3E8,
        0xDDE5EA, 0xDFE7EC, 0xE1EAEE, 0xE4ECF1, 0xE6EEF3, 0xE9F1F5}},
      {"hot",
       0xCEF3FF,
       0x0096E7,
       {0xCEF3FF, 0xC1EDFD, 0xB3E7FC, 0xA6E1FA, 0x99DBF9, 0x8CD5F7, 0x7ECFF6, 0x71C9F4, 0x5DC0F2,
        0x50BAF0, 0x42B4EF, 0x35AEED, 0x28A8EC, 0x1BA2EA, 0x0D9CE9}},
      {"focus",
       0xFFE7CE,
       0xEF846D,
       {0xFFE7CE, 0xFEE1C8, 0xFDDAC1, 0xFCD4BB, 0xFBCDB5, 0xFAC7AF, 0xF9C1A8, 0xF8BAA2, 0xF6B199,
        0xF5AA93, 0xF4A48C, 0xF39E86, 0xF29780, 0xF1917A, 0xF08A73}},
  };
  for (const Case& C : Cases) {
    MakeGradient(247, 15, C.Start, C.End, 32, kTopToBottom, true, Bmp);
    for (int Y = 0; Y < 15; ++Y) {
      EXPECT_TRUE(RowIsFlat(Bmp, Y)) << C.Name << " row " << Y;
      EXPECT_EQ(At(Bmp, 0, Y), C.Rows[Y]) << C.Name << " row " << Y;
    }
  }
}

TEST_F(MakeGradientTest, ElevenRowsShowEveryThirdEntryOrSo) {
  MakeGradient(20, 11, kFaceTop, kFaceBottom, 32, kTopToBottom, true, Bmp);
  const std::vector<TColor> Table = Entries(kFaceTop, kFaceBottom, 32);
  const int Shown[] = {0, 3, 6, 9, 12, 14, 17, 20, 23, 26, 29};
  for (int Y = 0; Y < 11; ++Y) {
    EXPECT_TRUE(RowIsFlat(Bmp, Y)) << "row " << Y;
    EXPECT_EQ(At(Bmp, 0, Y), Table[Shown[Y]]) << "row " << Y;
  }
}

// --- Bands, speckles and the strip copies ---

// 64 rows in 4 bands of 16 (MulDiv(i, 64, 4) = 16 i) with L div 3 = 21: every line of the strip
// gets 22 draws per band, so the speckles reach past the band's 16 rows, where the next band
// paints over them.
struct SpeckledBands : MakeGradientTest {
  static constexpr TColor kStart = 0x0000FF, kEnd = 0xFF0000;
  std::vector<TColor> Table;
  void SetUp() override {
    MakeGradientTest::SetUp();
    Table = Entries(kStart, kEnd, 4);
  }
};

TEST_F(SpeckledBands, TopToBottomSpecklesRepeatEvery16Columns) {
  MakeGradient(40, 64, kStart, kEnd, 4, kTopToBottom, true, Bmp);
  bool SpeckleSeen = false;
  for (int Y = 0; Y < 64; ++Y) {
    const int Band = Y / 16;
    for (int X = 0; X < 40; ++X) {
      // Columns 16 to 31 and 32 to 39 are copies of the first 16.
      EXPECT_EQ(Bmp.PixelAt(X, Y), Bmp.PixelAt(X % 16, Y)) << X << "," << Y;
      const TColor C = At(Bmp, X, Y);
      if (Band == 0 || Y % 16 == 0) {
        // The first band has no speckles; the draws below 0 and 1 put the previous entry on
        // the first row of every other band.
        EXPECT_EQ(C, Table[Band == 0 ? 0 : Band - 1]) << X << "," << Y;
        continue;
      }
      EXPECT_TRUE(C == Table[Band] || C == Table[Band - 1]) << X << "," << Y;
      SpeckleSeen |= C == Table[Band - 1];
    }
  }
  EXPECT_TRUE(SpeckleSeen);
}

TEST_F(SpeckledBands, LeftToRightSpecklesRepeatEvery16Rows) {
  MakeGradient(64, 40, kStart, kEnd, 4, kLeftToRight, true, Bmp);
  for (int Y = 16; Y < 40; ++Y)
    for (int X = 0; X < 64; ++X)
      EXPECT_EQ(Bmp.PixelAt(X, Y), Bmp.PixelAt(X, Y % 16)) << X << "," << Y;
  for (int Y = 0; Y < 16; ++Y)
    for (int Band = 1; Band < 4; ++Band)
      EXPECT_EQ(At(Bmp, 16 * Band, Y), Table[Band - 1]) << "band " << Band << " row " << Y;
}

TEST_F(SpeckledBands, StripCopiesReachTheFarEdgeWhateverTheSize) {
  // Sizes on both sides of multiples of 16, and a wide one.
  struct Case {
    int Across, Length;
  };
  for (const Case C :
       {Case{15, 64}, Case{16, 64}, Case{17, 64}, Case{33, 64}, Case{100, 70}, Case{2000, 65}}) {
    MakeGradient(C.Across, C.Length, kStart, kEnd, 4, kTopToBottom, true, Bmp);
    for (int Y = 0; Y < C.Length; ++Y)
      for (int X = 16; X < C.Across; ++X)
        ASSERT_EQ(Bmp.PixelAt(X, Y), Bmp.PixelAt(X % 16, Y)) << C.Across << ": " << X << "," << Y;
    MakeGradient(C.Length, C.Across, kStart, kEnd, 4, kLeftToRight, true, Bmp);
    for (int Y = 16; Y < C.Across; ++Y)
      for (int X = 0; X < C.Length; ++X)
        ASSERT_EQ(Bmp.PixelAt(X, Y), Bmp.PixelAt(X, Y % 16)) << C.Across << ": " << X << "," << Y;
  }
}

TEST_F(MakeGradientTest, LeftToRightBandsAtMulDivPositionsReversed) {
  // 10 columns in 4 bands: MulDiv(i, 10, 4) rounds 2.5 and 7.5 away from zero, so the bands
  // start at 0, 3, 5 and 8. Direction 2 reverses the order: the first band has EndColor.
  MakeGradient(10, 20, RGB(0, 0, 0), RGB(255, 0, 0), 4, kLeftToRightReversed, false, Bmp);
  const TColor Band[] = {RGB(255, 0, 0), RGB(170, 0, 0), RGB(85, 0, 0), RGB(0, 0, 0)};
  const int BandOf[10] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3};
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 10; ++X)
      EXPECT_EQ(At(Bmp, X, Y), Band[BandOf[X]]) << X << "," << Y;
}

TEST_F(MakeGradientTest, DirectionPicksAxisAndOrder) {
  struct Case {
    std::uint8_t Direction;
    bool LeftToRight, Reversed;
  };
  const Case Cases[] = {
      {0, true, false}, {1, false, false}, {2, true, true}, {3, false, true}, {255, false, true}};
  for (const Case& C : Cases) {
    MakeGradient(4, 4, clRed, clBlue, 2, C.Direction, false, Bmp);
    const TColor First = C.Reversed ? clBlue : clRed, Last = C.Reversed ? clRed : clBlue;
    // Two bands of two lines: the far corner of the first band tells the axis.
    EXPECT_EQ(At(Bmp, 0, 0), First) << int(C.Direction);
    EXPECT_EQ(At(Bmp, 3, 3), Last) << int(C.Direction);
    EXPECT_EQ(At(Bmp, 3, 0), C.LeftToRight ? Last : First) << int(C.Direction);
  }
}

TEST_F(MakeGradientTest, EqualColoursGiveAFlatBitmap) {
  for (const std::uint8_t Direction : {kLeftToRight, kTopToBottom, kTopToBottomReversed})
    for (const bool Dither : {false, true}) {
      MakeGradient(50, 70, 0x5A3C1E, 0x5A3C1E, 32, Direction, Dither, Bmp);
      for (int Y = 0; Y < 70; ++Y)
        for (int X = 0; X < 50; ++X)
          ASSERT_EQ(At(Bmp, X, Y), 0x5A3C1Eu) << int(Direction) << Dither << " " << X << "," << Y;
    }
}

// --- The shared random sequence ---

TEST_F(MakeGradientTest, RepeatedCallsDifferOnlyWhenDrawsCanReachPastTheBandStart) {
  struct Case {
    int Width, Height;
    std::uint8_t Colors, Direction;
    bool Differ; // L div (Colors - 1) is 2 or more
  };
  const Case Cases[] = {
      {40, 15, 32, kTopToBottom, false}, // the button's faces: 0
      {40, 32, 32, kTopToBottom, false}, // 1
      {40, 61, 32, kTopToBottom, false}, // 1
      {40, 62, 32, kTopToBottom, true},  // 2
      {61, 40, 32, kLeftToRight, false}, // 1
      {62, 40, 32, kLeftToRight, true},  // 2
      {64, 64, 16, kTopToBottom, true},  // 4
  };
  for (const Case& C : Cases) {
    TBitmap First, Second;
    MakeGradient(C.Width, C.Height, kFaceTop, 0x733C00, C.Colors, C.Direction, true, First);
    MakeGradient(C.Width, C.Height, kFaceTop, 0x733C00, C.Colors, C.Direction, true, Second);
    EXPECT_EQ(!SamePixels(First, Second), C.Differ) << C.Width << "x" << C.Height;
  }
}

TEST_F(MakeGradientTest, FirstCallOfARunIsAlwaysTheSameImage) {
  // A 64 x 64 gradient from red to blue in 16 bands (L div 15 = 4), drawn from the start-up
  // state; 16 lines x 15 bands x 5 draws later the generator is at 0x597BAB50.
  MakeGradient(64, 64, clRed, clBlue, 16, kTopToBottom, true, Bmp);
  EXPECT_EQ(Checksum(Bmp), 0xDCBBFD25u);
  EXPECT_EQ(RandomForTesting::Seed(), StateAfter(0, 16 * 15 * 5));
  EXPECT_EQ(RandomForTesting::Seed(), 0x597BAB50u);
}

TEST_F(MakeGradientTest, EveryDrawIsMadeWhateverTheSize) {
  // 16 lines x (Colors - 1) bands x (L div (Colors - 1) + 1) draws, whether the pixels exist or
  // not; without Dither there are none.
  struct Case {
    int Width, Height;
    std::uint8_t Colors, Direction;
    bool Dither;
    std::uint64_t Draws;
  };
  constexpr int kMaxInt = std::numeric_limits<int>::max();
  const Case Cases[] = {
      {40, 64, 32, kTopToBottom, true, 16 * 31 * 3},
      {0, 64, 32, kTopToBottom, true, 16 * 31 * 3},
      {3, 64, 32, kTopToBottom, true, 16 * 31 * 3}, // lines 3 to 15 lie outside
      {40, 0, 32, kTopToBottom, true, 16 * 31 * 1},
      {0, 0, 32, kLeftToRight, true, 16 * 31 * 1},
      {64, 0, 32, kLeftToRight, true, 16 * 31 * 3},
      {64, 0, 32, kLeftToRight, false, 0},
      // The longest empty bitmaps: 2^31 draws per line, which must not take minutes.
      {0, kMaxInt, 2, kTopToBottom, true, 16 * (std::uint64_t(kMaxInt) + 1)},
      {kMaxInt, 0, 255, kLeftToRight, true, 16 * 254 * (std::uint64_t(kMaxInt) / 254 + 1)},
  };
  for (const Case& C : Cases) {
    RandomForTesting::SetSeed(0x1234);
    MakeGradient(C.Width, C.Height, kFaceTop, kFaceBottom, C.Colors, C.Direction, C.Dither, Bmp);
    EXPECT_EQ(Bmp.Width(), C.Width);
    EXPECT_EQ(Bmp.Height(), C.Height);
    EXPECT_EQ(RandomForTesting::Seed(), StateAfter(0x1234, C.Draws)) << C.Width << "x" << C.Height;
    EXPECT_EQ(GradientDraws(C.Width, C.Height, C.Colors, C.Direction, C.Dither), C.Draws)
        << C.Width << "x" << C.Height << ", the count told beforehand";
  }
}

// --- Degenerate band counts and bad sizes ---

TEST_F(MakeGradientTest, NoBandOrOneBandGivesStartColor) {
  for (const std::uint8_t Colors : {0, 1})
    for (const std::uint8_t Direction : {kLeftToRight, kTopToBottomReversed}) {
      Bmp.SetSize(30, 20);
      Bmp.Canvas().Brush().Color = kSentinel;
      Bmp.Canvas().FillRect(Rect(0, 0, 30, 20));
      MakeGradient(30, 20, clWindow, clBlack, Colors, Direction, true, Bmp);
      for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 30; ++X)
          ASSERT_EQ(At(Bmp, X, Y), 0xFFFFFFu) << int(Colors) << " " << int(Direction);
      EXPECT_EQ(RandomForTesting::Seed(), 0u) << "no band after the first, no draws";
      EXPECT_EQ(GradientDraws(30, 20, Colors, Direction, true), 0u);
    }
}

TEST_F(MakeGradientTest, BadSizeLeavesTheBitmapAsItWas) {
  Bmp.SetSize(8, 6);
  Bmp.Canvas().Brush().Color = kSentinel;
  Bmp.Canvas().FillRect(Rect(0, 0, 8, 6));
  Bmp.Canvas().SetPixel(7, 5, clRed);
  const TBitmap Before = Bmp;
  struct Size {
    int W, H;
  };
  constexpr int kMaxInt = std::numeric_limits<int>::max();
  // The width is fine on its own in the last cases: only the pair is too big.
  for (const Size S : {Size{-1, 5}, Size{5, -1}, Size{-1, -1}, Size{70000, 70000}, Size{kMaxInt, 2},
                       Size{2, kMaxInt}}) {
    EXPECT_THROW(MakeGradient(S.W, S.H, kFaceTop, kFaceBottom, 32, kTopToBottom, true, Bmp),
                 EInvalidGraphic)
        << S.W << "x" << S.H;
    EXPECT_TRUE(SamePixels(Bmp, Before)) << S.W << "x" << S.H;
    EXPECT_EQ(Bmp.Canvas().Brush().Color, kSentinel);
    EXPECT_EQ(RandomForTesting::Seed(), 0u) << "nothing drawn";
  }
}

TEST_F(MakeGradientTest, WideToTallResizeIsNotRefused) {
  // Setting the new height on the old width would ask for 100000 x 100000 pixels on the way.
  Bmp.SetSize(100000, 1);
  MakeGradient(1, 100000, kFaceTop, kFaceBottom, 32, kTopToBottom, false, Bmp);
  EXPECT_EQ(Bmp.Width(), 1);
  EXPECT_EQ(Bmp.Height(), 100000);
  EXPECT_EQ(At(Bmp, 0, 99999), kFaceBottom);
}

TEST_F(MakeGradientTest, DrawsTheWholeBitmapWhateverTheCanvasOriginAndClip) {
  TCanvas& C = Bmp.Canvas();
  C.SetOrigin({5, 5});
  C.SetClipRect(Rect(0, 0, 2, 2));
  C.Brush().Color = kSentinel;
  MakeGradient(20, 20, clRed, clBlue, 2, kTopToBottom, false, Bmp);
  EXPECT_EQ(At(Bmp, 0, 0), clRed);
  EXPECT_EQ(At(Bmp, 19, 19), clBlue);
  EXPECT_EQ(C.Origin(), (TPoint{0, 0}));
  EXPECT_EQ(C.ClipRect(), Rect(0, 0, 20, 20));
  EXPECT_EQ(C.Brush().Color, kSentinel);
}
