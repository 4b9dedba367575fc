// The button's looks, asserted on the pixels its state fixes.
#include "support/HeadlessFixture.h"
#include "support/SamePixels.h"
#include "system/Random.h"

namespace {

constexpr TColor kBackground = 0x808080; // clAppWorkSpace
constexpr const TXPButtonStyle& kStyle = XPButtonStyle;
constexpr TColor kOutline = kStyle.Outline;
constexpr TColor kCorner = kStyle.CornerSoftening;

// The face gradient's 15 rows (white to 0xE7EBEF, 32 dithered bands on 15 rows).
constexpr TColor kFaceRows[15] = {0xFFFFFF, 0xFDFEFE, 0xFCFCFD, 0xFAFBFC, 0xF9FAFB,
                                  0xF7F9FA, 0xF6F7F9, 0xF4F6F8, 0xF2F4F6, 0xF0F3F5,
                                  0xEFF1F4, 0xEDF0F3, 0xECEFF2, 0xEAEEF1, 0xE9ECF0};

class XPButtonPaint : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
  }
  // A pixel of a button's last paint, as 0xBBGGRR.
  static TColor At(const TXPButton* B, int X, int Y) {
    return PixelToColor(B->Buffer().PixelAt(X, Y));
  }
  static void ExpectOutlineAndCorners(const TXPButton* B) {
    const int W = B->Width(), H = B->Height();
    for (const TPoint P : {TPoint{0, 0}, TPoint{W - 1, 0}, TPoint{0, H - 1}, TPoint{W - 1, H - 1}})
      EXPECT_EQ(At(B, P.X, P.Y), kBackground) << "corner " << P.X << "," << P.Y;
    for (const TXPButtonStyle::TCornerPixel C : kStyle.SofteningPixels) {
      const TPoint P = C.At(W, H);
      EXPECT_EQ(At(B, P.X, P.Y), kCorner) << "softening " << P.X << "," << P.Y;
    }
    for (int Y = 2; Y < H - 2; ++Y) {
      EXPECT_EQ(At(B, 0, Y), kOutline) << "left edge " << Y;
      EXPECT_EQ(At(B, W - 1, Y), kOutline) << "right edge " << Y;
    }
    for (int X = 2; X < W - 2; ++X) {
      EXPECT_EQ(At(B, X, 0), kOutline) << "top edge " << X;
      EXPECT_EQ(At(B, X, H - 1), kOutline) << "bottom edge " << X;
    }
  }
  // Whether any pixel of the rectangle has the colour (the caption's ink, say).
  static bool Shows(const TXPButton* B, TRect R, TColor Color) {
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      for (int X = R.Left; X < R.Right; ++X)
        if (At(B, X, Y) == Color)
          return true;
    return false;
  }
};

TEST_F(XPButtonPaint, RestingButtonShowsTheFaceRowsInsideTheOutline) {
  ASSERT_EQ(B2->Buffer().Width(), 249);
  ASSERT_EQ(B2->Buffer().Height(), 17);
  ExpectOutlineAndCorners(B2);
  for (int Row = 0; Row < 15; ++Row)
    for (int X : {1, 2, 3, 60, 246, 247})
      EXPECT_EQ(At(B2, X, Row + 1), kFaceRows[Row]) << "row " << Row << " x " << X;
  EXPECT_TRUE(Shows(B2, Rect(4, 1, 245, 16), clBlack)) << "the caption";
}

