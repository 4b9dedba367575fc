#include "graphics/Canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "system/SysUtils.h"

namespace {
using i64 = std::int64_t;
__extension__ typedef __int128 i128;
} // namespace

TCanvas::TCanvas(TBitmap& Target) : FTarget(Target) {}

TRect TCanvas::ClipRect() const {
  TRect R = DeviceClip();
  OffsetRect(R, -FOrigin.X, -FOrigin.Y);
  return R;
}

void TCanvas::SetClipRect(const TRect& R) {
  TRect Device = R;
  OffsetRect(Device, FOrigin.X, FOrigin.Y);
  FClip = Device;
}

void TCanvas::FillDevice(const TRect& DeviceRect, TPixel Pixel) {
  const TRect R = IntersectRect(DeviceRect, DeviceClip());
  if (R.IsEmpty())
    return;
  // One row pointer and a stride: a store could otherwise alias the bitmap's fields and make
  // every row look them up again.
  TPixel* Row = FTarget.ScanLine(R.Top) + R.Left;
  const std::size_t Stride = std::size_t(FTarget.Width()), Count = std::size_t(R.Width());
  if (Count == 1) { // a column: one store a row
    for (int Y = R.Top; Y < R.Bottom; ++Y, Row += Stride)
      *Row = Pixel;
    return;
  }
  for (int Y = R.Top; Y < R.Bottom; ++Y, Row += Stride)
    FillPixels(Row, Count, Pixel);
}

void TCanvas::FillRect(const TRect& R) {
  SelectBrush();
  if (FBrush.Style == bsClear)
    return;
  TRect Device = R;
  OffsetRect(Device, FOrigin.X, FOrigin.Y);
  FillDevice(Device, ColorToPixel(FBrush.Color));
}

void TCanvas::PatBlt(int X, int Y, int W, int H, TRop Rop) {
  TRect Device{std::min(X, X + W), std::min(Y, Y + H), std::max(X, X + W), std::max(Y, Y + H)};
  OffsetRect(Device, FOrigin.X, FOrigin.Y);
  SelectBrush();
  switch (Rop) {
  case PATCOPY:
    if (FBrush.Style != bsClear)
      FillDevice(Device, ColorToPixel(FBrush.Color));
    break;
  case BLACKNESS:
    FillDevice(Device, 0x000000);
    break;
  case WHITENESS:
    FillDevice(Device, 0xFFFFFF);
    break;
  case DSTINVERT: {
    const TRect R = IntersectRect(Device, DeviceClip());
    for (int DY = R.Top; DY < R.Bottom; ++DY) {
      TPixel* Row = FTarget.ScanLine(DY);
      for (int DX = R.Left; DX < R.Right; ++DX)
        Row[DX] ^= 0xFFFFFF;
    }
    break;
  }
  default:
    throw EInvalidOperation("PatBlt: unsupported raster operation");
  }
}

void TCanvas::SetPixel(int X, int Y, TColor Color) {
  const TPoint P{X + FOrigin.X, Y + FOrigin.Y};
  if (DeviceClip().Contains(P))
    FTarget.ScanLine(P.Y)[P.X] = ColorToPixel(Color);
}

TColor TCanvas::GetPixel(int X, int Y) const {
  const TPoint P{X + FOrigin.X, Y + FOrigin.Y};
  if (!TRect{0, 0, FTarget.Width(), FTarget.Height()}.Contains(P))
    return CLR_INVALID;
  return PixelToColor(FTarget.ScanLine(P.Y)[P.X]);
}

void TCanvas::MoveTo(int X, int Y) {
  FPenPos = {X, Y};
}

