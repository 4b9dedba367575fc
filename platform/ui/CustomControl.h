#pragma once
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "ui/WinControl.h"

// A windowed control that draws itself: Paint composes its look on Canvas, a view onto the
// control's own buffer, which the form then shows at once.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* AOwner);

  TCanvas& Canvas() { return FBuffer.Canvas(); }
  // The pixels of the last paint, in the control's client coordinates.
  const TBitmap& Buffer() const { return FBuffer; }

  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }

  // An opaque control's Paint covers its whole client area, so PaintWindow leaves out the
  // background fill that Paint would only draw over (the class library's csOpaque).
  bool Opaque() const { return FOpaque; }
  void SetOpaque(bool Value) { FOpaque = Value; }

  bool NeedsPaint() const { return FNeedsPaint; }
  void Invalidate() override;
  // Brings the buffer to the control's size, prepares the canvas (device colours as a new
  // device's, background filled with Color unless the control is opaque, brush solid in
  // Color, pen black, font the control's) and calls Paint. Called by the form.
  void PaintWindow();

protected:
  // Draws the control on Canvas, in client coordinates; reads state, never changes it. Called
  // whenever the control needs drawing: after Invalidate and when its window first shows.
  virtual void Paint();

private:
  TBitmap FBuffer;
  bool FDoubleBuffered = false;
  bool FOpaque = false;
  bool FNeedsPaint = true;
};
