#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "support/PixelPicture.h"
#include "system/SysUtils.h"

namespace {

constexpr TColor kSentinel = 0x123456;
constexpr TColor kInk = 0x0000FF;

// A small bitmap filled with a sentinel colour, so every write shows.
struct SmallBitmap : ::testing::Test {
  TBitmap Bmp{8, 6};
  TCanvas& C = Bmp.Canvas();
  void SetUp() override {
    C.Brush().Color = kSentinel;
    C.FillRect(Rect(0, 0, 8, 6));
    C.Brush().Color = kInk;
    C.Pen().Color = kInk;
  }
  // The bitmap as rows of '.' (sentinel) and '#' (ink) and '?' (anything else).
  std::string Picture() const { return PixelPicture(Bmp, {{kSentinel, '.'}, {kInk, '#'}}); }
};

} // namespace

TEST_F(SmallBitmap, FillRectExcludesRightAndBottomAndClipsToTheBitmap) {
  C.FillRect(Rect(1, 1, 3, 2));
  C.FillRect(Rect(6, 4, 100, 100));
  C.FillRect(Rect(-5, -5, 0, 0)); // entirely outside
  EXPECT_EQ(Picture(), "........\n"
                       ".##.....\n"
                       "........\n"
                       "........\n"
                       "......##\n"
                       "......##\n");
}

TEST_F(SmallBitmap, ClearBrushFillsNothingAndClipRectLimitsWrites) {
  C.Brush().Style = bsClear;
  C.FillRect(Rect(0, 0, 8, 6));
  C.PatBlt(0, 0, 8, 6, PATCOPY);
  C.Brush().Style = bsSolid;
  C.SetClipRect(Rect(2, 2, 4, 4));
  C.PatBlt(0, 0, 8, 6, PATCOPY);
  C.SetPixel(0, 0, kInk);
  EXPECT_EQ(Picture(), "........\n"
                       "........\n"
                       "..##....\n"
                       "..##....\n"
                       "........\n"
                       "........\n");
}

TEST_F(SmallBitmap, OriginShiftsEveryPrimitive) {
  C.SetOrigin({3, 2});
  C.SetPixel(0, 0, kInk);
  C.MoveTo(1, 1);
  C.LineTo(4, 1);
  EXPECT_EQ(C.GetPixel(0, 0), ColorToRGB(kInk));
  EXPECT_EQ(C.GetPixel(-4, 0), CLR_INVALID);
  EXPECT_EQ(Picture(), "........\n"
                       "........\n"
                       "...#....\n"
                       "....###.\n"
                       "........\n"
                       "........\n");
}

TEST_F(SmallBitmap, LineToLeavesOutItsEndPoint) {
  C.MoveTo(5, 0);
  C.LineTo(8, 3); // the button's corner diagonal: two pixels inside plus one clipped
  C.MoveTo(0, 5);
  C.LineTo(0, 5); // zero length: nothing
  C.MoveTo(0, 4);
  C.LineTo(3, 4);
  EXPECT_EQ(C.PenPos(), (TPoint{3, 4}));
  EXPECT_EQ(Picture(), ".....#..\n"
                       "......#.\n"
                       ".......#\n"
                       "........\n"
                       "###.....\n"
                       "........\n");
}

