#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "support/PixelPicture.h"

namespace {

constexpr TColor kSentinel = 0x123456;
constexpr TColor kPen = 0x0000FF;
constexpr TColor kBrush = 0x00FF00;

// A bitmap filled with a sentinel colour, drawn as rows of '.' (sentinel), '#' (pen), 'o'
// (brush), 'x' (the sentinel inverted) and '?' (anything else).
struct Sheet {
  TBitmap Bmp;
  TCanvas& C;
  Sheet(int W, int H) : Bmp(W, H), C(Bmp.Canvas()) {
    C.Brush().Color = kSentinel;
    C.FillRect(Rect(0, 0, W, H));
    C.Pen().Color = kPen;
    C.Brush().Color = kBrush;
  }
  void ClearBrush() { C.Brush().Style = bsClear; }
  std::string Picture() const {
    return PixelPicture(
        Bmp, {{kSentinel, '.'}, {kPen, '#'}, {kBrush, 'o'}, {kSentinel ^ 0xFFFFFF, 'x'}});
  }
  // The pixels drawn in the pen colour, in bitmap coordinates.
  std::set<std::pair<int, int>> Outline() const {
    std::set<std::pair<int, int>> S;
    for (int Y = 0; Y < Bmp.Height(); ++Y)
      for (int X = 0; X < Bmp.Width(); ++X)
        if (PixelToColor(Bmp.PixelAt(X, Y)) == kPen)
          S.insert({X, Y});
    return S;
  }
};

} // namespace

TEST(RoundRect, ButtonCornersLeaveOutOnlyTheCornerPixel) {
  Sheet S(14, 9);
  S.ClearBrush();
  S.C.RoundRect(1, 1, 13, 8, 5, 5); // a 12 x 7 button outline, as the enabled look draws it
  EXPECT_EQ(S.Picture(), "..............\n"
                         "..##########..\n"
                         ".#..........#.\n"
                         ".#..........#.\n"
                         ".#..........#.\n"
                         ".#..........#.\n"
                         ".#..........#.\n"
                         "..##########..\n"
                         "..............\n");
}

TEST(RoundRect, SolidBrushFillsInsideTheOutlineOnly) {
  Sheet S(14, 9);
  S.C.RoundRect(1, 1, 13, 8, 5, 5);
  EXPECT_EQ(S.Picture(), "..............\n"
                         "..##########..\n"
                         ".#oooooooooo#.\n"
                         ".#oooooooooo#.\n"
                         ".#oooooooooo#.\n"
                         ".#oooooooooo#.\n"
                         ".#oooooooooo#.\n"
                         "..##########..\n"
                         "..............\n");
  // A clear pen leaves the same shape filled, outline pixels included.
  Sheet T(14, 9);
  T.C.Pen().Style = psClear;
  T.C.RoundRect(1, 1, 13, 8, 5, 5);
  EXPECT_EQ(T.Picture(), "..............\n"
                         "..oooooooooo..\n"
                         ".oooooooooooo.\n"
                         ".oooooooooooo.\n"
                         ".oooooooooooo.\n"
                         ".oooooooooooo.\n"
                         ".oooooooooooo.\n"
                         "..oooooooooo..\n"
                         "..............\n");
}

TEST(RoundRect, CornerSizesAreMagnitudesAndReversedCornersDrawTheSame) {
  // The disabled look asks for -6 x -6: the same as 6 x 6, which at this size rounds like 5 x 5.
  Sheet Negative(14, 9), Positive(14, 9), Five(14, 9), Reversed(14, 9);
  Negative.C.RoundRect(1, 1, 13, 8, -6, -6);
  Positive.C.RoundRect(1, 1, 13, 8, 6, 6);
  Five.C.RoundRect(1, 1, 13, 8, 5, 5);
  Reversed.C.RoundRect(13, 8, 1, 1, 6, -6);
  EXPECT_EQ(Negative.Picture(), Positive.Picture());
  EXPECT_EQ(Negative.Picture(), Five.Picture());
  EXPECT_EQ(Negative.Picture(), Reversed.Picture());
}

