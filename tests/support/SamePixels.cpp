/*
 * Reports, in words, the first way two bitmaps differ: their size, or the first unequal pixel in
 * row order.
 */
#include "support/SamePixels.h"

#include <cstdio>

std::string PixelDifference(const TBitmap& A, const TBitmap& B) {
  // Sizes are compared first, so the pixel loop reads B only inside its bounds.
  if (A.Width() != B.Width() || A.Height() != B.Height())
    return "sizes differ: " + std::to_string(A.Width()) + " x " + std::to_string(A.Height()) +
           " and " + std::to_string(B.Width()) + " x " + std::to_string(B.Height());
  for (int Y = 0; Y < A.Height(); ++Y)
    for (int X = 0; X < A.Width(); ++X)
      if (A.PixelAt(X, Y) != B.PixelAt(X, Y)) {
        char Text[96];
        std::snprintf(Text, sizeof Text, "pixel %d,%d differs: 0x%06X and 0x%06X", X, Y,
                      unsigned(A.PixelAt(X, Y)), unsigned(B.PixelAt(X, Y)));
        // The scan stops at the first mismatch, so later differences are not reported.
        return Text;
      }
  return {};
}