TEST_F(XPButtonPaint, FocusedButtonShowsABlueFrameTwoPixelsWideAndTheDottedRectangle) {
  ExpectOutlineAndCorners(B1);
  // The focus frame's rows: entries 0, 2, ..., 27, 29 of its 32-colour table.
  EXPECT_EQ(At(B1, 1, 1), kStyle.FocusFrame.Top);
  EXPECT_EQ(At(B1, 2, 2), 0xFEE1C8u);
  EXPECT_EQ(At(B1, 1, 8), 0xF8BAA2u);
  EXPECT_EQ(At(B1, 247, 14), 0xF1917Au);
  EXPECT_EQ(At(B1, 246, 15), 0xF08A73u);
  // Inside the frame the face starts over at its first row, at (3, 3).
  EXPECT_EQ(At(B1, 4, 3), kFaceRows[0]);
  EXPECT_EQ(At(B1, 100, 8), kFaceRows[5]);
  EXPECT_EQ(At(B1, 245, 12), kFaceRows[9]) << "x + y odd: not dotted";
  // The dotted rectangle on (3, 3, 246, 14): every pixel with x + y even is XORed with the
  // device's background colour, the brush's from step 1 (the button's Color, 0x808080), and
  // the pixels between with its text colour, black at the start of a paint.
  EXPECT_EQ(At(B1, 3, 3), 0x7F7F7Fu) << "white face pixels show 7F7F7F";
  EXPECT_EQ(At(B1, 5, 3), kFaceRows[0] ^ kBackground);
  EXPECT_EQ(At(B1, 3, 5), kFaceRows[2] ^ kBackground);
  EXPECT_EQ(At(B1, 245, 13), kFaceRows[10] ^ kBackground);
  EXPECT_EQ(At(B1, 4, 3), kFaceRows[0]);
  EXPECT_EQ(At(B1, 4, 13), kFaceRows[10]);
  EXPECT_EQ(At(B1, 246, 14), 0xF1917Au) << "the rectangle excludes its right and bottom";
}

// Each paint starts on a new device: the caption's colour, which sets the text colour, does
// not reach the focus rectangle of the next paint; the button's Color does, through the brush.
TEST_F(XPButtonPaint, FocusRectangleColoursComeFromThisPaintsDevice) {
  B1->Font().SetColor(0x0000FF);
  B1->SetColor(0x00FF00);
  Step();
  B1->Invalidate();
  Step();
  EXPECT_EQ(At(B1, 3, 3), kFaceRows[0] ^ 0x00FF00u);
  EXPECT_EQ(At(B1, 4, 3), kFaceRows[0]) << "black text colour: between the dots unchanged";
  EXPECT_EQ(At(B1, 3, 4), kFaceRows[1]);
}

// FocusRectOffset insets the rectangle from every edge.
TEST_F(XPButtonPaint, FocusRectOffsetPlacesTheDots) {
  B1->SetFocusRectOffset(5);
  Step();
  EXPECT_EQ(At(B1, 3, 3), kFaceRows[0]) << "no dot at the default place";
  EXPECT_EQ(At(B1, 5, 5), kFaceRows[2] ^ kBackground);
  EXPECT_EQ(At(B1, 243, 11), kFaceRows[8] ^ kBackground) << "right and bottom at W - 6, H - 6";
  EXPECT_EQ(At(B1, 244, 12), kFaceRows[9]) << "the rectangle excludes W - 5 and H - 5";
  EXPECT_EQ(At(B1, 5, 4), kFaceRows[1]) << "above the top edge";
}

TEST_F(XPButtonPaint, HotFrameUnderTheMouse) {
  Backend->MouseMove(HeadlessForm::kX, kY2);
  Step();
  ExpectOutlineAndCorners(B2);
  EXPECT_EQ(At(B2, 1, 1), kStyle.HotFrame.Top);
  EXPECT_EQ(At(B2, 2, 8), At(B2, 247, 8)) << "the frame is a vertical gradient";
  EXPECT_NE(At(B2, 2, 8), kFaceRows[7]);
  EXPECT_EQ(At(B2, 3, 3), kFaceRows[0]) << "not focused: no dots";
}