TEST(RoundRect, OversizedCornersAreClampedToTheRectangle) {
  Sheet Huge(14, 9), Exact(14, 9);
  Huge.ClearBrush();
  Exact.ClearBrush();
  Huge.C.RoundRect(1, 1, 13, 8, 100, -100);
  Exact.C.RoundRect(1, 1, 13, 8, 12, 7);
  EXPECT_EQ(Huge.Picture(), "..............\n"
                            "....######....\n"
                            "..##......##..\n"
                            ".#..........#.\n"
                            ".#..........#.\n"
                            ".#..........#.\n"
                            "..##......##..\n"
                            "....######....\n"
                            "..............\n");
  EXPECT_EQ(Huge.Picture(), Exact.Picture());
}

TEST(RoundRect, DegenerateRectangles) {
  struct Case {
    TRect R;
    int W, H;
    const char* Picture;
  };
  const Case Cases[] = {
      {Rect(1, 1, 1, 4), 5, 5, "....\n....\n....\n....\n"}, // empty: nothing
      {Rect(1, 0, 2, 4), 5, 5, ".#..\n.#..\n.#..\n.#..\n"}, // one column
      {Rect(0, 1, 4, 3), 5, 5, "....\n####\n####\n....\n"}, // two rows: no room to round
      {Rect(0, 0, 3, 3), 0, 0, "###.\n#o#.\n###.\n....\n"}, // no corner: a rectangle
      {Rect(0, 0, 3, 3), 3, 3, ".#..\n#o#.\n.#..\n....\n"}, // the smallest round corner
  };
  for (const Case& C : Cases) {
    Sheet S(4, 4);
    S.C.RoundRect(C.R.Left, C.R.Top, C.R.Right, C.R.Bottom, C.W, C.H);
    EXPECT_EQ(S.Picture(), C.Picture) << C.R.Left << "," << C.R.Top << "," << C.R.Right << ","
                                      << C.R.Bottom << " corner " << C.W << "x" << C.H;
  }
}

// Every outline, whatever its corner size, is one closed line one pixel thick: no 2 x 2 block
// of outline pixels, every pixel joined to at least two others, and no gap through which the
// inside leaks out (a 4-connected flood from the centre stays inside). It is also symmetric,
// since all four quarters are the same ellipse.
TEST(RoundRect, OutlineIsAClosedOnePixelLineForEveryCornerSize) {
  for (int CW = 0; CW <= 24; ++CW) {
    for (int CH = 0; CH <= 24; ++CH) {
      const int W = CW + 3, H = CH + 3;
      Sheet S(W + 2, H + 2); // a one-pixel margin all round
      S.ClearBrush();
      S.C.RoundRect(1, 1, W + 1, H + 1, CW, CH);
      const auto Outline = S.Outline();
      const std::string Where = "corner " + std::to_string(CW) + "x" + std::to_string(CH);
      for (const auto& [X, Y] : Outline) {
        int Near = 0;
        for (int DY = -1; DY <= 1; ++DY)
          for (int DX = -1; DX <= 1; ++DX)
            Near += (DX || DY) && Outline.count({X + DX, Y + DY});
        ASSERT_GE(Near, 2) << Where << " loose end at " << X << "," << Y << "\n" << S.Picture();
        ASSERT_FALSE(Outline.count({X + 1, Y}) && Outline.count({X, Y + 1}) &&
                     Outline.count({X + 1, Y + 1}))
            << Where << " thick at " << X << "," << Y << "\n"
            << S.Picture();
        ASSERT_TRUE(Outline.count({W + 1 - X, Y}) && Outline.count({X, H + 1 - Y}))
            << Where << " not symmetric\n"
            << S.Picture();
      }
      std::set<std::pair<int, int>> Seen;
      std::vector<std::pair<int, int>> Todo{{(W + 2) / 2, (H + 2) / 2}};
      while (!Todo.empty()) {
        const auto P = Todo.back();
        Todo.pop_back();
        if (Outline.count(P) || !Seen.insert(P).second)
          continue;
        const auto [X, Y] = P;
        ASSERT_TRUE(X > 0 && Y > 0 && X < W + 1 && Y < H + 1)
            << Where << " leaks at " << X << "," << Y << "\n"
            << S.Picture();
        Todo.insert(Todo.end(), {{X + 1, Y}, {X - 1, Y}, {X, Y + 1}, {X, Y - 1}});
      }
    }
  }
}

