#pragma once
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Color.h"
#include "graphics/Graphic.h"
#include "graphics/PixelMemory.h"

// Eight pixels as one vector, for loops that read and write whole groups of pixels: loaded
// and stored through std::memcpy, which makes no alignment or aliasing assumption.
using TPixelGroup = TPixel __attribute__((vector_size(32)));
constexpr std::size_t kPixelGroup = sizeof(TPixelGroup) / sizeof(TPixel);

// PIXEL_LOOP(Name, (Parameters), (Arguments)) defines Name to run Name##Loop, an always-inline
// function, compiled twice on x86-64: for AVX2 (one register a group) and for the baseline (two
// SSE2 registers), each on its own so that the choice is a test and a jump. Each call takes the
// one the processor runs, as the C library found when it started: the program asks the processor
// nothing itself (in a virtual machine each question is a trap to the hypervisor, and a compiler's
// own choice asks some twenty at start).
#if defined(__x86_64__)
// Set before main (a loop run by an earlier static initialiser takes the baseline).
extern const bool PixelLoopsUseAvx2;
#define PIXEL_LOOP(Name, Parameters, Arguments)                                                    \
  [[gnu::target("avx2"), gnu::noinline]] static void Name##Avx2 Parameters {                       \
    Name##Loop Arguments;                                                                          \
  }                                                                                                \
  [[gnu::noinline]] static void Name##Baseline Parameters {                                        \
    Name##Loop Arguments;                                                                          \
  }                                                                                                \
  void Name Parameters {                                                                           \
    if (PixelLoopsUseAvx2)                                                                         \
      Name##Avx2 Arguments;                                                                        \
    else                                                                                           \
      Name##Baseline Arguments;                                                                    \
  }
#else
#define PIXEL_LOOP(Name, Parameters, Arguments)                                                    \
  void Name Parameters {                                                                           \
    Name##Loop Arguments;                                                                          \
  }
#endif

// Sets Count pixels from First to Pixel. Longer runs go to the C library's wide-character fill:
// the same 32-bit stores, tuned for the processor it runs on (vector stores as wide as it has),
// which a loop compiled for every x86-64 is not; the stores happen inside the library. Short
// runs (outline and frame edges) are cheaper written here than through a call.
inline void FillPixels(TPixel* First, std::size_t Count, TPixel Pixel) {
  static_assert(sizeof(wchar_t) == sizeof(TPixel));
  if (Count < 16) {
    for (std::size_t I = 0; I < Count; ++I)
      First[I] = Pixel;
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(First), static_cast<wchar_t>(Pixel), Count);
}

// Makes First[0 .. Count) repeat its first Period pixels (already set), as a pattern fill: a
// period of 16 pixels (one cache line) is held in registers and stored across the row, which
// costs about a plain fill; any other period doubles the repeated part with block copies.
void RepeatPixels(TPixel* First, std::size_t Count, std::size_t Period);

// A 32-bit image that owns its pixels (TPixel, 0x00RRGGBB, rows top to bottom) and its canvas.
// Copies share the pixels until one of them is written to (the mutable ScanLine), so a duplicate
// made only to be read from costs no copy.
class TBitmap final : public TGraphic {
public:
  // The pixels, row after row, shared between copies until one of them writes.
  using TPixels = std::vector<TPixel, TPixelAllocator<TPixel>>;

  TBitmap();
  TBitmap(int AWidth, int AHeight);
  TBitmap(const TBitmap& Other);
  TBitmap& operator=(const TBitmap& Other);
  ~TBitmap() override;

  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // Resizing keeps the pixels the old and new sizes share; new pixels are black. A negative size,
  // or one whose pixel buffer would not fit in 2 GiB, raises EInvalidGraphic and changes nothing.
  void SetWidth(int Value) { SetSize(Value, FHeight); }
  void SetHeight(int Value) { SetSize(FWidth, Value); }
  void SetSize(int AWidth, int AHeight);

  // The largest number of pixels a bitmap may hold.
  static constexpr std::int64_t MaxPixels = (std::int64_t(1) << 31) / sizeof(TPixel);

  TCanvas& Canvas();
  const TCanvas& Canvas() const;

  // Row Y for writing: the pixels are made this bitmap's own first. A row pointer stays valid
  // until the bitmap is resized, assigned or copied.
  TPixel* ScanLine(int Y) {
    if (FPixels.use_count() > 1)
      Unshare();
    return FPixels->data() + std::size_t(Y) * FWidth;
  }
  const TPixel* ScanLine(int Y) const { return FPixels->data() + std::size_t(Y) * FWidth; }
  // Whether the pixels are shared with a copy of this bitmap.
  bool SharesPixels() const { return FPixels.use_count() > 1; }
  // The pixel at (X, Y); 0 outside the bitmap.
  TPixel PixelAt(int X, int Y) const;

  // The colour left undrawn when the bitmap is drawn transparent: that of the bottom-left pixel.
  TColor TransparentColor() const;

  void Draw(TCanvas& Target, int X, int Y) const override;
  std::unique_ptr<TGraphic> Clone() const override;

private:
  void Unshare();

  int FWidth = 0;
  int FHeight = 0;
  std::shared_ptr<TPixels> FPixels; // never null
  std::unique_ptr<TCanvas> FCanvas;
};

inline TRect TCanvas::DeviceClip() const {
  const TRect Whole{0, 0, FTarget.Width(), FTarget.Height()};
  return FClip ? IntersectRect(*FClip, Whole) : Whole;
}
