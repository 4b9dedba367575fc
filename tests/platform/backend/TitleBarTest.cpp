#include <gtest/gtest.h>

#include <string>

#include "backend/TitleBar.h"
#include "graphics/Bitmap.h"

namespace {

constexpr int kWidth = 268;

TFont FormFont() {
  TFont F;
  F.SetName("MS Sans Serif");
  F.SetHeight(-11);
  return F;
}

TBitmap PaintedBar(const std::string& Caption, int Width = kWidth, TTitleBarState State = {}) {
  TBitmap Bar(Width, kTitleBarStyle.Height);
  PaintTitleBar(Bar, Caption, FormFont(), State);
  return Bar;
}

// How many pixels of R have the colour C.
int Count(const TBitmap& B, const TRect& R, TColor C) {
  int N = 0;
  for (int Y = R.Top; Y < R.Bottom; ++Y)
    for (int X = R.Left; X < R.Right; ++X)
      N += B.PixelAt(X, Y) == ColorToPixel(C);
  return N;
}

TEST(TitleBar, TheCloseBoxIsASquareAtTheRightEdgeAndTheRestMovesTheWindow) {
  const TTitleBarStyle& S = kTitleBarStyle;
  const TRect Box = TitleBarCloseBox(kWidth);
  EXPECT_EQ(Box.Width(), S.CloseSize);
  EXPECT_EQ(Box.Height(), S.CloseSize);
  EXPECT_EQ(Box.Right, kWidth - S.CloseMargin);
  EXPECT_LE(Box.Bottom, S.Height);
  struct TCase {
    TPoint P;
    TTitleBarPart Part;
  } Cases[] = {
      {{0, 0}, TTitleBarPart::Caption},
      {{Box.Left - 1, Box.Top}, TTitleBarPart::Caption},
      {{Box.Left, Box.Top}, TTitleBarPart::CloseBox},
      {{Box.Right - 1, Box.Bottom - 1}, TTitleBarPart::CloseBox},
      {{Box.Right, Box.Top}, TTitleBarPart::Caption}, // the margin right of the box
      {{Box.Left, Box.Bottom}, TTitleBarPart::Caption},
      {{kWidth - 1, S.Height - 1}, TTitleBarPart::Caption},
      {{kWidth, 0}, TTitleBarPart::None},
      {{0, S.Height}, TTitleBarPart::None}, // the client area's first row
      {{-1, 0}, TTitleBarPart::None},
      {{0, -1}, TTitleBarPart::None},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(TitleBarPartAt(kWidth, C.P), C.Part) << C.P.X << ", " << C.P.Y;
}

// The face, the caption's ink at the left in the caption colour, the close box's outline, face
// and cross, each where the style puts it.
TEST(TitleBar, PaintsTheCaptionAndTheCloseBoxInTheStylesColours) {
  const TTitleBarStyle& S = kTitleBarStyle;
  const TBitmap Bar = PaintedBar("Pelkarosh");
  const TRect Box = TitleBarCloseBox(kWidth);
  const TRect Caption = Rect(S.TextLeft, 0, Box.Left - S.CloseMargin, S.Height);
  EXPECT_GT(Count(Bar, Caption, S.Text), 20) << "no caption drawn";
  EXPECT_EQ(Count(Bar, Rect(0, 0, S.TextLeft, S.Height), S.Face), S.TextLeft * S.Height);
  // The caption's ink is within its first 60 pixels: "Pelkarosh" in an 8-point face.
  EXPECT_EQ(Count(Bar, Rect(S.TextLeft + 60, 0, Box.Left, S.Height), S.Face),
            (Box.Left - S.TextLeft - 60) * S.Height);
  for (int I = 0; I < S.CloseSize; ++I) {
    EXPECT_EQ(Bar.PixelAt(Box.Left + I, Box.Top), ColorToPixel(S.CloseEdge)) << I;
    EXPECT_EQ(Bar.PixelAt(Box.Left, Box.Top + I), ColorToPixel(S.CloseEdge)) << I;
    EXPECT_EQ(Bar.PixelAt(Box.Right - 1, Box.Top + I), ColorToPixel(S.CloseEdge)) << I;
    EXPECT_EQ(Bar.PixelAt(Box.Left + I, Box.Bottom - 1), ColorToPixel(S.CloseEdge)) << I;
  }
  const int L = Box.Left + S.CrossInset, T = Box.Top + S.CrossInset;
  const int R = Box.Right - S.CrossInset, B = Box.Bottom - S.CrossInset;
  for (int I = 0; I < B - T; ++I) {
    EXPECT_EQ(Bar.PixelAt(L + I, T + I), ColorToPixel(S.CloseCross)) << I;
    EXPECT_EQ(Bar.PixelAt(L + I + 1, T + I), ColorToPixel(S.CloseCross)) << I;
    EXPECT_EQ(Bar.PixelAt(R - 1 - I, T + I), ColorToPixel(S.CloseCross)) << I;
    EXPECT_EQ(Bar.PixelAt(R - 2 - I, T + I), ColorToPixel(S.CloseCross)) << I;
  }
  const int Stroke =
      2 * 2 * (B - T) - 2; // two strokes two pixels wide, sharing two where they cross
  EXPECT_EQ(Count(Bar, Box, S.CloseCross), Stroke);
  EXPECT_EQ(Count(Bar, Box, S.CloseFace), (S.CloseSize - 2) * (S.CloseSize - 2) - Stroke);
}

// Each state of the bar in its colours: the bar and caption dimmer without the keyboard, the close
// box's face lighter under the pointer and darker held down, where the cross sits one step right
// and down. Nothing else changes: the rest of the bar is the active bar's, pixel for pixel.
TEST(TitleBar, EachStateShowsItsFaceCaptionAndCloseBox) {
  const TTitleBarStyle& S = kTitleBarStyle;
  const TRect Box = TitleBarCloseBox(kWidth);
  const TRect Face = Rect(Box.Left + 1, Box.Top + 1, Box.Right - 1, Box.Bottom - 1);
  const TRect Caption = Rect(S.TextLeft, 0, Box.Left - S.CloseMargin, S.Height);
  const TBitmap Normal = PaintedBar("Pelkarosh");
  const struct TCase {
    const char* Name;
    TTitleBarState State;
    TColor BarFace, Text, CloseFace;
    int CrossShift;
  } Cases[] = {
      {"active", {true, TCloseBoxState::Normal}, S.Face, S.Text, S.CloseFace, 0},
      {"inactive", {false, TCloseBoxState::Normal}, S.InactiveFace, S.InactiveText, S.CloseFace, 0},
      {"hot", {true, TCloseBoxState::Hot}, S.Face, S.Text, S.CloseHotFace, 0},
      {"pressed",
       {true, TCloseBoxState::Pressed},
       S.Face,
       S.Text,
       S.ClosePressedFace,
       S.PressedShift},
      {"inactive, pressed",
       {false, TCloseBoxState::Pressed},
       S.InactiveFace,
       S.InactiveText,
       S.ClosePressedFace,
       S.PressedShift},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBitmap Bar = PaintedBar("Pelkarosh", kWidth, C.State);
    EXPECT_EQ(Count(Bar, Rect(0, 0, S.TextLeft, S.Height), C.BarFace), S.TextLeft * S.Height);
    EXPECT_GT(Count(Bar, Caption, C.Text), 20) << "no caption in its colour";
    // The caption's ink is where the active bar has its ink.
    for (int Y = 0; Y < S.Height; ++Y)
      for (int X = 0; X < Box.Left; ++X)
        ASSERT_EQ(Bar.PixelAt(X, Y) == ColorToPixel(C.BarFace),
                  Normal.PixelAt(X, Y) == ColorToPixel(S.Face))
            << X << ", " << Y;
    EXPECT_EQ(Bar.PixelAt(Box.Left, Box.Top), ColorToPixel(S.CloseEdge));
    EXPECT_EQ(Bar.PixelAt(Box.Right - 1, Box.Bottom - 1), ColorToPixel(S.CloseEdge));
    // The cross, whole and shifted as the state says, on the face's colour.
    const int L = Box.Left + S.CrossInset + C.CrossShift, T = Box.Top + S.CrossInset + C.CrossShift;
    const int B = Box.Bottom - S.CrossInset + C.CrossShift;
    EXPECT_EQ(Bar.PixelAt(L, T), ColorToPixel(S.CloseCross));
    EXPECT_EQ(Bar.PixelAt(L + (B - T) - 1, B - 1), ColorToPixel(S.CloseCross));
    EXPECT_EQ(Bar.PixelAt(L - 1, T), ColorToPixel(C.CloseFace));
    const int Stroke = 2 * 2 * (B - T) - 2;
    EXPECT_EQ(Count(Bar, Face, S.CloseCross), Stroke);
    EXPECT_EQ(Count(Bar, Face, C.CloseFace), Face.Width() * Face.Height() - Stroke);
  }
}

// A caption too long for the bar ends in an ellipsis before the close box, which stays whole.
TEST(TitleBar, ALongCaptionStopsBeforeTheCloseBox) {
  const TTitleBarStyle& S = kTitleBarStyle;
  const TBitmap Short = PaintedBar("Pelkarosh", 120);
  const TBitmap Long = PaintedBar(std::string(200, 'W'), 120);
  const TRect Box = TitleBarCloseBox(120);
  const TRect Gap = Rect(Box.Left - S.CloseMargin, 0, Box.Left, S.Height);
  EXPECT_EQ(Count(Long, Gap, S.Face), Gap.Width() * Gap.Height());
  for (int Y = 0; Y < S.Height; ++Y)
    for (int X = Box.Left; X < 120; ++X)
      ASSERT_EQ(Long.PixelAt(X, Y), Short.PixelAt(X, Y)) << X << ", " << Y;
}

} // namespace
