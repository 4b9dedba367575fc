// The canvas's shapes: the rounded rectangle and the dotted focus rectangle.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"

namespace {

using i64 = std::int64_t;
// 128-bit products keep the ellipse test exact for any corner an int can describe.
__extension__ typedef __int128 i128;

// One quarter of a corner ellipse in doubled coordinates: offsets from the ellipse's centre are
// counted in half pixels, so that an ellipse whose width is even (centre between two pixels) is
// exact in integers. A is the width less one (twice the horizontal semi-axis through the outer
// pixel centres), B the height less one; a pixel offset has the parity of A across and of B down.
struct TQuarter {
  i64 A = 0;
  i64 B = 0;

  // The ellipse's implicit function at a doubled offset: zero on the curve, negative inside.
  i128 F(i64 X, i64 Y) const {
    return i128(B) * B * X * X + i128(A) * A * Y * Y - i128(A) * A * B * B;
  }

  // The largest M >= 0 with M * M * B * B <= A * A * (B * B - Y * Y), or -1 when |Y| > B.
  i64 Reach(i64 Y) const {
    Y = std::abs(Y);
    if (Y > B)
      return -1;
    if (B == 0)
      return A;
    const i128 N = i128(A) * A * (i128(B) * B - i128(Y) * Y);
    const i128 B2 = i128(B) * B;
    i64 M = i64(std::sqrt(static_cast<long double>(N) / static_cast<long double>(B2)));
    while (M > 0 && i128(M) * M * B2 > N)
      --M;
    while (i128(M + 1) * (M + 1) * B2 <= N)
      ++M;
    return M;
  }

  // The largest offset of parity P not above V (V itself when it has that parity).
  static i64 WithParity(i64 V, i64 P) { return (((V - P) % 2) == 0) ? V : V - 1; }

  // The outermost pixel of the outline in the row at doubled offset Y (0 <= Y <= B, parity of B),
  // by the midpoint rule: along the flat part (slope below 1) each column takes the row whose
  // inner midpoint (Y - 1) is still inside; along the steep part each row takes the column whose
  // inner midpoint (X - 1) is still inside. Returns -1 when no column lands in this row.
  i64 Outer(i64 Y) const {
    const i64 PA = A & 1;
    i64 Best = -1;
    // Flat part: the columns whose chosen row is Y, below the slope limit B^2 X < A^2 Y.
    i64 Hi = Reach(Y - 1);
    if (Hi >= 0) {
      Hi = std::min(WithParity(Hi, PA), A);
      const i128 Limit = i128(A) * A * Y; // B^2 X < Limit
      if (Limit > 0) {
        const i64 SlopeMax = WithParity(i64((Limit - 1) / (i128(B) * B)), PA);
        const i64 Lo = Y >= B ? PA : WithParity(Reach(Y + 1), PA) + 2;
        const i64 Top = std::min(Hi, SlopeMax);
        if (Top >= Lo && Top >= PA)
          Best = Top;
      }
    }
    // Steep part: the column this row takes, once the slope is at least 1 (A^2 Y <= B^2 X).
    const i64 M = Reach(Y);
    if (M >= 0) {
      i64 X = std::min(WithParity(M + 1, PA), A);
      if (X < PA)
        X = PA;
      if (i128(A) * A * Y <= i128(B) * B * X && F(X - 1, Y) <= 0)
        Best = std::max(Best, X);
    }
    return Best;
  }