TEST_F(XPButtonPaint, PressedInsideShowsThePressedFaceWithoutFrame) {
  Backend->MouseMove(HeadlessForm::kX, kY2);
  Step();
  Backend->MouseDown(mbLeft, HeadlessForm::kX, kY2);
  Step();
  ExpectOutlineAndCorners(B2);
  EXPECT_EQ(At(B2, 1, 1), kStyle.DownFace.Top);
  EXPECT_EQ(At(B2, 2, 2), At(B2, 240, 2)) << "pressed face rows, no frame";
  EXPECT_NE(At(B2, 2, 2), kStyle.DownFace.Top);
  Backend->MouseMove(HeadlessForm::kX, kY1); // outside while pressed: the blue frame
  Step();
  EXPECT_EQ(At(B2, 1, 1), kStyle.FocusFrame.Top);
  EXPECT_EQ(At(B2, 4, 3), kFaceRows[0]);
}

TEST_F(XPButtonPaint, OffsetOnClickMovesTheCaptionOnlyWhilePressedInside) {
  B2->SetOffsetOnClick(2);
  Backend->MouseMove(HeadlessForm::kX, kY2);
  Step();
  const TBitmap Up = B2->Buffer();
  Backend->MouseDown(mbLeft, HeadlessForm::kX, kY2);
  Step();
  // Find the caption's ink columns in both paints.
  auto InkLeft = [](const TBitmap& B) {
    for (int X = 0; X < B.Width(); ++X)
      for (int Y = 2; Y < B.Height() - 2; ++Y)
        if (PixelToColor(B.PixelAt(X, Y)) == clBlack)
          return X;
    return -1;
  };
  ASSERT_GE(InkLeft(Up), 0);
  EXPECT_EQ(InkLeft(B2->Buffer()), InkLeft(Up) + 2);
}

TEST_F(XPButtonPaint, DisabledLookIsFlatWithAGreyCaptionOnAnOpaqueBox) {
  B2->SetEnabled(false);
  Step();
  const int W = 249, H = 17;
  EXPECT_EQ(At(B2, 0, 0), kBackground);
  EXPECT_EQ(At(B2, 0, 8), kStyle.DisabledOutline);
  EXPECT_EQ(At(B2, 100, 0), kStyle.DisabledOutline);
  EXPECT_EQ(At(B2, W - 1, 8), kStyle.DisabledOutline);
  EXPECT_EQ(At(B2, 100, H - 1), kStyle.DisabledOutline);
  EXPECT_EQ(At(B2, 1, 8), kStyle.DisabledFace);
  EXPECT_EQ(At(B2, 5, 3), kStyle.DisabledFace);
  EXPECT_TRUE(Shows(B2, Rect(2, 2, W - 2, H - 2), kStyle.DisabledCaption)) << "grey caption";
  EXPECT_FALSE(Shows(B2, Rect(0, 0, W, H), clBlack));
  EXPECT_FALSE(Shows(B2, Rect(0, 0, W, H), kCorner)) << "no corner softening";
}

TEST_F(XPButtonPaint, MouseBorderWidthZeroShowsNoFrame) {
  B2->SetMouseBorderWidth(0);
  Backend->MouseMove(HeadlessForm::kX, kY2);
  Step();
  EXPECT_TRUE(B2->IsHighlighted(false));
  for (int Row = 0; Row < 15; ++Row)
    EXPECT_EQ(At(B2, 1, Row + 1), kFaceRows[Row]) << "the face covers the frame, row " << Row;
}

TEST_F(XPButtonPaint, HighlightedResizeMakesTheFaceBitmapFourPixelsSmaller) {
  Backend->MouseMove(HeadlessForm::kX, kY2);
  Step();
  ASSERT_TRUE(B2->IsHighlighted(true));
  B2->SetBounds(8, 40, 200, 20);
  EXPECT_EQ(B2->FaceBitmap().Width(), 200 - 2 - 4);
  EXPECT_EQ(B2->FaceBitmap().Height(), 20 - 2 - 4);
  EXPECT_EQ(B2->DownFaceBitmap().Width(), 198);
  EXPECT_EQ(B2->HotFrameBitmap().Height(), 18);
  EXPECT_EQ(B2->FocusFrameBitmap().Width(), 198);
  Backend->MouseMove(HeadlessForm::kX, 2);
  Step();
  B2->SetBounds(8, 40, 200, 21);
  EXPECT_EQ(B2->FaceBitmap().Width(), 198);
  EXPECT_EQ(B2->FaceBitmap().Height(), 19);
}