// Lines whose ends lie up to the ends of int away, through the bitmap, against the pixel rule
// written out for the columns (or rows) of the bitmap alone: pixel n of the major axis (n below
// the longer length L) lies floor((2 n M + L) / 2 L) pixels along the minor one.
TEST(Canvas, FarEndedLinesPutThePixelsOfTheRule) {
  using i64 = std::int64_t;
  __extension__ typedef __int128 i128;
  std::mt19937 Engine(7);
  std::uniform_int_distribution<int> Far(1 << 20, INT_MAX), Near(-20, 30);
  constexpr int W = 16, H = 12;
  for (int Case = 0; Case < 600; ++Case) {
    // Nearly horizontal, nearly vertical or diagonal, in either direction.
    int X0 = -Far(Engine), X1 = Far(Engine), Y0 = Near(Engine), Y1 = Near(Engine);
    if (Case % 3 == 1) {
      std::swap(X0, Y0);
      std::swap(X1, Y1);
    } else if (Case % 3 == 2) {
      const int D = Far(Engine) / 2;
      X0 = -D + Near(Engine), Y0 = -D + Near(Engine), X1 = D + Near(Engine), Y1 = D + Near(Engine);
    }
    if (Case % 2) {
      std::swap(X0, X1);
      std::swap(Y0, Y1);
    }
    TBitmap Drawn(W, H), Expected(W, H);
    Drawn.Canvas().Pen().Color = kInk;
    Drawn.Canvas().MoveTo(X0, Y0);
    Drawn.Canvas().LineTo(X1, Y1);
    const i64 DX = std::llabs(i64(X1) - X0), DY = std::llabs(i64(Y1) - Y0);
    const i64 L = std::max(DX, DY), M = std::min(DX, DY);
    const i64 SX = X1 > X0 ? 1 : -1, SY = Y1 > Y0 ? 1 : -1;
    const bool XMajor = DX >= DY;
    for (int Major = 0; Major < (XMajor ? W : H); ++Major) {
      const i64 N = XMajor ? (Major - i64(X0)) * SX : (Major - i64(Y0)) * SY;
      if (N < 0 || N >= L)
        continue;
      const i64 Minor = i64((i128(2) * N * M + L) / (i128(2) * L));
      const i64 X = XMajor ? Major : X0 + Minor * SX, Y = XMajor ? Y0 + Minor * SY : Major;
      if (X >= 0 && X < W && Y >= 0 && Y < H)
        Expected.Canvas().SetPixel(int(X), int(Y), kInk);
    }
    ASSERT_EQ(PixelPicture(Drawn, {{kInk, '#'}, {clBlack, '.'}}),
              PixelPicture(Expected, {{kInk, '#'}, {clBlack, '.'}}))
        << "(" << X0 << ", " << Y0 << ") to (" << X1 << ", " << Y1 << ")";
  }
}
TEST_F(SmallBitmap, CopyReadingPastItsSourceLeavesTheRestUnchanged) {
  TBitmap Src(2, 2);
  Src.Canvas().Brush().Color = kInk;
  Src.Canvas().FillRect(Rect(0, 0, 2, 2));
  BitBlt(C, 1, 1, 4, 4, Src.Canvas(), 0, 0, SRCCOPY);   // asks for 4 x 4 of a 2 x 2 source
  BitBlt(C, 6, 4, 2, 2, Src.Canvas(), -1, -1, SRCCOPY); // only the source's (0, 0) exists
  EXPECT_EQ(Picture(), "........\n"
                       ".##.....\n"
                       ".##.....\n"
                       "........\n"
                       "........\n"
                       ".......#\n");
  EXPECT_THROW(BitBlt(C, 0, 0, 1, 1, Src.Canvas(), 0, 0, PATCOPY), EInvalidOperation);
}

TEST_F(SmallBitmap, OverlappingCopyWithinOneBitmapIsCorrect) {
  C.FillRect(Rect(0, 0, 8, 1));
  C.SetPixel(0, 1, kInk);
  C.CopyRect(Rect(0, 2, 8, 4), C, Rect(0, 0, 8, 2)); // downwards over itself
  C.CopyRect(Rect(1, 4, 8, 6), C, Rect(0, 2, 7, 4)); // down and right
  EXPECT_EQ(Picture(), "########\n"
                       "#.......\n"
                       "########\n"
                       "#.......\n"
                       ".#######\n"
                       ".#......\n");
}

// Narrow strips (a frame's sides) are copied without the block copy: within one bitmap, moved
// left, right, up or down over themselves, they must come out as if copied through a buffer.
TEST(Canvas, NarrowStripsCopyOverThemselvesAsThroughABuffer) {
  for (int W = 1; W <= 5; ++W)
    for (int DX = -2; DX <= 2; ++DX)
      for (int DY = -1; DY <= 1; ++DY) {
        TBitmap Bmp(12, 6);
        for (int Y = 0; Y < 6; ++Y)
          for (int X = 0; X < 12; ++X)
            Bmp.ScanLine(Y)[X] = TPixel(Y * 12 + X + 1);
        TBitmap Expected = Bmp;
        const TBitmap Buffer = Bmp;
        const TRect From = Rect(4, 2, 4 + W, 4), To = Rect(4 + DX, 2 + DY, 4 + W + DX, 4 + DY);
        Expected.Canvas().CopyRect(To, Buffer.Canvas(), From);
        Bmp.Canvas().CopyRect(To, Bmp.Canvas(), From);
        for (int Y = 0; Y < 6; ++Y)
          for (int X = 0; X < 12; ++X)
            ASSERT_EQ(Bmp.PixelAt(X, Y), Expected.PixelAt(X, Y))
                << "width " << W << " moved " << DX << "," << DY << " at " << X << "," << Y;
      }
}

// A row repeats its first pixels to its end: the register pattern for 16 pixels, block copies
// for other periods; nothing is written past Count.
TEST(Bitmap, RepeatPixelsRepeatsThePeriodUpToCountOnly) {
  for (const std::size_t Period : {std::size_t(16), std::size_t(3), std::size_t(1)})
    for (std::size_t Count = 0; Count <= 50; ++Count) {
      std::vector<TPixel> Row(52, 0xDEAD);
      for (std::size_t I = 0; I < std::min(Period, Count); ++I)
        Row[I] = TPixel(I + 1);
      RepeatPixels(Row.data(), Count, Period);
      for (std::size_t I = 0; I < Count; ++I)
        ASSERT_EQ(Row[I], TPixel(I % Period + 1)) << Period << " " << Count << " at " << I;
      EXPECT_EQ(Row[Count], 0xDEADu) << Period << " " << Count;
    }
}

