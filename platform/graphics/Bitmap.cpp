/*
 * Implements TBitmap's pixel storage, where copies share one buffer through a shared_ptr until the
 * mutable ScanLine makes the writer's copy its own; empty bitmaps all hold one static empty
 * buffer, so FPixels is never null. SetSize rebuilds the buffer, keeping the overlap of old and
 * new sizes. Draw blits onto a canvas's bitmap, clipped and optionally skipping a key colour.
 * RepeatPixels is the pattern fill, dispatched through PIXEL_LOOP.
 */
#include "graphics/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#if defined(__x86_64__)
// glibc declares this header's inline functions with C's _Bool, which g++ takes in C++ as an
// extension and clang++ does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

#include "graphics/Canvas.h"
#include "system/SysUtils.h"

namespace {
// The pixels of every empty bitmap: nothing is ever written to them.
const std::shared_ptr<TBitmap::TPixels>& NoPixels() {
  // Every empty bitmap holds this pointer, so its use count is above one and the mutable ScanLine
  // always calls Unshare, which must leave it in place.
  static const auto None = std::make_shared<TBitmap::TPixels>();
  return None;
}
} // namespace

#if defined(__x86_64__)
// Read during static initialisation from the features the C library recorded at start.
extern const bool PixelLoopsUseAvx2 = CPU_FEATURE_ACTIVE(AVX2);
#endif

namespace {
[[gnu::always_inline]] inline void RepeatPixelsLoop(TPixel* First, std::size_t Count,
                                                    std::size_t Period) {
  if (Period == 0 || Count <= Period)
    return;
  if (Period != 2 * kPixelGroup) {
    // Each pass copies the part already repeated, so the copied range never overlaps: with Period
    // 3 and Count 10, pass one fills 3..5, pass two copies min(6, 4) pixels into 6..9.
    for (std::size_t Done = Period; Done < Count; Done *= 2)
      std::memcpy(First + Done, First, std::min(Done, Count - Done) * sizeof(TPixel));
    return;
  }
  // A 16-pixel period, two groups of eight, is held in two vectors and stored one whole period at
  // a time.
  TPixelGroup A, B;
  std::memcpy(&A, First, sizeof A);
  std::memcpy(&B, First + kPixelGroup, sizeof B);
  std::size_t X = Period;
  for (; X + Period <= Count; X += Period) {
    std::memcpy(First + X, &A, sizeof A);
    std::memcpy(First + X + kPixelGroup, &B, sizeof B);
  }
  // The tail shorter than a period copies pixel by pixel from one period back.
  for (; X < Count; ++X)
    First[X] = First[X - Period];
}
} // namespace

PIXEL_LOOP(RepeatPixels, (TPixel * First, std::size_t Count, std::size_t Period),
           (First, Count, Period))

TBitmap::TBitmap() : FPixels(NoPixels()), FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap::TBitmap(int AWidth, int AHeight) : TBitmap() {
  SetSize(AWidth, AHeight);
}

// The copy shares the pixel buffer but gets its own canvas bound to itself.
TBitmap::TBitmap(const TBitmap& Other)
    : TGraphic(Other), FWidth(Other.FWidth), FHeight(Other.FHeight), FPixels(Other.FPixels),
      FCanvas(std::make_unique<TCanvas>(*this)) {}

// The canvas is kept, as it stays bound to this bitmap.
TBitmap& TBitmap::operator=(const TBitmap& Other) {
  if (this != &Other) {
    TGraphic::operator=(Other);
    FWidth = Other.FWidth;
    FHeight = Other.FHeight;
    FPixels = Other.FPixels;
  }
  return *this;
}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int AWidth, int AHeight) {
  // The 64-bit product avoids int overflow: 65536 x 65536 is 2^32 and exceeds MaxPixels.
  if (AWidth < 0 || AHeight < 0 || std::int64_t(AWidth) * AHeight > MaxPixels)
    throw EInvalidGraphic("Invalid bitmap size " + std::to_string(AWidth) + " x " +
                          std::to_string(AHeight));
  // An unchanged size keeps the pixels shared.
  if (AWidth == FWidth && AHeight == FHeight)
    return;
  if (std::int64_t(AWidth) * AHeight == 0) {
    FPixels = NoPixels();
  } else {
    // New pixels start at zero (black); old rows are read through the const ScanLine, which copies
    // nothing.
    auto Pixels = std::make_shared<TPixels>(std::size_t(AWidth) * AHeight, 0);
    const int KeepW = std::min(AWidth, FWidth);
    const int KeepH = std::min(AHeight, FHeight);
    // An empty row has no storage to copy from (its data pointer may be null).
    for (int Y = 0; KeepW > 0 && Y < KeepH; ++Y)
      std::memcpy(Pixels->data() + std::size_t(Y) * AWidth, std::as_const(*this).ScanLine(Y),
                  KeepW * sizeof(TPixel));
    FPixels = std::move(Pixels);
  }
  // The size changes only after copying, because the old ScanLine strides by FWidth.
  FWidth = AWidth;
  FHeight = AHeight;
}

void TBitmap::Unshare() {
  if (!FPixels->empty()) // an empty bitmap has nothing to write to
    FPixels = std::make_shared<TPixels>(*FPixels);
}

TCanvas& TBitmap::Canvas() {
  return *FCanvas;
}
const TCanvas& TBitmap::Canvas() const {
  return *FCanvas;
}

TPixel TBitmap::PixelAt(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
    return 0;
  return ScanLine(Y)[X];
}

TColor TBitmap::TransparentColor() const {
  return Empty() ? clBlack : PixelToColor(PixelAt(0, FHeight - 1));
}

void TBitmap::Draw(TCanvas& Target, int X, int Y) const {
  if (Empty())
    return;
  const TPoint Origin = Target.Origin();
  const TRect Dest =
      IntersectRect(Bounds(X + Origin.X, Y + Origin.Y, FWidth, FHeight), Target.DeviceClip());
  if (Dest.IsEmpty())
    return;
  TBitmap& Out = Target.Bitmap();
  const bool SkipKey = Transparent();
  const TPixel Key = ColorToPixel(TransparentColor());
  for (int DY = Dest.Top; DY < Dest.Bottom; ++DY) {
    // The source row and column are the device position minus the bitmap's placement on the
    // target.
    const TPixel* Src = ScanLine(DY - Y - Origin.Y) + (Dest.Left - X - Origin.X);
    TPixel* Dst = Out.ScanLine(DY) + Dest.Left;
    if (!SkipKey) {
      // memmove, because the target may be this same bitmap.
      std::memmove(Dst, Src, Dest.Width() * sizeof(TPixel));
      continue;
    }
    for (int I = 0; I < Dest.Width(); ++I)
      if (Src[I] != Key)
        Dst[I] = Src[I];
  }
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
  return std::make_unique<TBitmap>(*this);
}