TEST(RoundRect, ClipsToTheBitmapTheClipRectAndFollowsTheOrigin) {
  // The reference: the whole shape on a bitmap big enough, shifted by (3, 2).
  Sheet Whole(20, 12);
  Whole.C.RoundRect(3, 2, 15, 9, 5, 5);
  // The same shape seen through an origin that puts its bottom-right quarter on a small bitmap.
  Sheet Part(8, 5);
  Part.C.SetOrigin({-9, -5});
  Part.C.RoundRect(3, 2, 15, 9, 5, 5);
  for (int Y = 0; Y < 5; ++Y)
    for (int X = 0; X < 8; ++X)
      EXPECT_EQ(Part.Bmp.PixelAt(X, Y), Whole.Bmp.PixelAt(X + 9, Y + 5)) << X << "," << Y;
  // A clip rectangle keeps every write inside it.
  Sheet Clipped(14, 9);
  Clipped.C.SetClipRect(Rect(0, 0, 4, 3));
  Clipped.C.RoundRect(1, 1, 13, 8, 5, 5);
  EXPECT_EQ(Clipped.Picture(), "..............\n"
                               "..##..........\n"
                               ".#oo..........\n"
                               "..............\n"
                               "..............\n"
                               "..............\n"
                               "..............\n"
                               "..............\n"
                               "..............\n");
}

// Rows are drawn by kind (corner rows, the straight sides between them, the top and bottom
// edges): seen through a one-row clip, each row must come out as in the whole shape, for odd
// and even corners, square corners, a clear pen or brush, and shapes left and above the origin.
TEST(RoundRect, EachRowDrawsAsInTheWholeShapeThroughAOneRowClip) {
  struct TCase {
    TRect R;
    int CW, CH;
    bool Pen, Brush;
    TPoint Origin;
  };
  const TCase Cases[] = {
      {Rect(1, 1, 13, 10), 5, 5, true, false, {0, 0}},
      {Rect(1, 1, 13, 10), -6, -6, true, true, {0, 0}},
      {Rect(1, 1, 13, 10), 0, 0, true, true, {0, 0}},
      {Rect(1, 1, 13, 10), 4, 9, false, true, {0, 0}},
      {Rect(-4, -7, 8, 2), 7, 6, true, true, {5, 8}},
      {Rect(0, 0, 12, 3), 5, 5, true, true, {1, 1}},
  };
  for (const TCase& Case : Cases) {
    auto Draw = [&](Sheet& S) {
      S.C.SetOrigin(Case.Origin);
      if (!Case.Pen)
        S.C.Pen().Style = psClear;
      if (!Case.Brush)
        S.ClearBrush();
      S.C.RoundRect(Case.R.Left, Case.R.Top, Case.R.Right, Case.R.Bottom, Case.CW, Case.CH);
    };
    Sheet Whole(16, 12);
    Draw(Whole);
    for (int Y = 0; Y < 12; ++Y) {
      Sheet Row(16, 12);
      Row.C.SetClipRect(Rect(0, Y, 16, Y + 1)); // set before the origin: bitmap coordinates
      Draw(Row);
      for (int X = 0; X < 16; ++X)
        EXPECT_EQ(Row.Bmp.PixelAt(X, Y), Whole.Bmp.PixelAt(X, Y))
            << Case.CW << "x" << Case.CH << " row " << Y << " column " << X;
    }
  }
}