// Copies share their pixels until one side is written to; every kind of write parts them.
TEST_F(SmallBitmap, CopiesAreIndependentWhicheverSideIsWritten) {
  struct Write {
    const char* Name;
    void (*Apply)(TBitmap&);
  };
  const Write Writes[] = {
      {"FillRect", [](TBitmap& B) { B.Canvas().FillRect(Rect(0, 0, 1, 1)); }},
      {"SetPixel", [](TBitmap& B) { B.Canvas().SetPixel(0, 0, kInk); }},
      {"LineTo",
       [](TBitmap& B) {
         B.Canvas().MoveTo(0, 0);
         B.Canvas().LineTo(1, 0);
       }},
      {"CopyRect onto itself",
       [](TBitmap& B) { B.Canvas().CopyRect(Rect(0, 0, 1, 1), B.Canvas(), Rect(1, 0, 2, 1)); }},
      {"ScanLine", [](TBitmap& B) { B.ScanLine(0)[0] = ColorToPixel(kInk); }},
  };
  C.SetPixel(1, 0, kInk);
  const std::string Before = Picture();
  for (const Write& W : Writes) {
    for (const bool WriteTheCopy : {true, false}) {
      SetUp();
      C.SetPixel(1, 0, kInk);
      TBitmap Copy = Bmp;
      EXPECT_TRUE(Copy.SharesPixels());
      TBitmap& Written = WriteTheCopy ? Copy : Bmp;
      const TBitmap& Kept = WriteTheCopy ? Bmp : Copy;
      Written.Canvas().Brush().Color = kInk;
      Written.Canvas().Pen().Color = kInk;
      W.Apply(Written);
      EXPECT_FALSE(Kept.SharesPixels()) << W.Name;
      EXPECT_EQ(PixelPicture(Kept, {{kSentinel, '.'}, {kInk, '#'}}), Before)
          << W.Name << (WriteTheCopy ? " on the copy" : " on the original");
      EXPECT_EQ(Written.Canvas().GetPixel(0, 0), kInk) << W.Name;
    }
  }
}

// A copy from a duplicate onto the bitmap it was made from reads the pixels as they were.
TEST_F(SmallBitmap, CopyFromADuplicateOntoItsOriginal) {
  C.FillRect(Rect(0, 0, 8, 1));
  const TBitmap Duplicate = Bmp;
  C.CopyRect(Rect(0, 1, 8, 6), Duplicate.Canvas(), Rect(0, 0, 8, 5));
  EXPECT_EQ(Picture(), "########\n"
                       "########\n"
                       "........\n"
                       "........\n"
                       "........\n"
                       "........\n");
  EXPECT_EQ(PixelPicture(Duplicate, {{kSentinel, '.'}, {kInk, '#'}}), "########\n"
                                                                      "........\n"
                                                                      "........\n"
                                                                      "........\n"
                                                                      "........\n"
                                                                      "........\n");
}

TEST(Bitmap, ResizeKeepsSharedPixelsAndRejectsBadSizes) {
  TBitmap B(2, 2);
  B.Canvas().SetPixel(1, 1, 0xABCDEF);
  B.SetHeight(3);
  B.SetWidth(4);
  EXPECT_EQ(B.Canvas().GetPixel(1, 1), 0xABCDEFu);
  EXPECT_EQ(B.Canvas().GetPixel(3, 2), clBlack);
  struct Bad {
    int W, H;
  };
  for (const Bad Size : {Bad{-1, 1}, Bad{1, -1}, Bad{70000, 70000}, Bad{0x7FFFFFFF, 2}}) {
    EXPECT_THROW(B.SetSize(Size.W, Size.H), EInvalidGraphic) << Size.W << "x" << Size.H;
    EXPECT_EQ(B.Width(), 4);
    EXPECT_EQ(B.Height(), 3);
  }
  B.SetSize(0, 0);
  EXPECT_TRUE(B.Empty());
  B.Canvas().FillRect(Rect(0, 0, 5, 5)); // nothing to write, nothing breaks
}

TEST(Bitmap, TransparentDrawSkipsTheBottomLeftColour) {
  TBitmap Glyph(2, 2);
  Glyph.Canvas().SetPixel(0, 0, 0x0000FF);
  Glyph.Canvas().SetPixel(1, 0, 0x00FF00);
  Glyph.Canvas().SetPixel(0, 1, 0xFF00FF); // key colour
  Glyph.Canvas().SetPixel(1, 1, 0xFF00FF);
  TBitmap Dst(3, 3);
  Dst.Canvas().Brush().Color = clWhite;
  Dst.Canvas().FillRect(Rect(0, 0, 3, 3));
  Glyph.SetTransparent(true);
  Dst.Canvas().Draw(1, 1, Glyph);
  EXPECT_EQ(Dst.Canvas().GetPixel(1, 1), 0x0000FFu);
  EXPECT_EQ(Dst.Canvas().GetPixel(2, 1), 0x00FF00u);
  EXPECT_EQ(Dst.Canvas().GetPixel(1, 2), 0xFFFFFFu);
  Dst.Canvas().Draw(-1, -1, Glyph); // partly outside: clipped
  EXPECT_EQ(Dst.Canvas().GetPixel(0, 0), 0xFFFFFFu);
}
