#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/Bitmap.h"
#include "graphics/Rect.h"

// One row of pixels, each repeated Scale times.
template <int Scale, typename TDevice, typename TConvert>
void MagnifyRow(const TPixel* Source, int Width, TDevice* Out, bool Direct, TConvert Convert) {
  for (int X = 0; X < Width; ++X) {
    const TDevice P = TDevice(Direct ? Source[X] : Convert(Source[X]));
    for (int I = 0; I < Scale; ++I)
      Out[std::size_t(X) * Scale + I] = P;
  }
}

// Integer magnification of a frame for a high-density screen, shared by the backends: design
// pixel (X, Y) becomes the Scale x Scale block of device pixels at (X * Scale, Y * Scale). Each
// row of a rectangle is converted once, each pixel repeated Scale times, and the device row
// then copied Scale - 1 times below itself.
//
// R must lie inside Frame, and the target (device pixels of type TDevice, 32 bits unless said,
// Stride bytes a row) must hold the rectangle R times Scale. Convert turns a frame pixel into a
// device pixel; Direct says it is the identity (32-bit device pixels only), so that a 1x row is
// one memcpy.
template <typename TDevice = std::uint32_t, typename TConvert>
void MagnifyRect(const TBitmap& Frame, const TRect& R, int Scale, unsigned char* Target,
                 std::size_t Stride, bool Direct, TConvert Convert) {
  const std::size_t RowBytes = std::size_t(R.Width()) * Scale * sizeof(TDevice);
  for (int Y = R.Top; Y < R.Bottom; ++Y) {
    const TPixel* Source = Frame.ScanLine(Y) + R.Left;
    unsigned char* First =
        Target + std::size_t(Y) * Scale * Stride + std::size_t(R.Left) * Scale * sizeof(TDevice);
    auto* Out = reinterpret_cast<TDevice*>(First);
    if (Scale == 1) {
      if (Direct && sizeof(TDevice) == sizeof(TPixel))
        std::memcpy(Out, Source, RowBytes);
      else
        std::transform(Source, Source + R.Width(), Out,
                       [&](TPixel P) { return TDevice(Direct ? P : Convert(P)); });
      continue;
    }
    // The common scales get loops the compiler unrolls; a run-time count of 2 or 3 stores per
    // pixel costs more than the stores themselves.
    switch (Scale) {
    case 2:
      MagnifyRow<2>(Source, R.Width(), Out, Direct, Convert);
      break;
    case 3:
      MagnifyRow<3>(Source, R.Width(), Out, Direct, Convert);
      break;
    default:
      for (int X = 0; X < R.Width(); ++X) {
        const TDevice P = TDevice(Direct ? Source[X] : Convert(Source[X]));
        std::fill_n(Out + std::size_t(X) * Scale, Scale, P);
      }
    }
    for (int Copy = 1; Copy < Scale; ++Copy)
      std::memcpy(First + std::size_t(Copy) * Stride, First, RowBytes);
  }
}

// The rectangle R of design pixels in device pixels.
inline TRect ScaledRect(const TRect& R, int Scale) {
  return Rect(R.Left * Scale, R.Top * Scale, R.Right * Scale, R.Bottom * Scale);
}

// A device coordinate in design pixels, rounded towards minus infinity so that the pixels
// left of and above the window stay outside it.
inline int DesignCoordinate(int Device, int Scale) {
  return Device >= 0 ? Device / Scale : -((-Device + Scale - 1) / Scale);
}

// The smallest rectangle of design pixels that covers the device rectangle R: its sides
// rounded outward to whole blocks.
inline TRect CoveringRect(const TRect& R, int Scale) {
  return Rect(DesignCoordinate(R.Left, Scale), DesignCoordinate(R.Top, Scale),
              -DesignCoordinate(-R.Right, Scale), -DesignCoordinate(-R.Bottom, Scale));
}
