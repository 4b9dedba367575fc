#pragma once
#include <string>

#include "graphics/Bitmap.h"

// What differs between two bitmaps: their sizes, or the first pixel (in row order) that is not
// the same, with both values; an empty string when they are pixel for pixel the same.
std::string PixelDifference(const TBitmap& A, const TBitmap& B);

inline bool SamePixels(const TBitmap& A, const TBitmap& B) {
  return PixelDifference(A, B).empty();
}
