// TCustomForm's composition: the controls paint into their own buffers, and the form copies
// them into its frame in z-order and presents it.
#include "ui/Application.h"
#include "ui/CustomControl.h"
#include "ui/CustomForm.h"

void TCustomForm::PaintForm(TCanvas&) {}

void TCustomForm::ComposeControl(TControl* Control) {
  if (!Control->Visible())
    return;
  if (auto* Custom = dynamic_cast<TCustomControl*>(Control)) {
    if (Custom->NeedsPaint() || Custom->Buffer().Width() != Custom->Width() ||
        Custom->Buffer().Height() != Custom->Height()) {
      try {
        Custom->PaintWindow();
      } catch (...) {
        FApplication->HandleException(std::current_exception());
      }
    }
    const TPoint O = Custom->ClientOrigin();
    const TRect ParentArea =
        Control->Parent() == this
            ? ClientRect()
            : Bounds(Control->Parent()->ClientOrigin().X, Control->Parent()->ClientOrigin().Y,
                     Control->Parent()->Width(), Control->Parent()->Height());
    FFrame.Canvas().SetClipRect(ParentArea);
    BitBlt(FFrame.Canvas(), O.X, O.Y, Custom->Width(), Custom->Height(), Custom->Buffer().Canvas(),
           0, 0, SRCCOPY);
    FFrame.Canvas().ResetClipRect();
  }
  if (auto* Win = dynamic_cast<TWinControl*>(Control))
    for (int I = 0; I < Win->ControlCount(); ++I)
      ComposeControl(Win->Controls(I));
}

bool TCustomForm::PaintPending() {
  if (!FWindow || !FNeedsCompose)
    return false;
  FNeedsCompose = false;
  FFrame.SetSize(Width(), Height());
  TCanvas& C = FFrame.Canvas();
  C.ResetDeviceColors();
  C.Brush() = TBrush{Color(), bsSolid};
  C.FillRect(ClientRect());
  C.Font().Assign(Font());
  try {
    PaintForm(C);
  } catch (...) {
    FApplication->HandleException(std::current_exception());
  }
  for (int I = 0; I < ControlCount(); ++I)
    ComposeControl(Controls(I));
  TRect Dirty = IntersectRect(FDirty.IsEmpty() ? ClientRect() : FDirty, ClientRect());
  FDirty = {};
  FBackend->Present(FWindow, FFrame, Dirty);
  FFramePresented = true;
  return true;
}