TEST_F(XPButtonPaint, TinyAndEmptySizesPaintWithoutFault) {
  for (const TPoint Size : {TPoint{0, 0}, TPoint{1, 1}, TPoint{2, 2}, TPoint{3, 40}}) {
    B2->SetBounds(8, 40, Size.X, Size.Y);
    Step();
    EXPECT_EQ(B2->Buffer().Width(), Size.X);
    EXPECT_TRUE(ErrorBoxes.empty());
  }
}

TEST_F(XPButtonPaint, GlyphIsDrawnTransparentLeftOfTheCaption) {
  TBitmap Glyph(6, 30); // taller than the button: its top is negative, rounded toward zero
  Glyph.Canvas().Brush().Color = clLime;
  Glyph.Canvas().FillRect(Rect(0, 0, 6, 30));
  Glyph.Canvas().SetPixel(0, 29, clFuchsia); // the bottom-left pixel names the transparent colour
  Glyph.Canvas().SetPixel(1, 7, clFuchsia);
  TPicture Picture;
  Picture.SetGraphic(&Glyph);
  B2->SetGlyph(Picture);
  Step();
  EXPECT_TRUE(B2->Glyph().Graphic()->Transparent()) << "drawing marks the glyph transparent";
  EXPECT_FALSE(Picture.Graphic()->Transparent()) << "the caller's picture is a separate copy";
  // x = 4 + 3; y = (17 - 30) / 2 = -6: glyph row 7 lands on button row 1.
  EXPECT_EQ(At(B2, 7, 2), clLime);
  EXPECT_EQ(At(B2, 8, 1), kFaceRows[0]) << "transparent pixel shows the face";
  EXPECT_EQ(At(B2, 6, 8), kFaceRows[7]);
  EXPECT_EQ(At(B2, 13, 8), kFaceRows[7]);
}

} // namespace

