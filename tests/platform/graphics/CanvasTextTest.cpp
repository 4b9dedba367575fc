#include <gtest/gtest.h>

#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "support/PixelPicture.h"
#include "system/Utf8.h"

namespace {

constexpr TColor kSentinel = 0x123456;
constexpr TColor kBrush = 0x00FF00;

// A bitmap filled with a sentinel colour and a canvas set for the program's caption font:
// "MS Sans Serif" at -11 (the 8-point bitmap face), black ink, clear brush.
struct TextSheet {
  TBitmap Bmp;
  TCanvas& C;
  TextSheet(int W, int H) : Bmp(W, H), C(Bmp.Canvas()) {
    C.Brush().Color = kSentinel;
    C.FillRect(Rect(0, 0, W, H));
    C.Brush().Color = kBrush;
    C.Brush().Style = bsClear;
    C.Font().SetName("MS Sans Serif");
    C.Font().SetHeight(-11);
    C.Font().SetColor(clBlack);
  }
  // Rows of '.' (sentinel), '#' (black ink), 'o' (brush) and '?' (anything else).
  std::string Picture() const {
    return PixelPicture(Bmp, {{kSentinel, '.'}, {clBlack, '#'}, {kBrush, 'o'}});
  }
  // The bounding box of the pixels of colour Color, empty when there are none.
  TRect BoxOf(TColor Color) const {
    TRect Box{Bmp.Width(), Bmp.Height(), 0, 0};
    for (int Y = 0; Y < Bmp.Height(); ++Y)
      for (int X = 0; X < Bmp.Width(); ++X)
        if (PixelToColor(Bmp.PixelAt(X, Y)) == Color)
          Box = {std::min(Box.Left, X), std::min(Box.Top, Y), std::max(Box.Right, X + 1),
                 std::max(Box.Bottom, Y + 1)};
    return Box.IsEmpty() ? TRect{} : Box;
  }
  // Whether every pixel is the sentinel or one of the two given colours.
  bool OnlyColours(TColor A, TColor B) const {
    for (int Y = 0; Y < Bmp.Height(); ++Y)
      for (int X = 0; X < Bmp.Width(); ++X) {
        const TColor P = PixelToColor(Bmp.PixelAt(X, Y));
        if (P != kSentinel && P != A && P != B)
          return false;
      }
    return true;
  }
};

// What TextOut draws at (X, Y), clipped to Clip: the reference for DrawText's placement.
std::string TextOutPicture(int W, int H, int X, int Y, const std::string& Text, TRect Clip) {
  TextSheet S(W, H);
  S.C.SetClipRect(Clip);
  S.C.TextOut(X, Y, Text);
  return S.Picture();
}

std::string DrawTextPicture(int W, int H, const std::string& Text, TRect R, unsigned Flags) {
  TextSheet S(W, H);
  S.C.DrawText(Text, R, Flags);
  return S.Picture();
}

constexpr unsigned kCaption = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

} // namespace

TEST(CanvasText, TextOutDrawsTheClassicBitmapGlyphs) {
  TextSheet S(13, 13);
  S.C.TextOut(0, 0, "Vo");
  EXPECT_EQ(S.Picture(), ".............\n"
                         ".............\n"
                         "#.....#......\n"
                         "#.....#......\n"
                         ".#...#.......\n"
                         ".#...#...###.\n"
                         ".#...#..#...#\n"
                         "..#.#...#...#\n"
                         "..#.#...#...#\n"
                         "..#.#...#...#\n"
                         "...#.....###.\n"
                         ".............\n"
                         ".............\n");
  EXPECT_EQ(S.C.PenPos(), (TPoint{13, 0}));
  EXPECT_EQ(S.C.TextExtent("Vo"), (TPoint{13, 13}));
  EXPECT_EQ(S.C.TextExtent("Vo Veva"), (TPoint{41, 13}));
  EXPECT_EQ(S.C.TextExtent(""), (TPoint{0, 13}));
}

