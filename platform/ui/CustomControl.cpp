#include "ui/CustomControl.h"

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TCustomControl::Invalidate() {
  FNeedsPaint = true;
  TWinControl::Invalidate();
}

void TCustomControl::PaintWindow() {
  FNeedsPaint = false;
  FBuffer.SetSize(Width(), Height());
  TCanvas& C = FBuffer.Canvas();
  C.ResetClipRect();
  C.SetOrigin({0, 0});
  C.Pen() = TPen{};
  C.Brush() = TBrush{Color(), bsSolid};
  C.Font().Assign(Font());
  C.ResetDeviceColors(); // each paint is a new device: black text on a white background
  if (!FOpaque)
    C.FillRect(ClientRect());
  Paint();
}

void TCustomControl::Paint() {}