// Every look, border width, size and kind of face bitmap against the drawing sequence done by
// hand on a bitmap (fill everything, copy the whole frame, copy the face, then the outline and
// the corner pixels drawn as lines from corner to corner): where a copy asks for more than its
// bitmap holds, the pixels keep what the steps before it drew.
TEST_F(XPButtonPaint, EveryLookIsItsDrawingSequence) {
  enum TLook { Idle, Focused, Hot, PressedInside, PressedOutside };
  struct TSize {
    int W, H;
  };
  for (const TSize Size :
       {TSize{249, 17}, TSize{40, 30}, TSize{5, 5}, TSize{3, 9}, TSize{2, 2}, TSize{1, 1}})
    for (const int Border : {-3, 0, 1, 2, 3, 9})
      for (const bool BuiltHighlighted : {false, true})
        for (const TLook Look : {Idle, Focused, Hot, PressedInside, PressedOutside}) {
          const std::string Case = std::to_string(Size.W) + "x" + std::to_string(Size.H) +
                                   " border " + std::to_string(Border) + " look " +
                                   std::to_string(int(Look)) +
                                   (BuiltHighlighted ? " built highlighted" : "");
          // Back to rest: the other button focused, the pointer away, the usual size.
          Backend->MouseUp(mbLeft, kX, 2);
          Backend->MouseMove(kX, 2);
          B1->SetFocus();
          B2->SetBounds(8, 40, 249, 17);
          Step();
          B2->SetCaption("");
          B2->SetShowFocusRect(false);
          B2->SetMouseBorderWidth(Border);
          if (BuiltHighlighted) {
            Backend->MouseMove(kX, kY2);
            Step();
          }
          B2->SetBounds(8, 40, Size.W, Size.H);
          const int InX = 8 + Size.W / 2, InY = 40 + Size.H / 2;
          Backend->MouseMove(Look == Hot || Look >= PressedInside ? InX : kX,
                             Look == Hot || Look >= PressedInside ? InY : 2);
          if (Look == Focused)
            B2->SetFocus();
          if (Look >= PressedInside)
            Backend->MouseDown(mbLeft, InX, InY);
          if (Look == PressedOutside)
            Backend->MouseMove(kX, 2);
          Step();
          B2->PaintWindow();

          const int W = Size.W, H = Size.H;
          const bool Pressed = IsPressed(B2) && IsMouseInside(B2);
          const bool Highlighted = B2->IsHighlighted(false);
          TBitmap Expected(W, H);
          TCanvas& C = Expected.Canvas();
          C.Brush().Color = B2->Color();
          C.FillRect(Rect(0, 0, W, H));
          if (Highlighted)
            BitBlt(C, 1, 1, W, H,
                   (IsMouseInside(B2) ? B2->HotFrameBitmap() : B2->FocusFrameBitmap()).Canvas(), 0,
                   0, SRCCOPY);
          const int B = Border + 1;
          if (Pressed)
            BitBlt(C, 1, 1, W, H, B2->DownFaceBitmap().Canvas(), 0, 0, SRCCOPY);
          else if (Highlighted)
            BitBlt(C, B, B, W - 2 * B, H - 2 * B, B2->FaceBitmap().Canvas(), 0, 0, SRCCOPY);
          else
            BitBlt(C, 1, 1, W - 2, H - 2, B2->FaceBitmap().Canvas(), 0, 0, SRCCOPY);
          C.Pen().Color = kOutline;
          C.Brush().Style = bsClear;
          C.RoundRect(0, 0, W, H, kStyle.Corner, kStyle.Corner);
          C.SetPixel(0, 1, kCorner);
          C.SetPixel(1, 0, kCorner);
          C.Pen().Color = kCorner;
          for (const TRect L :
               {Rect(W - 2, 0, W, 2), Rect(0, H - 2, 2, H), Rect(W - 3, H, W, H - 3)}) {
            C.MoveTo(L.Left, L.Top);
            C.LineTo(L.Right, L.Bottom);
          }
          ASSERT_EQ(B2->Buffer().Width(), W) << Case;
          int Wrong = 0;
          for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
              Wrong += B2->Buffer().PixelAt(X, Y) != Expected.PixelAt(X, Y);
          EXPECT_EQ(Wrong, 0) << Case;
        }
  EXPECT_TRUE(ErrorBoxes.empty());
}

// The disabled look against its drawing sequence done by hand (fill everything, fill the face,
// draw the filled outline) for sizes around the corners' reach.
TEST_F(XPButtonPaint, DisabledLookIsItsDrawingSequence) {
  B2->SetEnabled(false);
  B2->SetCaption("");
  for (const TPoint Size : {TPoint{249, 17}, TPoint{40, 7}, TPoint{12, 6}, TPoint{9, 5},
                            TPoint{6, 4}, TPoint{5, 3}, TPoint{3, 2}, TPoint{2, 1}}) {
    // Through an empty size, so the paint starts on black pixels, not on the last paint's.
    B2->SetBounds(8, 40, 0, 0);
    Step();
    B2->SetBounds(8, 40, Size.X, Size.Y);
    B2->PaintWindow();
    const int W = Size.X, H = Size.Y;
    TBitmap Expected(W, H);
    TCanvas& C = Expected.Canvas();
    C.Brush().Color = B2->Color();
    C.FillRect(Rect(0, 0, W, H));
    C.Brush().Color = kStyle.DisabledFace;
    C.FillRect(Rect(2, 2, W - 2, H - 2));
    C.Pen().Color = kStyle.DisabledOutline;
    C.RoundRect(0, 0, W, H, kStyle.DisabledCorner, kStyle.DisabledCorner);
    int Wrong = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        Wrong += B2->Buffer().PixelAt(X, Y) != Expected.PixelAt(X, Y);
    EXPECT_EQ(Wrong, 0) << W << "x" << H;
  }
  EXPECT_TRUE(ErrorBoxes.empty());
}

