/*
 * Checks the colour, integer and rectangle helpers against inputs with known answers: system
 * colours resolved by ColorToRGB, literal colours moved into pixel byte order and back, MulDiv's
 * rounding and error results, and rectangle inflate, offset, intersect and subtraction.
 * Table-driven cases stream their inputs into the failure message so that a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include "graphics/Color.h"
#include "graphics/Rect.h"

TEST(Color, SystemColorsResolveFromTheClassicTable) {
  struct Case {
    TColor System;
    TColor Rgb;
  };
  // The last row expects a system index that has no entry of its own to resolve to clBlack.
  const Case Cases[] = {
      {clWindow, RGB(255, 255, 255)},       {clWindowText, RGB(0, 0, 0)},
      {clAppWorkSpace, RGB(128, 128, 128)}, {clBtnFace, RGB(212, 208, 200)},
      {clInfoBk, RGB(255, 255, 225)},       {clSystemColor | 200, clBlack},
  };
  // Printed in hex, the failing value shows the clSystemColor bits apart from the index.
  for (const Case& C : Cases)
    EXPECT_EQ(ColorToRGB(C.System), C.Rgb) << std::hex << C.System;
}

TEST(Color, LiteralColorKeepsRedInTheLowByte) {
  EXPECT_EQ(ColorToRGB(0x733C00), 0x733C00u);
  // ColorToPixel swaps the outer bytes: a TColor keeps red lowest, while a pixel keeps blue
  // lowest, so 0x733C00 becomes 0x003C73.
  EXPECT_EQ(ColorToPixel(0x733C00), 0x00003C73u); // red 0, green 60, blue 115
  EXPECT_EQ(PixelToColor(ColorToPixel(0xEFF7F0)), 0xEFF7F0u);
  TColor C = 0;
  ASSERT_TRUE(IdentToColor("clAppWorkSpace", C));
  EXPECT_EQ(C, clAppWorkSpace);
  EXPECT_FALSE(IdentToColor("clNoSuchColour", C));
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case {
    int A, B, C, Result;
  };
  // 15/32 is 0.47 and gives 0, 45/32 is 1.4 and gives 1, 16/32 is exactly half and goes away from
  // zero to 1 or -1, and 50/4 = 12.5 gives 13. A zero divisor and a result past int both give -1.
  const Case Cases[] = {
      {1, 15, 32, 0},   {3, 15, 32, 1}, {1, 16, 32, 1}, {-1, 16, 32, -1},       {1, -16, 32, -1},
      {1, 16, -32, -1}, {5, 10, 4, 13}, {7, 1, 0, -1},  {0x7FFFFFFF, 4, 1, -1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Result) << C.A << "*" << C.B << "/" << C.C;
}

TEST(Rect, InflateOffsetIntersect) {
  TRect R = Rect(0, 0, 249, 17);
  // A negative dx shrinks both sides, so Left goes from 0 to 4 and Right from 249 to 245.
  InflateRect(R, -4, 0);
  EXPECT_EQ(R, Rect(4, 0, 245, 17));
  OffsetRect(R, 2, 3);
  EXPECT_EQ(R, Rect(6, 3, 247, 20));
  EXPECT_EQ(IntersectRect(Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)), Rect(5, 5, 10, 10));
  // Right is exclusive, so rectangles that only share the edge x = 10 have no pixel in common.
  EXPECT_TRUE(IntersectRect(Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)).IsEmpty());
  // Bounds takes a width and height, so Right = 8 + 249 = 257 and Bottom = 16 + 17 = 33.
  EXPECT_EQ(Bounds(8, 16, 249, 17), Rect(8, 16, 257, 33));
}

// The parts outside a hole cover every pixel of R outside it exactly once, and none inside it.
TEST(Rect, RectsOutsideCoverTheRestExactlyOnce) {
  const TRect R = Rect(0, 0, 12, 9);
  struct TCase {
    TRect Hole;
    int Parts;
  };
  const TCase Cases[] = {
      {Rect(3, 2, 8, 6), 4},     // inside: a ring
      {Rect(0, 0, 12, 9), 0},    // all of it
      {Rect(-5, -5, 20, 20), 0}, // larger than R
      {Rect(20, 20, 30, 30), 1}, // apart: R itself
      {Rect(1, 1, 1, 5), 1},     // empty hole
      {Rect(0, 0, 12, 4), 1},    // the top band
      {Rect(-2, 3, 4, 5), 3},    // across the left edge
      {Rect(4, -1, 6, 20), 2},   // a column right through
  };
  for (const TCase& C : Cases) {
    TRect Parts[4];
    // Parts has room for four rectangles, the most any case expects.
    const int N = RectsOutside(R, C.Hole, Parts);
    EXPECT_EQ(N, C.Parts) << C.Hole.Left << "," << C.Hole.Top;
    // Each pixel of R is tested against every part, so overlaps and gaps both fail, whatever shape
    // the parts take.
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      for (int X = R.Left; X < R.Right; ++X) {
        int Hits = 0;
        for (int I = 0; I < N; ++I)
          Hits += Parts[I].Contains({X, Y});
        const bool InHole = C.Hole.Contains({X, Y});
        EXPECT_EQ(Hits, InHole ? 0 : 1)
            << "pixel " << X << "," << Y << " hole " << C.Hole.Left << "," << C.Hole.Top;
      }
  }
  TRect Parts[4];
  // An empty R yields no parts at all.
  EXPECT_EQ(RectsOutside(TRect{}, Rect(0, 0, 1, 1), Parts), 0);
}
