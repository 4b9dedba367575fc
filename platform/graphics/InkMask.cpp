/*
 * Builds an ink mask over a box and writes it into a bitmap with a select per pixel that does not
 * branch. Reset sizes and zeroes the buffer, and must come before AddSpan, which fills runs with
 * all-ones pixels. Draw places the box at an origin and clips it against a rectangle. It then
 * passes each clipped row to SelectInk, which handles whole pixel groups first and then the
 * remaining pixels one at a time.
 */
#include "graphics/InkMask.h"

#include <algorithm>
#include <cstring>

#include "graphics/Bitmap.h"

bool TInkMask::Reset(const TRect& Box) {
  // Cleared first, so that a refused or empty box leaves an empty mask, which Draw skips.
  FBox = {};
  FBits.clear();
  if (Box.IsEmpty())
    return true;
  // The product is taken in 64 bits; for example, 300 x 300 = 90000 is more than 65536, so that
  // box is refused.
  if (std::int64_t(Box.Width()) * Box.Height() > MaxPixels)
    return false;
  FBox = Box;
  FBits.assign(std::size_t(Box.Width()) * std::size_t(Box.Height()), 0);
  return true;
}

void TInkMask::AddSpan(int Y, int X0, int X1) {
  TPixel* const Row = FBits.data() + std::size_t(Y - FBox.Top) * std::size_t(FBox.Width());
  std::fill(Row + (X0 - FBox.Left), Row + (X1 - FBox.Left), ~TPixel(0));
}

namespace {

// Row = Ink where Mask is all ones, Row where it is zero, for Count pixels.
[[gnu::always_inline]] inline void SelectInkLoop(TPixel* Row, const TPixel* Mask, std::size_t Count,
                                                 TPixel Ink) {
  TPixelGroup Inks;
  for (std::size_t I = 0; I < kPixelGroup; ++I)
    Inks[I] = Ink;
  std::size_t I = 0;
  for (; I + kPixelGroup <= Count; I += kPixelGroup) {
    TPixelGroup P, M;
    std::memcpy(&P, Row + I, sizeof P);
    std::memcpy(&M, Mask + I, sizeof M);
    P = (P & ~M) | (Inks & M);
    std::memcpy(Row + I, &P, sizeof P);
  }
  for (; I < Count; ++I)
    Row[I] = (Row[I] & ~Mask[I]) | (Ink & Mask[I]);
}

PIXEL_LOOP(SelectInk, (TPixel * Row, const TPixel* Mask, std::size_t Count, TPixel Ink),
           (Row, Mask, Count, Ink))

} // namespace

void TInkMask::Draw(TBitmap& Target, const TRect& Clip, int X, int Y, TPixel Ink) const {
  if (FBox.IsEmpty())
    return;
  // In 64 bits: a line far outside the bitmap may place its box past the int range.
  const std::int64_t Left = std::int64_t(X) + FBox.Left, Top = std::int64_t(Y) + FBox.Top;
  // For example, a box spanning 0..10 drawn at X = -4 against Clip 0..100 gives X0 = 0 and X1 = 6,
  // and the mask is read from column X0 - Left = 4.
  const std::int64_t X0 = std::max<std::int64_t>(Left, Clip.Left);
  const std::int64_t X1 = std::min<std::int64_t>(Left + FBox.Width(), Clip.Right);
  const std::int64_t Y0 = std::max<std::int64_t>(Top, Clip.Top);
  const std::int64_t Y1 = std::min<std::int64_t>(Top + FBox.Height(), Clip.Bottom);
  if (X0 >= X1 || Y0 >= Y1)
    return;
  // Rows are addressed from ScanLine(0) plus DY times the bitmap's width, taking all rows as one
  // block.
  TPixel* const Pixels = Target.ScanLine(0);
  const std::size_t Stride = std::size_t(Target.Width()), Width = std::size_t(FBox.Width());
  for (std::int64_t DY = Y0; DY < Y1; ++DY)
    SelectInk(Pixels + std::size_t(DY) * Stride + std::size_t(X0),
              FBits.data() + std::size_t(DY - Top) * Width + std::size_t(X0 - Left),
              std::size_t(X1 - X0), Ink);
}