namespace {

constexpr std::uint32_t kSeed = 0x2468ACE1;

// One of the button's gradients, made as the button makes it.
void MakeButtonGradient(int W, int H, TXPButtonStyle::TGradient Colors, TBitmap& Bitmap) {
  MakeGradient(W, H, Colors.Top, Colors.Bottom, kStyle.GradientColors, kStyle.GradientDirection,
               kStyle.GradientDither, Bitmap);
}

// Gives the button a 9 x 9 lime glyph whose bottom-left pixel, fuchsia, names the transparent
// colour.
void SetLimeGlyph(TXPButton* B) {
  TBitmap Glyph(9, 9);
  Glyph.Canvas().Brush().Color = clLime;
  Glyph.Canvas().FillRect(Rect(0, 0, 9, 9));
  Glyph.Canvas().SetPixel(0, 8, clFuchsia);
  TPicture Picture;
  Picture.SetGraphic(&Glyph);
  B->SetGlyph(Picture);
}

// The first column holding a pixel of the colour, or -1.
int LeftmostColumnOf(const TBitmap& B, TColor Color) {
  for (int X = 0; X < B.Width(); ++X)
    for (int Y = 0; Y < B.Height(); ++Y)
      if (PixelToColor(B.PixelAt(X, Y)) == Color)
        return X;
  return -1;
}

} // namespace

// A button 64 pixels tall has gradients whose bands carry speckles from the shared random
// sequence, so which part of the sequence each bitmap takes shows in its pixels: the four are
// built in the order face, pressed face, hot frame, focus frame.
TEST_F(XPButtonPaint, TallButtonBuildsItsFourBitmapsInOrderFromTheSharedSequence) {
  const int W = 249, H = 64;
  RandomForTesting::SetSeed(kSeed);
  B2->SetBounds(8, 40, W, H); // at rest: the face is built full size
  RandomForTesting::SetSeed(kSeed);
  TBitmap Face, Down, Hot, Focus;
  MakeButtonGradient(W - 2, H - 2, kStyle.Face, Face);
  MakeButtonGradient(W - 2, H - 2, kStyle.DownFace, Down);
  MakeButtonGradient(W - 2, H - 2, kStyle.HotFrame, Hot);
  MakeButtonGradient(W - 2, H - 2, kStyle.FocusFrame, Focus);
  EXPECT_TRUE(SamePixels(B2->FaceBitmap(), Face));
  EXPECT_TRUE(SamePixels(B2->DownFaceBitmap(), Down));
  EXPECT_TRUE(SamePixels(B2->HotFrameBitmap(), Hot));
  EXPECT_TRUE(SamePixels(B2->FocusFrameBitmap(), Focus));
  // Built first, the pressed face would take the face's part of the sequence and differ.
  RandomForTesting::SetSeed(kSeed);
  TBitmap DownFirst;
  MakeButtonGradient(W - 2, H - 2, kStyle.DownFace, DownFirst);
  EXPECT_FALSE(SamePixels(DownFirst, Down)) << "the order would not show at this height";
}

