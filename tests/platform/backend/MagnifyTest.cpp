#include <gtest/gtest.h>

#include "backend/Magnify.h"
#include "backend/headless/HeadlessBackend.h"
#include "graphics/Canvas.h"

namespace {

// A frame whose every pixel differs from its neighbours.
TBitmap Numbered(int Width, int Height, TPixel Base) {
  TBitmap Frame;
  Frame.SetSize(Width, Height);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Frame.ScanLine(Y)[X] = Base + TPixel(Y * 16 + X);
  return Frame;
}

// Each screen pixel is the frame pixel of its block, or the first mismatch is named.
std::string CompareBlocks(const TBitmap& Screen, const TBitmap& Expected, int Scale) {
  if (Screen.Width() != Expected.Width() * Scale || Screen.Height() != Expected.Height() * Scale)
    return "screen of " + std::to_string(Screen.Width()) + " x " + std::to_string(Screen.Height());
  for (int Y = 0; Y < Screen.Height(); ++Y)
    for (int X = 0; X < Screen.Width(); ++X)
      if (Screen.PixelAt(X, Y) != Expected.PixelAt(X / Scale, Y / Scale))
        return "pixel (" + std::to_string(X) + ", " + std::to_string(Y) + ")";
  return "";
}

TWindowId ShownWindow(THeadlessBackend& B) {
  TWindowParams P;
  P.ClientWidth = 5;
  P.ClientHeight = 3;
  const TWindowId W = B.CreateWindow(P);
  B.ShowWindow(W);
  return W;
}

} // namespace

TEST(Magnify, EachPixelBecomesOneBlockAtEveryScale) {
  for (const int Scale : {1, 2, 3, 8}) {
    SCOPED_TRACE("at " + std::to_string(Scale) + "x");
    THeadlessBackend B(Scale);
    const TWindowId W = ShownWindow(B);
    const TBitmap Frame = Numbered(5, 3, 0x102030);
    B.Present(W, Frame, Bounds(0, 0, 5, 3));
    EXPECT_EQ(CompareBlocks(B.Window(W)->Screen, Frame, Scale), "");
    EXPECT_EQ(B.Window(W)->Frame.PixelAt(4, 2), Frame.PixelAt(4, 2)); // the design frame as given
  }
}

// Only the dirty rectangle reaches the screen; a pixel changed outside it stays as it was, as it
// would on a display. A frame of another size is shown whole whatever its dirty rectangle.
TEST(Magnify, OnlyTheDirtyRectangleIsMagnified) {
  THeadlessBackend B(3);
  const TWindowId W = ShownWindow(B);
  const TBitmap First = Numbered(5, 3, 0x102030);
  B.Present(W, First, Bounds(0, 0, 5, 3));

  TBitmap Second = First;
  Second.ScanLine(1)[2] = 0xFF0000; // inside the dirty rectangle
  Second.ScanLine(0)[4] = 0x00FF00; // outside it
  B.Present(W, Second, Rect(1, 1, 3, 3));
  TBitmap Expected = First;
  Expected.ScanLine(1)[2] = 0xFF0000;
  EXPECT_EQ(CompareBlocks(B.Window(W)->Screen, Expected, 3), "");

  // A dirty rectangle past the frame is cut to it.
  B.Present(W, Second, Rect(3, -4, 40, 1));
  Expected.ScanLine(0)[4] = 0x00FF00;
  EXPECT_EQ(CompareBlocks(B.Window(W)->Screen, Expected, 3), "");

  const TBitmap Larger = Numbered(7, 4, 0x405060);
  B.Present(W, Larger, Rect(0, 0, 1, 1));
  EXPECT_EQ(CompareBlocks(B.Window(W)->Screen, Larger, 3), "");
}

TEST(Magnify, ScalesOutsideOneToEightAreRefused) {
  for (const int Scale : {0, -1, 9, 100})
    EXPECT_THROW(THeadlessBackend B(Scale), EInvalidOperation) << Scale;
}

// Pointer positions round towards minus infinity, and exposed device rectangles grow outward to
// whole blocks.
TEST(Magnify, DeviceCoordinatesBecomeDesignCoordinates) {
  struct Case {
    int Device, Scale, Design;
  };
  const Case Cases[] = {{0, 2, 0},   {1, 2, 0},   {2, 2, 1},   {535, 2, 267}, {536, 2, 268},
                        {-1, 2, -1}, {-2, 2, -1}, {-3, 2, -2}, {5, 3, 1},     {-1, 3, -1},
                        {-4, 3, -2}, {7, 1, 7},   {-7, 1, -7}};
  for (const Case& C : Cases)
    EXPECT_EQ(DesignCoordinate(C.Device, C.Scale), C.Design)
        << C.Device << " at " << C.Scale << "x";

  struct RectCase {
    TRect Device;
    int Scale;
    TRect Design;
  };
  const RectCase Rects[] = {
      {Rect(0, 0, 536, 124), 2, Rect(0, 0, 268, 62)}, {Rect(1, 1, 2, 2), 2, Rect(0, 0, 1, 1)},
      {Rect(3, 5, 7, 9), 3, Rect(1, 1, 3, 3)},        {Rect(-1, -5, 1, 0), 3, Rect(-1, -2, 1, 0)},
      {Rect(4, 4, 4, 8), 2, Rect(2, 2, 2, 4)},
  };
  for (const RectCase& C : Rects) {
    const TRect R = CoveringRect(C.Device, C.Scale);
    EXPECT_TRUE(R.Left == C.Design.Left && R.Top == C.Design.Top && R.Right == C.Design.Right &&
                R.Bottom == C.Design.Bottom)
        << "device " << C.Device.Left << "," << C.Device.Top << "," << C.Device.Right << ","
        << C.Device.Bottom << " at " << C.Scale << "x gave " << R.Left << "," << R.Top << ","
        << R.Right << "," << R.Bottom;
  }
}