  // The outline's run in row Y of the quarter as [Inner, Outer] doubled offsets: the outermost
  // pixel and the pixels towards the centre that join it diagonally to the row above, so that
  // the outline is one closed 8-connected line.
  void Run(i64 Y, i64& Inner, i64& OuterX) const {
    const i64 PA = A & 1;
    OuterX = Outer(Y);
    for (i64 Y2 = Y + 2; OuterX < 0 && Y2 <= B; Y2 += 2)
      OuterX = Outer(Y2); // a row no column lands in continues the one above it
    if (OuterX < 0)
      OuterX = PA;
    if (Y >= B) {
      Inner = PA;
      return;
    }
    i64 Above = -1;
    for (i64 Y2 = Y + 2; Above < 0 && Y2 <= B; Y2 += 2)
      Above = Outer(Y2);
    Inner = Above < 0 ? PA : std::min(OuterX, Above + 2);
  }
};

// The outline runs of one corner shape for every row offset, index DY / 2 (DY = 0 or 1 up to B),
// as [Inner, Outer] pairs.
struct TCornerRuns {
  i64 A = -1;
  i64 B = -1;
  std::vector<std::pair<i64, i64>> Runs;
};

// The runs of a corner shape, from a cache of the last few shapes used: a control draws the same
// corners on every paint, and the ellipse arithmetic would otherwise be the costliest part of a
// small rounded rectangle. Null for corners too large to be worth keeping (their rows are then
// worked out one by one). Drawing is done on the user-interface thread only.
const std::vector<std::pair<i64, i64>>* CachedCornerRuns(const TQuarter& Q) {
  constexpr i64 kMaxCachedB = 256;
  if (Q.B > kMaxCachedB)
    return nullptr;
  static thread_local std::array<TCornerRuns, 4> Cache;
  static thread_local std::size_t Next = 0;
  for (const TCornerRuns& C : Cache)
    if (C.A == Q.A && C.B == Q.B)
      return &C.Runs;
  TCornerRuns& C = Cache[Next];
  Next = (Next + 1) % Cache.size();
  C.A = Q.A;
  C.B = Q.B;
  C.Runs.assign(std::size_t(Q.B / 2 + 1), {0, 0});
  for (i64 DY = Q.B; DY >= 0; DY -= 2)
    Q.Run(DY, C.Runs[std::size_t(DY / 2)].first, C.Runs[std::size_t(DY / 2)].second);
  return &C.Runs;
}

// Writes the pixels X0..X1 (inclusive) of a row inside the clip's rows, clipped to its columns.
inline void PutSpan(TPixel* Row, const TRect& Clip, i64 X0, i64 X1, TPixel Pixel) {
  X0 = std::max<i64>(X0, Clip.Left);
  X1 = std::min<i64>(X1, Clip.Right - 1);
  if (X0 <= X1)
    FillPixels(Row + X0, std::size_t(X1 - X0 + 1), Pixel);
}

// XORs pixels X, X + 1, ... up to Last (inclusive) of a row with First and Second in turn,
// First on X: a group of pixels at a time, then the rest one by one.
[[gnu::always_inline]] inline void XorAlternatelyLoop(TPixel* Row, i64 X, i64 Last, TPixel First,
                                                      TPixel Second) {
  TPixelGroup Mask;
  for (std::size_t I = 0; I < kPixelGroup; ++I)
    Mask[I] = I % 2 == 0 ? First : Second;
  for (; X + i64(kPixelGroup) - 1 <= Last; X += i64(kPixelGroup)) {
    TPixelGroup P;
    std::memcpy(&P, Row + X, sizeof P);
    P ^= Mask;
    std::memcpy(Row + X, &P, sizeof P);
  }
  for (bool IsFirst = true; X <= Last; ++X, IsFirst = !IsFirst)
    Row[X] ^= IsFirst ? First : Second;
}

PIXEL_LOOP(XorAlternately, (TPixel * Row, i64 X, i64 Last, TPixel First, TPixel Second),
           (Row, X, Last, First, Second))

} // namespace