// Each rebuild takes the four bitmaps' parts of the sequence at once; a bitmap is drawn when it
// is first asked for, in whatever order, with the speckles of its own part: the same pixels as
// four gradients drawn at each rebuild, and nothing more drawn from the sequence.
TEST_F(XPButtonPaint, BitmapsAskedForInAnyOrderHaveTheSpecklesOfTheirRebuild) {
  const int W = 249;
  RandomForTesting::SetSeed(kSeed);
  B2->SetBounds(8, 40, W, 64);
  B2->SetBounds(8, 40, W, 70);
  const std::uint32_t AfterResizes = RandomForTesting::Seed();
  const TBitmap Focus = B2->FocusFrameBitmap(), Hot = B2->HotFrameBitmap();
  const TBitmap Down = B2->DownFaceBitmap(), Face = B2->FaceBitmap();
  EXPECT_EQ(RandomForTesting::Seed(), AfterResizes);

  RandomForTesting::SetSeed(kSeed);
  TBitmap Scratch, WantFace, WantDown, WantHot, WantFocus;
  for (int I = 0; I < 4; ++I) // the first rebuild, 64 pixels tall, replaced by the second
    MakeButtonGradient(W - 2, 62, {0, 0}, Scratch);
  MakeButtonGradient(W - 2, 68, kStyle.Face, WantFace);
  MakeButtonGradient(W - 2, 68, kStyle.DownFace, WantDown);
  MakeButtonGradient(W - 2, 68, kStyle.HotFrame, WantHot);
  MakeButtonGradient(W - 2, 68, kStyle.FocusFrame, WantFocus);
  EXPECT_EQ(RandomForTesting::Seed(), AfterResizes);
  EXPECT_TRUE(SamePixels(Face, WantFace));
  EXPECT_TRUE(SamePixels(Down, WantDown));
  EXPECT_TRUE(SamePixels(Hot, WantHot));
  EXPECT_TRUE(SamePixels(Focus, WantFocus));
  EXPECT_TRUE(SamePixels(B2->FaceBitmap(), WantFace)) << "asked for again, drawn once";
}

// The bitmaps are rebuilt on size changes only: input, repaints and Enabled changes draw
// nothing from the random sequence and leave the bitmaps as they are.
TEST_F(XPButtonPaint, InputRepaintsAndEnabledLeaveTheRandomSequenceAlone) {
  B2->SetBounds(8, 40, 249, 64);
  Step();
  const TBitmap Face = B2->FaceBitmap(), Down = B2->DownFaceBitmap();
  RandomForTesting::SetSeed(kSeed);
  Backend->MouseMove(kX, kY2); // hover
  Step();
  Backend->MouseDown(mbLeft, kX, kY2); // press: the focus moves and both buttons repaint
  Step();
  Backend->MouseUp(mbLeft, kX, kY2); // release and click
  Step();
  PressKey(VK_SPACE);
  PressKey(VK_TAB);
  B2->Invalidate();
  Step();
  B2->SetEnabled(false);
  Step();
  B2->SetEnabled(true);
  Step();
  EXPECT_EQ(RandomForTesting::Seed(), kSeed);
  EXPECT_TRUE(SamePixels(B2->FaceBitmap(), Face));
  EXPECT_TRUE(SamePixels(B2->DownFaceBitmap(), Down));
  EXPECT_EQ(Clicks.size(), 2u);
}

// The disabled glyph sits where the enabled one does: x = 2 + 5, y = (17 - 9) / 2 + 2 - 2.
TEST_F(XPButtonPaint, DisabledGlyphSitsWhereTheEnabledOneDoes) {
  SetLimeGlyph(B2);
  for (const bool Enabled : {true, false}) {
    SCOPED_TRACE(Enabled ? "enabled" : "disabled");
    B2->SetEnabled(Enabled);
    Step();
    EXPECT_EQ(At(B2, 7, 4), clLime) << "top-left";
    EXPECT_EQ(At(B2, 15, 12), clLime) << "bottom-right";
    EXPECT_NE(At(B2, 7, 12), clLime) << "the transparent bottom-left";
    EXPECT_NE(At(B2, 6, 4), clLime);
    EXPECT_NE(At(B2, 7, 3), clLime);
    EXPECT_NE(At(B2, 16, 12), clLime);
    EXPECT_NE(At(B2, 15, 13), clLime);
  }
}