TEST(RoundRect, HugeShapesCostOnlyTheirVisibleRows) {
  // Corners of two billion pixels: the bitmap lies deep inside the fill.
  Sheet S(6, 4);
  const int Big = std::numeric_limits<int>::max();
  S.C.RoundRect(-Big, -Big, Big, Big, Big, Big);
  EXPECT_EQ(S.Picture(), "oooooo\noooooo\noooooo\noooooo\n");
  Sheet Edge(6, 4);
  Edge.C.RoundRect(0, 0, Big, Big, Big, Big); // only the far-away ellipse's top-left edge shows
  EXPECT_EQ(Edge.Picture(), "......\n......\n......\n......\n");
}

// Corner outlines are remembered between calls: shapes that differ only in width or height,
// more of them than are remembered at once, must each draw what they drew the first time.
TEST(RoundRect, EachCornerShapeDrawsTheSameWhateverWasDrawnBefore) {
  const std::pair<int, int> Corners[] = {{5, 5}, {3, 24}, {24, 3}, {-12, -12}, {17, 17}, {9, 31}};
  std::vector<std::string> First;
  for (int Round = 0; Round < 2; ++Round) {
    for (std::size_t I = 0; I < std::size(Corners); ++I) {
      Sheet S(40, 40);
      S.C.RoundRect(1, 1, 39, 39, Corners[I].first, Corners[I].second);
      if (Round == 0)
        First.push_back(S.Picture());
      else
        EXPECT_EQ(S.Picture(), First[I]) << Corners[I].first << " x " << Corners[I].second;
    }
  }
  // The shapes are really different, so a wrong remembered outline would show.
  EXPECT_EQ(std::set<std::string>(First.begin(), First.end()).size(), std::size(Corners));
}

// A sheet whose brush is white and whose text colour is black, so that the focus rectangle's
// dots are the sentinel inverted and the pixels between them stay.
namespace {
struct FocusSheet : Sheet {
  FocusSheet(int W, int H) : Sheet(W, H) { C.Brush().Color = clWhite; }
};
} // namespace

TEST(DrawFocusRect, InvertsTheBitmapAlignedDotsOfTheEdges) {
  FocusSheet S(8, 6);
  S.C.DrawFocusRect(Rect(1, 1, 7, 5));
  EXPECT_EQ(S.Picture(), "........\n"
                         ".x.x.x..\n"
                         "......x.\n"
                         ".x......\n"
                         "..x.x.x.\n"
                         "........\n");
}

TEST(DrawFocusRect, DotsStayAlignedToTheBitmapUnderAnOrigin) {
  FocusSheet Shifted(8, 6), Direct(8, 6);
  Shifted.C.SetOrigin({1, 0});
  Shifted.C.DrawFocusRect(Rect(0, 1, 6, 5)); // lands on bitmap (1, 1, 7, 5)
  Direct.C.DrawFocusRect(Rect(1, 1, 7, 5));
  EXPECT_EQ(Shifted.Picture(), Direct.Picture());
}

TEST(DrawFocusRect, DrawingTwiceRestoresEveryPixel) {
  const TRect Cases[] = {Rect(1, 1, 7, 5), Rect(0, 0, 8, 6), Rect(2, 1, 3, 5),
                         Rect(1, 2, 7, 3), Rect(2, 2, 3, 3), Rect(-3, -2, 5, 4)};
  for (const TRect& R : Cases) {
    FocusSheet S(8, 6);
    const std::string Before = S.Picture();
    S.C.DrawFocusRect(R);
    EXPECT_NE(S.Picture(), Before) << "nothing inverted for " << R.Left << "," << R.Top;
    S.C.DrawFocusRect(R);
    EXPECT_EQ(S.Picture(), Before) << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom;
  }
}

TEST(DrawFocusRect, ThinRectanglesInvertEachPixelOnce) {
  FocusSheet Column(4, 6);
  Column.C.DrawFocusRect(Rect(1, 0, 2, 6)); // left and right edges are the same column
  EXPECT_EQ(Column.Picture(), "....\n.x..\n....\n.x..\n....\n.x..\n");
  FocusSheet Row(6, 3);
  Row.C.DrawFocusRect(Rect(0, 1, 6, 2)); // top and bottom edges are the same row
  EXPECT_EQ(Row.Picture(), "......\n.x.x.x\n......\n");
}

