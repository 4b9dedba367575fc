#pragma once
#include <memory>

#include "graphics/Rect.h"

class TCanvas;

// An image that can draw itself on a canvas: the base of bitmaps and of what pictures hold.
class TGraphic {
public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
  // A transparent graphic leaves the pixels of its transparent colour undrawn.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value) { FTransparent = Value; }
  // Draws the graphic at its natural size with its top-left corner at (X, Y) of Canvas,
  // clipped like every canvas write.
  virtual void Draw(TCanvas& Canvas, int X, int Y) const = 0;
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

private:
  bool FTransparent = false;
};
