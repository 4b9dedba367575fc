#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Color.h"
#include "Graphic.h"

class TCanvas;

// A 32-bit image that owns its pixels (TPixel, 0x00RRGGBB, rows top to bottom) and its canvas.
class TBitmap : public TGraphic {
public:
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

  TPixel* ScanLine(int Y) { return FPixels.data() + std::size_t(Y) * FWidth; }
  const TPixel* ScanLine(int Y) const { return FPixels.data() + std::size_t(Y) * FWidth; }
  // The pixel at (X, Y); 0 outside the bitmap.
  TPixel PixelAt(int X, int Y) const;

  // The colour left undrawn when the bitmap is drawn transparent: that of the bottom-left pixel.
  TColor TransparentColor() const;

  void Draw(TCanvas& Target, int X, int Y) const override;
  std::unique_ptr<TGraphic> Clone() const override;

private:
  int FWidth = 0;
  int FHeight = 0;
  std::vector<TPixel> FPixels;
  std::unique_ptr<TCanvas> FCanvas;
};