// A glyph whose graphic is set but empty draws nothing and still moves the caption's
// rectangle's left edge right by 3, in both looks; the centred caption moves by what that
// takes off its rectangle's width.
TEST_F(XPButtonPaint, EmptyGlyphGraphicStillMovesTheCaptionRectangleBy3) {
  const int W = 249;
  for (const bool Enabled : {true, false}) {
    SCOPED_TRACE(Enabled ? "enabled" : "disabled");
    B2->SetGlyph(TPicture());
    B2->SetEnabled(Enabled);
    Step();
    const TColor Ink = Enabled ? clBlack : kStyle.DisabledCaption;
    const int Before = LeftmostColumnOf(B2->Buffer(), Ink);
    TBitmap Empty;
    TPicture Picture;
    Picture.SetGraphic(&Empty);
    B2->SetGlyph(Picture);
    Step();
    ASSERT_TRUE(B2->Glyph().HasGraphic());
    const int TextWidth = B2->Canvas().TextExtent(B2->Caption()).X;
    const int Left = Enabled ? 4 : 2, Right = W - Left;
    const int Moved =
        (Left + 3 + (Right - Left - 3 - TextWidth) / 2) - (Left + (Right - Left - TextWidth) / 2);
    EXPECT_EQ(LeftmostColumnOf(B2->Buffer(), Ink), Before + Moved);
  }
}

// OffsetOnClick moves the glyph with the caption while pressed inside, and only then.
TEST_F(XPButtonPaint, OffsetOnClickMovesTheGlyphToo) {
  SetLimeGlyph(B2);
  B2->SetOffsetOnClick(2);
  Backend->MouseMove(kX, kY2);
  Step();
  EXPECT_EQ(LeftmostColumnOf(B2->Buffer(), clLime), 7);
  EXPECT_EQ(At(B2, 7, 4), clLime);
  Backend->MouseDown(mbLeft, kX, kY2);
  Step();
  EXPECT_EQ(LeftmostColumnOf(B2->Buffer(), clLime), 9);
  EXPECT_EQ(At(B2, 9, 6), clLime) << "moved right and down by 2";
  EXPECT_NE(At(B2, 9, 5), clLime);
  Backend->MouseMove(kX, kY1); // pressed with the pointer outside: no offset
  Step();
  EXPECT_EQ(At(B2, 7, 4), clLime);
}

// A button's first paint draws the bitmaps it shows, from the parts of the random sequence its
// first size notification set aside: it shows the pixels every later paint shows, whatever the
// state it finds the button in.
struct FirstPaintCase {
  const char* Name;
  void (*Arrange)(THeadlessBackend& Backend, TXPButton& B);
  friend void PrintTo(const FirstPaintCase& C, std::ostream* Os) { *Os << C.Name; }
};

class XPButtonFirstPaint : public XPButtonPaint,
                           public ::testing::WithParamInterface<FirstPaintCase> {};

TEST_P(XPButtonFirstPaint, IsTheLookOfEveryLaterPaint) {
  B2->SetVisible(false);
  TCountingButton* B = AddButton("Zovovar", ProgramLayout::ButtonLeft, ProgramLayout::Button2Top);
  B->SetMouseBorderWidth(3);
  GetParam().Arrange(*Backend, *B);
  Step();
  ASSERT_EQ(B->Buffer().Width(), ProgramLayout::ButtonWidth);
  const TBitmap First = B->Buffer();
  B->Invalidate();
  Step();
  EXPECT_TRUE(SamePixels(B->Buffer(), First));
}

INSTANTIATE_TEST_SUITE_P(
    States, XPButtonFirstPaint,
    ::testing::Values(
        FirstPaintCase{"plain", [](THeadlessBackend&, TXPButton&) {}},
        FirstPaintCase{"default", [](THeadlessBackend&, TXPButton& B) { B.SetDefault(true); }},
        FirstPaintCase{"focused", [](THeadlessBackend&, TXPButton& B) { B.SetFocus(); }},
        FirstPaintCase{"hot",
                       [](THeadlessBackend& Backend, TXPButton&) {
                         Backend.MouseMove(ProgramLayout::PointerX, ProgramLayout::Button2Y);
                       }},
        FirstPaintCase{"pressed",
                       [](THeadlessBackend& Backend, TXPButton&) {
                         Backend.MouseMove(ProgramLayout::PointerX, ProgramLayout::Button2Y);
                         Backend.MouseDown(mbLeft, ProgramLayout::PointerX,
                                           ProgramLayout::Button2Y);
                       }}),
    [](const auto& Info) { return std::string(Info.param.Name); });