TEST(CanvasText, ButtonCaptionsSitCentredInMonochromeInk) {
  struct Case {
    const char* Caption;
    TRect Ink;
  };
  // The enabled button's caption box, 249 x 17 less 4 pixels each side: cells 41
  // and 40 wide start at x = 4 + (241 - 41) / 2 = 104 (and 4 + 201 / 2, also 104) and
  // y = (17 - 13) / 2 = 2, so the capitals' first ink row is y = 4.
  // The a fills the last column of its advance; the r leaves one blank.
  const Case Cases[] = {{"Vo Veva", Rect(104, 4, 145, 13)}, {"Zovovar", Rect(104, 4, 144, 13)}};
  for (const Case& Cs : Cases) {
    TextSheet S(249, 17);
    S.C.Brush().Style = bsSolid;
    S.C.Brush().Color = clWhite;
    S.C.FillRect(Rect(0, 0, 249, 17));
    S.C.Brush().Style = bsClear;
    TRect R = Rect(4, 0, 245, 17);
    EXPECT_EQ(S.C.DrawText(Cs.Caption, R, kCaption), 13);
    EXPECT_EQ(S.BoxOf(clBlack), Cs.Ink) << Cs.Caption;
    EXPECT_TRUE(S.OnlyColours(clWhite, clBlack)) << Cs.Caption << ": ink is not monochrome";
  }
  TextSheet V(249, 17);
  TRect R = Rect(4, 0, 245, 17);
  V.C.DrawText("Vo Veva", R, kCaption);
  EXPECT_EQ(V.C.GetPixel(104, 4), clBlack);  // the V's left arm
  EXPECT_EQ(V.C.GetPixel(110, 4), clBlack);  // its right arm
  EXPECT_EQ(V.C.GetPixel(107, 12), clBlack); // its point on the baseline row
  EXPECT_EQ(V.C.GetPixel(107, 11), kSentinel);
}

TEST(CanvasText, CentringTruncatesTowardZeroBothWays) {
  // "Vo" is a 13 x 13 cell; rectangles wider, narrower, taller and shorter than it.
  const TRect Rects[] = {Rect(2, 1, 15, 14), Rect(2, 1, 16, 15), Rect(2, 1, 21, 20),
                         Rect(2, 1, 12, 9),  Rect(3, 2, 11, 10), Rect(0, 0, 24, 13)};
  for (const TRect& R : Rects) {
    const int X = R.Left + (R.Width() - 13) / 2, Y = R.Top + (R.Height() - 13) / 2;
    EXPECT_EQ(DrawTextPicture(24, 20, "Vo", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE),
              TextOutPicture(24, 20, X, Y, "Vo", R))
        << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom;
  }
  const TRect R = Rect(1, 1, 23, 19);
  EXPECT_EQ(DrawTextPicture(24, 20, "Vo", R, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE),
            TextOutPicture(24, 20, 23 - 13, 19 - 13, "Vo", R));
  // Without DT_SINGLELINE the vertical flags do not apply.
  EXPECT_EQ(DrawTextPicture(24, 20, "Vo", R, DT_RIGHT | DT_VCENTER),
            TextOutPicture(24, 20, 23 - 13, 1, "Vo", R));
}