void TCanvas::LineTo(int X, int Y) {
  // Bresenham from the pen position; the end point itself is left out. Stepping puts pixel n
  // of the major axis (n = 0 .. L - 1, L the longer of the two lengths and M the shorter)
  // floor((2 n M + L) / 2 L) pixels along the minor axis. Computing that directly for the first
  // pixel inside the clip lets the walk cover only the visible part, so a line between any two
  // points costs at most the clip's size, and 64-bit coordinates (a 128-bit product for the
  // first pixel) keep every step exact.
  if (FPen.Style != psClear) {
    const i64 X0 = i64(FPenPos.X) + FOrigin.X, Y0 = i64(FPenPos.Y) + FOrigin.Y;
    const i64 X1 = i64(X) + FOrigin.X, Y1 = i64(Y) + FOrigin.Y;
    const i64 DX = X1 > X0 ? X1 - X0 : X0 - X1, DY = Y1 > Y0 ? Y1 - Y0 : Y0 - Y1;
    const i64 SX = X0 < X1 ? 1 : -1, SY = Y0 < Y1 ? 1 : -1;
    const bool XMajor = DX >= DY;
    const i64 L = std::max(DX, DY), M = std::min(DX, DY);
    const TRect Clip = DeviceClip();
    if (L > 0 && !Clip.IsEmpty()) {
      const i64 C0 = XMajor ? X0 : Y0, S = XMajor ? SX : SY;
      const i64 Lo = XMajor ? Clip.Left : Clip.Top, Hi = XMajor ? Clip.Right : Clip.Bottom;
      i64 From = S > 0 ? Lo - C0 : C0 - (Hi - 1);
      i64 To = S > 0 ? Hi - C0 : C0 - Lo + 1;
      From = std::max<i64>(From, 0);
      To = std::min(To, L);
      const TPixel Pixel = ColorToPixel(FPen.Color);
      // The first visible pixel's minor offset takes one division; each next one adds 2 M to
      // the remainder and steps when it reaches 2 L (at most once, as M <= L).
      // A line starting inside the clip needs no division: pixel 0 is on the minor axis's
      // start with remainder L.
      const i64 Divisor = 2 * L, Step = 2 * M;
      i64 Minor = 0, Rest = L;
      if (From > 0) {
        const i128 First = i128(2) * From * M + L;
        Minor = i64(First / Divisor);
        Rest = i64(First - i128(Minor) * Divisor);
      }
      TPixel* const Pixels = FTarget.ScanLine(0); // made the bitmap's own once
      const std::size_t Stride = std::size_t(FTarget.Width());
      for (i64 N = From; N < To; ++N, Rest += Step) {
        if (Rest >= Divisor) {
          Rest -= Divisor;
          ++Minor;
        }
        const i64 PX = XMajor ? X0 + N * SX : X0 + Minor * SX;
        const i64 PY = XMajor ? Y0 + Minor * SY : Y0 + N * SY;
        if (PX >= Clip.Left && PX < Clip.Right && PY >= Clip.Top && PY < Clip.Bottom)
          Pixels[std::size_t(PY) * Stride + std::size_t(PX)] = Pixel;
      }
    }
  }
  FPenPos = {X, Y};
}