TEST(DrawFocusRect, ClipsToTheClipRect) {
  FocusSheet S(8, 6);
  S.C.SetClipRect(Rect(0, 0, 4, 6));
  S.C.DrawFocusRect(Rect(1, 1, 7, 5));
  EXPECT_EQ(S.Picture(), "........\n"
                         ".x.x....\n"
                         "........\n"
                         ".x......\n"
                         "..x.....\n"
                         "........\n");
}

// The dots are the pattern's set bits, XORed with the device's background colour; the pixels
// between them its clear bits, XORed with the text colour. A solid brush, when a primitive
// selects it, sets the background colour; text output sets the text colour from the font; a
// new device has black text on a white background.
TEST(DrawFocusRect, DotsTakeTheBackgroundColourAndGapsTheTextColour) {
  struct Case {
    const char* Name;
    std::function<void(TCanvas&)> Prepare;
    TColor Dot;
    TColor Gap;
  };
  const Case Cases[] = {
      {"a new device", [](TCanvas&) {}, 0xFFFFFF, 0},
      {"a solid brush, selected by the focus rectangle",
       [](TCanvas& C) {
         C.Brush() = TBrush{0x808080, bsSolid};
       },
       0x808080, 0},
      {"a solid brush in a system colour",
       [](TCanvas& C) {
         C.Brush() = TBrush{clAppWorkSpace, bsSolid};
       },
       0x808080, 0},
      {"the last solid brush selected, then a clear one",
       [](TCanvas& C) {
         C.Brush() = TBrush{0x0000FF, bsSolid};
         C.FillRect(Rect(20, 20, 21, 21)); // past the bitmap: selects the brush, draws nothing
         C.Brush().Style = bsClear;
       },
       0x0000FF, 0},
      {"text drawn in a colour",
       [](TCanvas& C) {
         C.Font().SetColor(0x00FF00);
         C.TextOut(20, 20, "x");
       },
       0xFFFFFF, 0x00FF00},
      {"a font colour not yet used for text", [](TCanvas& C) { C.Font().SetColor(0x00FF00); },
       0xFFFFFF, 0},
      {"a new paint after both",
       [](TCanvas& C) {
         C.Brush() = TBrush{0x0000FF, bsSolid};
         C.FillRect(Rect(20, 20, 21, 21));
         C.Font().SetColor(0x00FF00);
         C.TextOut(20, 20, "x");
         C.Brush().Style = bsClear;
         C.ResetDeviceColors();
       },
       0xFFFFFF, 0},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    TBitmap Bmp(8, 6);
    TCanvas& C = Bmp.Canvas();
    for (int Y = 0; Y < 6; ++Y)
      for (int X = 0; X < 8; ++X)
        C.SetPixel(X, Y, kSentinel);
    C.Brush().Style = bsClear;
    K.Prepare(C);
    C.DrawFocusRect(Rect(1, 1, 7, 5));
    EXPECT_EQ(C.BackgroundColor(), K.Dot);
    EXPECT_EQ(C.TextColor(), K.Gap);
    // (1, 1) and (6, 2) have x + y even: dots; (2, 1) and (1, 2) lie between them.
    EXPECT_EQ(C.GetPixel(1, 1), kSentinel ^ K.Dot);
    EXPECT_EQ(C.GetPixel(6, 2), kSentinel ^ K.Dot);
    EXPECT_EQ(C.GetPixel(2, 1), kSentinel ^ K.Gap);
    EXPECT_EQ(C.GetPixel(1, 2), kSentinel ^ K.Gap);
    EXPECT_EQ(C.GetPixel(3, 3), kSentinel) << "inside the rectangle";
    EXPECT_EQ(C.GetPixel(7, 1), kSentinel) << "right of it";
    C.DrawFocusRect(Rect(1, 1, 7, 5));
    for (int Y = 0; Y < 6; ++Y)
      for (int X = 0; X < 8; ++X)
        ASSERT_EQ(C.GetPixel(X, Y), kSentinel) << "drawn twice, at " << X << "," << Y;
  }
}
