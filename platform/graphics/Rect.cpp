/*
 * Implements the union of rectangles, the split of a rectangle around a hole, and a rounded 64-bit
 * multiply-divide.
 */
#include "graphics/Rect.h"

#include <algorithm>
#include <cstdint>
#include <limits>

TRect UnionRect(const TRect& A, const TRect& B) {
  if (A.IsEmpty())
    return B;
  if (B.IsEmpty())
    return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

int MulDiv(int A, int B, int C) {
  if (C == 0)
    return -1;
  const std::int64_t Product = std::int64_t(A) * B;
  std::int64_t Divisor = C;
  std::int64_t Numerator = Product;
  // A negative divisor is moved into the numerator's sign, so the rounding below always divides by
  // a positive number.
  if (Divisor < 0) {
    Divisor = -Divisor;
    Numerator = -Numerator;
  }
  // Round half away from zero: add half the divisor to the magnitude before dividing.
  const std::int64_t Magnitude = (Numerator < 0 ? -Numerator : Numerator) + Divisor / 2;
  // For example, MulDiv(-5, 1, 2) gives a magnitude of 5 + 1 = 6 and a quotient of 3, so -2.5
  // becomes -3.
  const std::int64_t Quotient = Magnitude / Divisor;
  const std::int64_t Result = Numerator < 0 ? -Quotient : Quotient;
  if (Result > std::numeric_limits<int>::max() || Result < std::numeric_limits<int>::min())
    return -1;
  return int(Result);
}

int RectsOutside(const TRect& R, const TRect& Hole, TRect (&Parts)[4]) {
  if (R.IsEmpty())
    return 0;
  const TRect H = IntersectRect(R, Hole);
  if (H.IsEmpty()) {
    Parts[0] = R;
    return 1;
  }
  int N = 0;
  // The top and bottom bands take R's full width, while the side pieces take only H's rows, so the
  // parts never overlap.
  if (H.Top > R.Top)
    Parts[N++] = Rect(R.Left, R.Top, R.Right, H.Top);
  if (H.Bottom < R.Bottom)
    Parts[N++] = Rect(R.Left, H.Bottom, R.Right, R.Bottom);
  if (H.Left > R.Left)
    Parts[N++] = Rect(R.Left, H.Top, H.Left, H.Bottom);
  if (H.Right < R.Right)
    Parts[N++] = Rect(H.Right, H.Top, R.Right, H.Bottom);
  return N;
}