// Pixel rule: the outline runs on the rectangle's outer pixels (right column X2 - 1, bottom row
// Y2 - 1), its corners are midpoint-rasterised quarters of a |W| x |H| ellipse clamped to the
// rectangle, and a solid brush fills every pixel inside the outline.
void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int W, int H) {
  SelectBrush();
  i64 L = i64(std::min(X1, X2)) + FOrigin.X, R = i64(std::max(X1, X2)) + FOrigin.X - 1;
  i64 T = i64(std::min(Y1, Y2)) + FOrigin.Y, B = i64(std::max(Y1, Y2)) + FOrigin.Y - 1;
  if (R < L || B < T)
    return;
  const TRect Clip = DeviceClip();
  if (Clip.IsEmpty())
    return;
  // Corner sizes are magnitudes, at most the rectangle's size (and at most INT_MAX, which keeps
  // the ellipse arithmetic within 128 bits).
  const i64 CW = std::min<i64>({std::llabs(i64(W)), R - L + 1, std::numeric_limits<int>::max()});
  const i64 CH = std::min<i64>({std::llabs(i64(H)), B - T + 1, std::numeric_limits<int>::max()});
  TQuarter Q;
  const bool Round = CW >= 2 && CH >= 2;
  if (Round) {
    Q.A = CW - 1;
    Q.B = CH - 1;
  }
  // Centres of the four quarters in doubled bitmap coordinates.
  const i64 LeftC = 2 * L + Q.A, RightC = 2 * R - Q.A;
  const i64 TopC = 2 * T + Q.B, BottomC = 2 * B - Q.B;

  const bool DrawOutline = FPen.Style != psClear;
  const bool Fill = FBrush.Style != bsClear;
  const TPixel PenPixel = ColorToPixel(FPen.Color);
  const TPixel BrushPixel = ColorToPixel(FBrush.Color);

  const std::vector<std::pair<i64, i64>>* Runs = Round ? CachedCornerRuns(Q) : nullptr;
  const i64 FirstRow = std::max<i64>(T, Clip.Top), LastRow = std::min<i64>(B, Clip.Bottom - 1);
  if (FirstRow > LastRow)
    return;
  TPixel* const Pixels = FTarget.ScanLine(0); // made the bitmap's own once, for every row
  const std::size_t Stride = std::size_t(FTarget.Width());

  // Any row, drawn by the general rule; used for the corners' rows and the top and bottom edges
  // (and for every row of a shape too small to have straight sides).
  auto GeneralRow = [&](i64 Y) {
    TPixel* const Row = Pixels + std::size_t(Y) * Stride; // Y is inside the clip's rows
    // Offset of the row from the nearer corner centre; negative between the corners.
    i64 DY = TopC - 2 * Y;
    if (DY < 0)
      DY = 2 * Y - BottomC;
    i64 Inner = Q.A, Outer = Q.A; // straight sides
    if (DY >= 0 && Round) {
      if (Runs) {
        Inner = (*Runs)[std::size_t(DY / 2)].first;
        Outer = (*Runs)[std::size_t(DY / 2)].second;
      } else {
        Q.Run(DY, Inner, Outer);
      }
    }
    const i64 LeftOuter = (LeftC - Outer) / 2, LeftInner = (LeftC - Inner) / 2;
    const i64 RightInner = (RightC + Inner) / 2, RightOuter = (RightC + Outer) / 2;
    if (Fill)
      PutSpan(Row, Clip, LeftOuter, RightOuter, BrushPixel);
    if (!DrawOutline)
      return;
    if (Y == T || Y == B) {
      PutSpan(Row, Clip, LeftOuter, RightOuter, PenPixel);
    } else {
      PutSpan(Row, Clip, LeftOuter, LeftInner, PenPixel);
      PutSpan(Row, Clip, RightInner, RightOuter, PenPixel);
    }
  };

  // The rows between the corners, below the top edge and above the bottom one: 2 Y > TopC and
  // 2 Y < BottomC (shifts floor, as the centres may be negative). There the outline is the two
  // outer columns and the fill spans the whole row.
  const i64 StraightFirst = std::max({FirstRow, T + 1, Round ? (TopC >> 1) + 1 : T + 1});
  const i64 StraightLast = std::min({LastRow, B - 1, Round ? ((BottomC + 1) >> 1) - 1 : B - 1});
  if (StraightFirst > StraightLast) {
    for (i64 Y = FirstRow; Y <= LastRow; ++Y)
      GeneralRow(Y);
    return;
  }
  for (i64 Y = FirstRow; Y < StraightFirst; ++Y)
    GeneralRow(Y);
  const bool LeftSide = DrawOutline && L >= Clip.Left && L < Clip.Right;
  const bool RightSide = DrawOutline && R >= Clip.Left && R < Clip.Right;
  TPixel* Row = Pixels + std::size_t(StraightFirst) * Stride;
  for (i64 Y = StraightFirst; Y <= StraightLast; ++Y, Row += Stride) {
    if (Fill)
      PutSpan(Row, Clip, L, R, BrushPixel);
    if (LeftSide)
      Row[L] = PenPixel;
    if (RightSide)
      Row[R] = PenPixel;
  }
  for (i64 Y = StraightLast + 1; Y <= LastRow; ++Y)
    GeneralRow(Y);
}

// Pixel rule: every pixel on the four edges of R (right and bottom excluded) whose bitmap
// x + y is even is inverted, each exactly once.
void TCanvas::DrawFocusRect(const TRect& R) {
  SelectBrush();
  if (R.IsEmpty())
    return;
  // The pattern's set bits, where x + y is even, take the background colour; its clear bits
  // the text colour.
  const TPixel Set = ColorToPixel(FBackgroundColor), Clear = ColorToPixel(FTextColor);
  const i64 L = i64(R.Left) + FOrigin.X, T = i64(R.Top) + FOrigin.Y;
  const i64 Rt = i64(R.Right) + FOrigin.X - 1, Bt = i64(R.Bottom) + FOrigin.Y - 1;
  const TRect Clip = DeviceClip();
  if (Clip.IsEmpty())
    return;
  TPixel* const Pixels = FTarget.ScanLine(0); // made the bitmap's own once, for every row
  const std::size_t Stride = std::size_t(FTarget.Width());
  // Clipped coordinates are never negative, so (X + Y) & 1 picks the parity of each edge's
  // first pixel, and the colours alternate from there.
  auto Row = [&](i64 Y) {
    if (Y < Clip.Top || Y >= Clip.Bottom)
      return;
    const i64 Last = std::min<i64>(Rt, Clip.Right - 1);
    const i64 X = std::max<i64>(L, Clip.Left);
    const bool Even = ((X + Y) & 1) == 0;
    XorAlternately(Pixels + std::size_t(Y) * Stride, X, Last, Even ? Set : Clear,
                   Even ? Clear : Set);
  };
  auto Column = [&](i64 X) {
    if (X < Clip.Left || X >= Clip.Right)
      return;
    const i64 Last = std::min<i64>(Bt - 1, Clip.Bottom - 1);
    for (i64 Y = std::max<i64>(T + 1, Clip.Top); Y <= Last; ++Y)
      Pixels[std::size_t(Y) * Stride + std::size_t(X)] ^= ((X + Y) & 1) == 0 ? Set : Clear;
  };
  Row(T);
  if (Bt > T)
    Row(Bt);
  Column(L);
  if (Rt > L)
    Column(Rt);
}
