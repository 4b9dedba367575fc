/*
 * Checks the colour and rectangle helpers against fixed expected values, so that a change to a
 * lookup table, a byte order, a rounding rule or an edge convention shows up as a mismatch that
 * names its case.
 */
#include <gtest/gtest.h>

#include "graphics/Color.h"
#include "graphics/Rect.h"

TEST(Color, SystemColorsResolveFromTheClassicTable) {
  struct Case {
    TColor System;
    TColor Rgb;
  };
  const Case Cases[] = {
      {clWindow, RGB(255, 255, 255)},    {clWindowText, RGB(0, 0, 0)},
      {clAppWorkSpace, RGB(128, 128, 128)}, {clBtnFace, RGB(212, 208, 200)},
      {clInfoBk, RGB(255, 255, 225)},       {clSystemColor | 200, clBlack},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ColorToRGB(C.System), C.Rgb) << std::hex << C.System;
}

TEST(Color, LiteralColorKeepsRedInTheLowByte) {
  EXPECT_EQ(ColorToRGB(0x733C00), 0x733C00u);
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
  // Halves round away from zero: 1*16/32 is 0.5 and gives 1, and 5*10/4 is 12.5 and gives 13; a
  // zero divisor and a result past the range of int both give -1.
  const Case Cases[] = {
      {1, 15, 32, 0},  {3, 15, 32, 1},   {1, 16, 32, 1}, {-1, 16, 32, -1}, {1, -16, 32, -1},
      {1, 16, -32, -1}, {5, 10, 4, 13},  {7, 1, 0, -1},  {0x7FFFFFFF, 4, 1, -1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(MulDiv(C.A, C.B, C.C), C.Result) << C.A << "*" << C.B << "/" << C.C;
}

TEST(Rect, InflateOffsetIntersect) {
  TRect R = Rect(0, 0, 249, 17);
  InflateRect(R, -4, 0);
  EXPECT_EQ(R, Rect(4, 0, 245, 17));
  OffsetRect(R, 2, 3);
  EXPECT_EQ(R, Rect(6, 3, 247, 20));
  EXPECT_EQ(IntersectRect(Rect(0, 0, 10, 10), Rect(5, 5, 20, 20)), Rect(5, 5, 10, 10));
  // These rectangles share only the edge x=10, and their intersection is empty, so Right is
  // exclusive.
  EXPECT_TRUE(IntersectRect(Rect(0, 0, 10, 10), Rect(10, 0, 20, 10)).IsEmpty());
  // Bounds takes a width and a height: 8+249 gives Right 257, and 16+17 gives Bottom 33.
  EXPECT_EQ(Bounds(8, 16, 249, 17), Rect(8, 16, 257, 33));
}