namespace {

// The widest row copied without a call to the C library's block copy.
constexpr int kNarrowCopy = 4;

// Copies the part of Src (bitmap coordinates) that lies inside its bitmap onto Dst of the same
// size, clipped to DstClip. Rows are copied in the order that keeps an overlapping copy within
// one bitmap correct.
void CopySameSize(TBitmap& DstBmp, TRect Dst, const TBitmap& SrcBmp, TRect Src,
                  const TRect& DstClip) {
  const TRect SrcWhole{0, 0, SrcBmp.Width(), SrcBmp.Height()};
  const int ShiftX = Dst.Left - Src.Left, ShiftY = Dst.Top - Src.Top;
  TRect Part = IntersectRect(Src, SrcWhole);
  OffsetRect(Part, ShiftX, ShiftY);
  Part = IntersectRect(Part, DstClip);
  if (Part.IsEmpty())
    return;
  const std::size_t Bytes = std::size_t(Part.Width()) * sizeof(TPixel);
  if (Part.Left == 0 && ShiftX == 0 && Part.Width() == DstBmp.Width() &&
      SrcBmp.Width() == DstBmp.Width()) {
    // Whole rows of two bitmaps of one width are one run of memory on each side: one block
    // copy, which within one bitmap copies as if through a buffer, as the row order below does.
    TPixel* const To = DstBmp.ScanLine(Part.Top); // made the bitmap's own before reading
    const TPixel* const From = SrcBmp.ScanLine(Part.Top - ShiftY);
    std::memmove(To, From, Bytes * std::size_t(Part.Height()));
    return;
  }
  const bool BottomUp = &DstBmp == &SrcBmp && ShiftY > 0;
  // Row pointers and strides, found once: the destination is made its bitmap's own first, so
  // when both share one bitmap the source is read from the same pixels.
  const int FirstY = BottomUp ? Part.Bottom - 1 : Part.Top;
  TPixel* To = DstBmp.ScanLine(FirstY) + Part.Left;
  const TPixel* From = SrcBmp.ScanLine(FirstY - ShiftY) + (Part.Left - ShiftX);
  const std::ptrdiff_t ToStride = BottomUp ? -std::ptrdiff_t(DstBmp.Width()) : DstBmp.Width();
  const std::ptrdiff_t FromStride = BottomUp ? -std::ptrdiff_t(SrcBmp.Width()) : SrcBmp.Width();
  if (Part.Width() <= kNarrowCopy) {
    // A narrow strip (a frame's side) costs more in calls than in pixels. Two to four pixels
    // are the first two and the last two (overlapping for fewer than four), all read before
    // any is written, so a strip that moves within one row of one bitmap copies as if through
    // a buffer too.
    const int N = Part.Width();
    for (int I = 0; I < Part.Height(); ++I, To += ToStride, From += FromStride) {
      if (N == 1) {
        *To = *From;
        continue;
      }
      std::uint64_t Head, Tail;
      std::memcpy(&Head, From, sizeof Head);
      std::memcpy(&Tail, From + N - 2, sizeof Tail);
      std::memcpy(To, &Head, sizeof Head);
      std::memcpy(To + N - 2, &Tail, sizeof Tail);
    }
    return;
  }
  for (int I = 0; I < Part.Height(); ++I, To += ToStride, From += FromStride)
    std::memmove(To, From, Bytes);
}

} // namespace

void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect) {
  TRect Dst = Dest, Src = SourceRect;
  OffsetRect(Dst, FOrigin.X, FOrigin.Y);
  OffsetRect(Src, Source.FOrigin.X, Source.FOrigin.Y);
  if (Dst.IsEmpty() || Src.IsEmpty())
    return;
  const TBitmap& SrcBmp = Source.FTarget;
  if (Dst.Width() == Src.Width() && Dst.Height() == Src.Height()) {
    CopySameSize(FTarget, Dst, SrcBmp, Src, DeviceClip());
    return;
  }
  // Scaled copy: sample the source at each destination pixel's centre; copy through a snapshot
  // when source and destination share a bitmap.
  const TBitmap Snapshot = &SrcBmp == &FTarget ? SrcBmp : TBitmap();
  const TBitmap& From = &SrcBmp == &FTarget ? Snapshot : SrcBmp;
  const TRect R = IntersectRect(Dst, DeviceClip());
  for (int Y = R.Top; Y < R.Bottom; ++Y) {
    const int SY = Src.Top + int((std::int64_t(Y - Dst.Top) * 2 + 1) * Src.Height() /
                                 (std::int64_t(Dst.Height()) * 2));
    if (SY < 0 || SY >= From.Height())
      continue;
    for (int X = R.Left; X < R.Right; ++X) {
      const int SX = Src.Left + int((std::int64_t(X - Dst.Left) * 2 + 1) * Src.Width() /
                                    (std::int64_t(Dst.Width()) * 2));
      if (SX >= 0 && SX < From.Width())
        FTarget.ScanLine(Y)[X] = From.ScanLine(SY)[SX];
    }
  }
}

void TCanvas::Draw(int X, int Y, const TGraphic& Graphic) {
  Graphic.Draw(*this, X, Y);
}

void BitBlt(TCanvas& Dest, int X, int Y, int W, int H, const TCanvas& Source, int XSrc, int YSrc,
            TRop Rop) {
  if (Rop != SRCCOPY)
    throw EInvalidOperation("BitBlt: unsupported raster operation");
  if (W <= 0 || H <= 0)
    return;
  Dest.CopyRect(Bounds(X, Y, W, H), Source, Bounds(XSrc, YSrc, W, H));
}
