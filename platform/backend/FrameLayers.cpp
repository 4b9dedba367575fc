/*
 * Composes a frame from bitmap layers in a backend's raw memory, and checks beforehand that the
 * layers fit; ComposeLayers checks no bounds itself, so LayersFit is the guard a caller runs
 * first.
 */
#include "backend/FrameLayers.h"

#include <algorithm>
#include <cstring>

#include "graphics/Bitmap.h"

void ComposeLayers(unsigned char* Target, std::size_t Stride, int Width, int Height,
                   TPixel Background, const std::vector<TFrameLayer>& Layers) {
  for (int Y = 0; Y < Height; ++Y) {
    auto* Row = reinterpret_cast<TPixel*>(Target + std::size_t(Y) * Stride);
    std::fill(Row, Row + Width, Background);
  }
  // Frame row Y takes source row Source.Y + (Y - Area.Top); with Y = 3, Stride = 4000 and
  // Area.Left = 10 it lands at byte 3 * 4000 + 10 * 4 = 12040.
  for (const TFrameLayer& L : Layers)
    for (int Y = L.Area.Top; Y < L.Area.Bottom; ++Y)
      std::memcpy(Target + std::size_t(Y) * Stride + std::size_t(L.Area.Left) * sizeof(TPixel),
                  L.Pixels->ScanLine(L.Source.Y + Y - L.Area.Top) + L.Source.X,
                  std::size_t(L.Area.Width()) * sizeof(TPixel));
}

bool LayersFit(int Width, int Height, const std::vector<TFrameLayer>& Layers) {
  for (const TFrameLayer& L : Layers) {
    if (!L.Pixels || L.Area.IsEmpty())
      return false;
    if (L.Area.Left < 0 || L.Area.Top < 0 || L.Area.Right > Width || L.Area.Bottom > Height)
      return false;
    if (L.Source.X < 0 || L.Source.Y < 0 || L.Source.X + L.Area.Width() > L.Pixels->Width() ||
        L.Source.Y + L.Area.Height() > L.Pixels->Height())
      return false;
  }
  return true;
}