TEST(CanvasText, EndEllipsisCutsWhatDoesNotFit) {
  struct Case {
    int Width;
    const char* Shown; // advances: V 7, o 6, space 3, e 6, v 6, a 6, "." 3
  };
  const Case Cases[] = {{41, "Vo Veva"}, {40, "Vo Ve..."}, {30, "Vo ..."}, {16, "V..."},
                        {15, "..."},     {5, "..."},       {0, "..."}};
  for (const Case& Cs : Cases) {
    const TRect R = Rect(1, 1, 1 + Cs.Width, 15);
    EXPECT_EQ(DrawTextPicture(48, 16, "Vo Veva", R, DT_SINGLELINE | DT_END_ELLIPSIS),
              TextOutPicture(48, 16, 1, 1, Cs.Shown, R))
        << Cs.Width;
    TRect Calc = R;
    TextSheet S(1, 1);
    S.C.DrawText("Vo Veva", Calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(Calc.Width(), S.C.TextExtent(Cs.Shown).X) << Cs.Width;
  }
  // Nothing to cut shows nothing, even in a rectangle of negative width.
  TextSheet Blank(48, 16);
  EXPECT_EQ(
      DrawTextPicture(48, 16, "", Rect(5, 1, 1, 15), DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP),
      Blank.Picture());
  // Without the flag the text is only clipped.
  const TRect R = Rect(1, 1, 31, 15);
  EXPECT_EQ(DrawTextPicture(48, 16, "Vo Veva", R, DT_SINGLELINE),
            TextOutPicture(48, 16, 1, 1, "Vo Veva", R));
}

TEST(CanvasText, AmpersandPrefixesUnderlineOrEscape) {
  const TRect Box = Rect(0, 0, 20, 13);
  // "&V" underlines the V across its 7-pixel advance on row 12, one pixel below the baseline
  // row and so one pixel clear of the letter.
  TextSheet Under(20, 13);
  TRect R = Box;
  Under.C.DrawText("&Vo", R, DT_SINGLELINE);
  std::string Expected = TextOutPicture(20, 13, 0, 0, "Vo", Box);
  Expected.replace(12 * 21, 7, "#######");
  EXPECT_EQ(Under.Picture(), Expected);

  struct Case {
    const char* Text;
    unsigned Flags;
    const char* Shown;
  };
  const Case Cases[] = {
      {"V&&o", 0, "V&o"},          // "&&" is one "&"
      {"Vo&", 0, "Vo"},            // a last lone "&" shows nothing
      {"&Vo", DT_NOPREFIX, "&Vo"}, // no prefix processing at all
      {"&&&&", 0, "&&"},
  };
  for (const Case& Cs : Cases)
    EXPECT_EQ(DrawTextPicture(20, 13, Cs.Text, Box, DT_SINGLELINE | Cs.Flags),
              TextOutPicture(20, 13, 0, 0, Cs.Shown, Box))
        << Cs.Text;
}

TEST(CanvasText, OnlyTheLastMarkedCharacterIsUnderlined) {
  // The accelerator is the character after the last single "&": only it is underlined, the
  // other marked characters show plain, and an "&&" or a lone "&" at the end marks nothing.
  struct Case {
    const char* Text;
    const char* Shown;
    int Underlined; // the index in Shown of the one underlined character
  };
  const Case Cases[] = {
      {"&W&M", "WM", 1},   {"&V&o", "Vo", 1},   {"&Vo&o", "Voo", 2},
      {"&V&&o", "V&o", 0}, {"V&&&o", "V&o", 2}, {"&V&o&", "Vo", 1},
  };
  const TRect Box = Rect(0, 0, 30, 13);
  for (const Case& Cs : Cases) {
    TextSheet Sheet(30, 13);
    const std::string Shown = Cs.Shown;
    const int From = Sheet.C.TextExtent(Shown.substr(0, Cs.Underlined)).X;
    const int Width = Sheet.C.TextExtent(Shown.substr(Cs.Underlined, 1)).X;
    std::string Expected = TextOutPicture(30, 13, 0, 0, Shown, Box);
    Expected.replace(12 * 31 + From, Width, std::string(Width, '#'));
    EXPECT_EQ(DrawTextPicture(30, 13, Cs.Text, Box, DT_SINGLELINE), Expected) << Cs.Text;
  }
}

TEST(CanvasText, SolidBrushBoxesTheTextClearBrushLeavesTheBackground) {
  TextSheet Opaque(24, 20);
  Opaque.C.Brush().Style = bsSolid;
  TRect R = Rect(2, 1, 22, 19);
  Opaque.C.DrawText("Vo", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The box is the text's cell: 13 x 13 at (2 + (20 - 13) / 2, 1 + (18 - 13) / 2) = (5, 3).
  TRect Cell = Rect(5, 3, 18, 16);
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 24; ++X) {
      const TColor P = Opaque.C.GetPixel(X, Y);
      if (Cell.Contains({X, Y}))
        EXPECT_TRUE(P == kBrush || P == clBlack) << X << "," << Y;
      else
        EXPECT_EQ(P, kSentinel) << X << "," << Y;
    }
  EXPECT_EQ(Opaque.BoxOf(clBlack), Rect(5, 5, 18, 14));

  TextSheet Clear(24, 20);
  R = Rect(2, 1, 22, 19);
  Clear.C.DrawText("Vo", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(Clear.BoxOf(kBrush), TRect{});
  EXPECT_EQ(Clear.BoxOf(clBlack), Rect(5, 5, 18, 14));

  // In a rectangle shorter than the line the box is clipped to the rectangle.
  TextSheet Short(24, 20);
  Short.C.Brush().Style = bsSolid;
  R = Rect(2, 4, 22, 12);
  Short.C.DrawText("Vo", R, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  const TRect Union = UnionRect(Short.BoxOf(kBrush), Short.BoxOf(clBlack));
  EXPECT_EQ(Union, Rect(5, 4, 18, 12));
}

TEST(CanvasText, TextIsClippedToTheRectangleUnlessNoClip) {
  const TRect R = Rect(2, 3, 8, 9);
  TextSheet Clipped(16, 14);
  TRect RC = R;
  Clipped.C.DrawText("Vo", RC, DT_SINGLELINE);
  const TRect Ink = Clipped.BoxOf(clBlack);
  EXPECT_FALSE(Ink.IsEmpty());
  EXPECT_EQ(IntersectRect(Ink, R), Ink);

  TextSheet Free(16, 14);
  TRect RF = R;
  Free.C.DrawText("Vo", RF, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_EQ(Free.Picture(), TextOutPicture(16, 14, 2, 3, "Vo", Rect(0, 0, 16, 14)));

  // The canvas clip and origin apply as well, and text past the bitmap is simply cut.
  TextSheet Shifted(16, 14);
  Shifted.C.SetOrigin({5, 0});
  Shifted.C.SetClipRect(Rect(-5, 0, 3, 14));
  TRect RS = Rect(-3, 0, 40, 13);
  Shifted.C.DrawText("Vo", RS, DT_SINGLELINE);
  EXPECT_EQ(Shifted.Picture(), TextOutPicture(16, 14, 2, 0, "Vo", Rect(0, 0, 8, 14)));
  TextSheet Edge(10, 6);
  Edge.C.TextOut(6, -4, "Vo");
  // Cell rows 4..9 of the V show: its arms at columns 1..2 of the cell, x = 7..8.
  EXPECT_EQ(Edge.BoxOf(clBlack), Rect(7, 0, 9, 6));
}

TEST(CanvasText, RightToLeftReadingMovesOuterNeutralsToTheOtherEnds) {
  struct Case {
    const char* Text;
    const char* Shown;
  };
  const Case Cases[] = {
      {"Vo!", "!Vo"},         {" Vo.", ".Vo "},   {"(Vo)", "(Vo)"}, // brackets mirror
      {"Vo Veva", "Vo Veva"}, {"Vo...", "...Vo"}, {"!?", "?!"},
  };
  const TRect Box = Rect(0, 0, 40, 13);
  for (const Case& Cs : Cases)
    EXPECT_EQ(DrawTextPicture(40, 13, Cs.Text, Box, DT_SINGLELINE | DT_NOPREFIX | DT_RTLREADING),
              TextOutPicture(40, 13, 0, 0, Cs.Shown, Box))
        << Cs.Text;
  // Centred text stays centred: the line keeps its width.
  const TRect Wide = Rect(0, 0, 40, 13);
  EXPECT_EQ(DrawTextPicture(40, 13, "Vo!", Wide, DT_CENTER | DT_SINGLELINE | DT_RTLREADING),
            TextOutPicture(40, 13, (40 - 16) / 2, 0, "!Vo", Wide));
  // The underline of a prefixed character travels with it.
  EXPECT_EQ(DrawTextPicture(40, 13, "&Vo!", Box, DT_SINGLELINE | DT_RTLREADING),
            DrawTextPicture(40, 13, "!&Vo", Box, DT_SINGLELINE));
}

TEST(CanvasText, LinesBreakAtLineEndsUnlessSingleLine) {
  TextSheet S(20, 40);
  TRect R = Rect(0, 0, 20, 40);
  EXPECT_EQ(S.C.DrawText("Vo\r\nZo\nV", R, 0), 39);
  TextSheet Expected(20, 40);
  Expected.C.TextOut(0, 0, "Vo");
  Expected.C.TextOut(0, 13, "Zo");
  Expected.C.TextOut(0, 26, "V");
  EXPECT_EQ(S.Picture(), Expected.Picture());
  TRect Calc = Rect(3, 4, 5, 6);
  EXPECT_EQ(S.C.DrawText("Vo\nZovovar", Calc, DT_CALCRECT), 26);
  EXPECT_EQ(Calc, Rect(3, 4, 3 + 40, 4 + 26)); // the wider line, Zovovar, is 40
  TRect One = Rect(3, 4, 5, 6);
  TextSheet Untouched(20, 20);
  const std::string Before = Untouched.Picture();
  EXPECT_EQ(Untouched.C.DrawText("Vo Veva", One, DT_CALCRECT | DT_SINGLELINE), 13);
  EXPECT_EQ(One, Rect(3, 4, 44, 17));
  EXPECT_EQ(Untouched.Picture(), Before); // measuring draws nothing
}

// Text calls reuse their line buffers: a call after a longer or wider text must measure only
// its own lines.
TEST(CanvasText, EachCallMeasuresOnlyItsOwnLines) {
  TextSheet S(60, 40);
  const int Vo = S.C.TextExtent("Vo").X;
  TRect Wide = Rect(0, 0, 0, 0);
  EXPECT_EQ(S.C.DrawText("Zovovar\nZovovar\nZovovar", Wide, DT_CALCRECT), 39);
  EXPECT_EQ(Wide, Rect(0, 0, 40, 39));
  TRect Single = Rect(0, 0, 0, 0);
  EXPECT_EQ(S.C.DrawText("Vo", Single, DT_CALCRECT), 13);
  EXPECT_EQ(Single, Rect(0, 0, Vo, 13));
  TRect Two = Rect(0, 0, 0, 0);
  EXPECT_EQ(S.C.DrawText("V\nVo", Two, DT_CALCRECT), 26);
  EXPECT_EQ(Two, Rect(0, 0, Vo, 26));
}

// A caption drawn again reuses its layout; anything that changes the layout makes a new one.
// Each drawing is compared with the same drawing made after an unrelated text.
TEST(CanvasText, ALayoutIsReusedOnlyForTheSameTextFaceFlagsAndWidth) {
  struct TDraw {
    std::string Text;
    int Height;
    unsigned Flags;
    int Width;
  };
  const TDraw Base{"Zovo&var", -11, kCaption, 60};
  const TDraw Changed[] = {
      Base,
      {"Zovo&vaR", -11, kCaption, 60},               // the text
      {"Zovo&var", -13, kCaption, 60},               // the face
      {"Zovo&var", -11, kCaption | DT_NOPREFIX, 60}, // a layout flag
      {"Zovo&var", -11, kCaption, 30},               // the width, with an ellipsis
      {"Zovo&var", -11, kCaption & ~DT_END_ELLIPSIS, 30},
  };
  // Draws Unrelated (so that no layout is left from before), then Before, then D, and shows D.
  const TDraw Unrelated{"x", -11, DT_SINGLELINE, 70};
  auto Draw = [&Unrelated](const TDraw& Before, const TDraw& D) {
    TextSheet S(70, 20);
    for (const TDraw* Each : {&Unrelated, &Before, &D}) {
      S.C.Brush().Color = kSentinel;
      S.C.Brush().Style = bsSolid;
      S.C.FillRect(Rect(0, 0, 70, 20));
      S.C.Brush().Style = bsClear;
      S.C.Font().SetHeight(Each->Height);
      TRect R = Rect(2, 0, 2 + Each->Width, 20);
      S.C.DrawText(Each->Text, R, Each->Flags);
    }
    return S.Picture();
  };
  for (const TDraw& D : Changed)
    EXPECT_EQ(Draw(Base, D), Draw(Unrelated, D))
        << D.Text << " " << D.Height << " " << std::hex << D.Flags << std::dec << " " << D.Width;
}

// A line is drawn run by run the first time and from one mask of its ink when the same layout
// is drawn again (but run by run still when it is too long for a mask): each time as TextOut
// draws the same text, also where the bitmap's edges cut it.
TEST(CanvasText, LaidOutInkDrawsAsTextOutFirstAndAgainShortOrTooLong) {
  const std::string Long(3000, 'W'); // some 30000 x 8 pixels of ink
  const std::string Short = "Vo Veva";
  struct TCase {
    const std::string* Text;
    TPoint Origin;
  };
  for (const TCase Case : {TCase{&Short, {3, 2}}, TCase{&Short, {-9, -4}}, TCase{&Short, {30, 9}},
                           TCase{&Long, {-29950, 1}}}) {
    TextSheet Reference(70, 14);
    Reference.C.SetOrigin(Case.Origin);
    Reference.C.TextOut(0, 0, *Case.Text);
    ASSERT_NE(Reference.BoxOf(clBlack), TRect{}) << "some ink shows";
    for (const char* Time : {"first", "again"}) {
      TextSheet Drawn(70, 14);
      Drawn.C.SetOrigin(Case.Origin);
      TRect R = Rect(0, 0, 1, 1);
      Drawn.C.DrawText(*Case.Text, R, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
      EXPECT_EQ(Drawn.Picture(), Reference.Picture())
          << Case.Text->size() << " characters at " << Case.Origin.X << ", " << Time;
    }
  }
}

TEST(CanvasText, InkTakesTheFontColourWithSystemColoursResolved) {
  TextSheet S(13, 13);
  S.C.Font().SetColor(clHighlight);
  S.C.TextOut(0, 0, "Vo");
  EXPECT_EQ(S.C.GetPixel(0, 2), ColorToRGB(clHighlight));
  EXPECT_TRUE(S.OnlyColours(ColorToRGB(clHighlight), ColorToRGB(clHighlight)));
}

TEST(CanvasText, UnderlineAndStrikeOutStylesSpanTheLine) {
  TextSheet S(13, 13);
  S.C.Font().SetStyle(fsUnderline | fsStrikeOut);
  S.C.TextOut(0, 0, "Vo");
  const std::string P = S.Picture();
  EXPECT_EQ(P.substr(12 * 14, 13), "#############"); // underline on row 12
  EXPECT_EQ(P.substr(7 * 14, 13), "#############");  // strike-out on row 7
}

TEST(CanvasText, InvalidUtf8DrawsTheReplacementCharacter) {
  const TRect Box = Rect(0, 0, 30, 13);
  const std::string Replaced = EncodeUtf8(U"V\uFFFDo\uFFFD");
  EXPECT_EQ(DrawTextPicture(30, 13, "V\xFFo\xE2\x82", Box, DT_SINGLELINE),
            TextOutPicture(30, 13, 0, 0, Replaced, Box));
  TextSheet S(4, 4);
  EXPECT_EQ(S.C.TextExtent("\xC0\xAF").X, 2 * S.C.TextExtent(EncodeUtf8(U"\uFFFD")).X);
}

TEST(CanvasText, FontsOtherThanTheBitmapFaceDrawThroughTheFallback) {
  TextSheet S(60, 20);
  S.C.Font().SetName("No Such Family");
  TRect R = Rect(0, 0, 60, 20);
  EXPECT_EQ(S.C.DrawText("Vo Veva", R, kCaption), S.C.TextExtent("Vo").Y);
  const TRect Ink = S.BoxOf(clBlack);
  EXPECT_FALSE(Ink.IsEmpty());
  EXPECT_LE(Ink.Height(), 13);
  EXPECT_TRUE(S.OnlyColours(clBlack, clBlack)) << "ink is not monochrome";
  // Centred like any other face: as much room left as right, give or take a pixel.
  EXPECT_LE(std::abs(Ink.Left - (60 - Ink.Right)), 3) << Ink.Left << " " << Ink.Right;
}
