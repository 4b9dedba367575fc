#pragma once
#include <climits>
#include <cstdint>

// A point in pixels.
struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle in pixels; Right and Bottom are exclusive.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  // Right - Left and Bottom - Top, saturated to the range of int: a rectangle from one end of
  // int to the other is as wide as an int can say, not a negative overflow.
  int Width() const { return Saturate(std::int64_t(Right) - Left); }
  int Height() const { return Saturate(std::int64_t(Bottom) - Top); }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint P) const { return P.X >= Left && P.X < Right && P.Y >= Top && P.Y < Bottom; }
  friend bool operator==(const TRect&, const TRect&) = default;

private:
  static int Saturate(std::int64_t V) {
    return V > INT_MAX ? INT_MAX : V < INT_MIN ? INT_MIN : int(V);
  }
};

constexpr TRect Rect(int Left, int Top, int Right, int Bottom) {
  return {Left, Top, Right, Bottom};
}
// A rectangle given by position and size.
constexpr TRect Bounds(int X, int Y, int W, int H) {
  return {X, Y, X + W, Y + H};
}

// These three are in the header: every drawing primitive uses them several times per call.

// Grows the rectangle by DX on the left and right and DY on the top and bottom (shrinks when
// negative).
inline void InflateRect(TRect& R, int DX, int DY) {
  R.Left -= DX;
  R.Top -= DY;
  R.Right += DX;
  R.Bottom += DY;
}
// Moves the rectangle by DX, DY.
inline void OffsetRect(TRect& R, int DX, int DY) {
  R.Left += DX;
  R.Right += DX;
  R.Top += DY;
  R.Bottom += DY;
}
// The overlap of A and B; an empty rectangle (0, 0, 0, 0) when they do not overlap.
inline TRect IntersectRect(const TRect& A, const TRect& B) {
  const TRect R{A.Left > B.Left ? A.Left : B.Left, A.Top > B.Top ? A.Top : B.Top,
                A.Right < B.Right ? A.Right : B.Right, A.Bottom < B.Bottom ? A.Bottom : B.Bottom};
  return R.IsEmpty() ? TRect{} : R;
}
// Smallest rectangle holding both; an empty one does not count.
TRect UnionRect(const TRect& A, const TRect& B);
// The part of R outside Hole as at most four rectangles that do not overlap (the bands above
// and below Hole, then the pieces left and right of it); returns how many were written.
int RectsOutside(const TRect& R, const TRect& Hole, TRect (&Parts)[4]);

// A * B / C in 64 bits, rounded to the nearest integer with halves away from zero; -1 when C is
// 0 or the result does not fit in 32 bits.
int MulDiv(int A, int B, int C);
