// TCustomForm's composition: the controls paint into their own buffers, and the form copies
// them into its frame in z-order and presents it. The first frame of a form that draws nothing
// of its own may go to the backend as its parts instead, the background and the buffers, for
// the window system to put together on the screen: no bitmap of the window's size is drawn
// before the window first shows.
#include "ui/Application.h"
#include "ui/CustomControl.h"
#include "ui/CustomForm.h"

void TCustomForm::PaintForm(TCanvas&) {}

void TCustomForm::PaintControls(TControl* Control, const TBufferUse& Use) {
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
    const TRect ParentArea =
        Control->Parent() == this
            ? ClientRect()
            : Bounds(Control->Parent()->ClientOrigin().X, Control->Parent()->ClientOrigin().Y,
                     Control->Parent()->Width(), Control->Parent()->Height());
    Use(*Custom, ParentArea);
  }
  if (auto* Win = dynamic_cast<TWinControl*>(Control))
    for (int I = 0; I < Win->ControlCount(); ++I)
      PaintControls(Win->Controls(I), Use);
}

// The first frame as its parts: the form's colour, then each control's buffer where the frame
// would show it (its place, clipped to its parent's area and to the frame). A buffer that is
// not its control's size (its paint failed) would leave parts of its place to the copy's rules
// for pixels outside a bitmap, so such a frame is composed instead, as is one the backend
// cannot put together.
bool TCustomForm::PresentLayers() {
  if (PaintsForm())
    return false;
  const TRect Frame = Bounds(0, 0, Width(), Height());
  std::vector<TFrameLayer> Layers;
  bool Whole = true;
  for (int I = 0; I < ControlCount(); ++I)
    PaintControls(Controls(I), [&](const TCustomControl& Control, const TRect& ParentArea) {
      const TBitmap& Buffer = Control.Buffer();
      if (Buffer.Width() != Control.Width() || Buffer.Height() != Control.Height())
        Whole = false;
      const TPoint O = Control.ClientOrigin();
      const TRect Area = IntersectRect(
          IntersectRect(Bounds(O.X, O.Y, Control.Width(), Control.Height()), ParentArea), Frame);
      if (!Area.IsEmpty())
        Layers.push_back({&Buffer, Area, {Area.Left - O.X, Area.Top - O.Y}});
    });
  return Whole &&
         FBackend->PresentLayers(FWindow, Width(), Height(), ColorToPixel(Color()), Layers);
}

bool TCustomForm::PaintPending() {
  if (!FWindow || !FNeedsCompose)
    return false;
  FNeedsCompose = false;
  if (!FFramePresented && PresentLayers()) {
    FDirty = {};
    FFramePresented = true;
    return true;
  }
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
    PaintControls(Controls(I), [&](const TCustomControl& Control, const TRect& ParentArea) {
      const TPoint O = Control.ClientOrigin();
      C.SetClipRect(ParentArea);
      BitBlt(C, O.X, O.Y, Control.Width(), Control.Height(), Control.Buffer().Canvas(), 0, 0,
             SRCCOPY);
      C.ResetClipRect();
    });
  TRect Dirty = IntersectRect(FDirty.IsEmpty() ? ClientRect() : FDirty, ClientRect());
  FDirty = {};
  FBackend->Present(FWindow, FFrame, Dirty);
  FFramePresented = true;
  return true;
}
