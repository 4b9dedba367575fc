/*
 * Draws a push button and turns mouse, Space, Enter, Escape and accelerator input into clicks. The
 * pressed look (FDown) is driven by two separate trackers: FMouseDown for a left press and
 * FSpaceDown for Space. Every click path here ends in PerformClick, which sets the host's modal
 * result before raising OnClick. Losing focus clears both trackers, so a release that comes later
 * is no click.
 */
#include "ui/Button.h"

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetBounds(0, 0, 75, 23);
  SetTabStop(true);
  SetColor(clBtnFace);
}

void TButton::SetDefault(bool Value) {
  if (FDefault == Value)
    return;
  FDefault = Value;
  Invalidate();
}

void TButton::SetDown(bool Value) {
  if (FDown == Value)
    return;
  FDown = Value;
  Invalidate();
}

void TButton::PerformClick() {
  // The modal result is set before OnClick runs, so the handler already sees it. With no host,
  // only OnClick runs.
  if (TControlHost* Form = Host())
    Form->SetModalResult(FModalResult);
  if (OnClick)
    OnClick(this);
}

void TButton::Paint() {
  TCanvas& C = Canvas();
  const int W = Width(), H = Height();
  // A focused or default button gets a one-pixel clWindowFrame outline. R is then shrunk by one so
  // the bevels are drawn inside that outline.
  const bool Framed = Focused() || FDefault;
  TRect R = ClientRect();
  if (Framed) {
    C.Brush().Color = clWindowFrame;
    C.FillRect(R);
    InflateRect(R, -1, -1);
  }
  // Edge draws the left and top sides in TopLeft, starting at the bottom-left corner, then the
  // right and bottom sides in BottomRight.
  const auto Edge = [&](TRect E, TColor TopLeft, TColor BottomRight) {
    C.Pen().Color = TopLeft;
    C.MoveTo(E.Left, E.Bottom - 1);
    C.LineTo(E.Left, E.Top);
    C.LineTo(E.Right - 1, E.Top);
    C.Pen().Color = BottomRight;
    C.LineTo(E.Right - 1, E.Bottom - 1);
    C.LineTo(E.Left - 1, E.Bottom - 1);
  };
  C.Brush().Color = clBtnFace;
  C.FillRect(R);
  // Pressed shows one flat shadow edge. Raised shows two nested bevels: for an unframed 75 x 23
  // button the outer one spans (0,0)-(75,23) and the inner one (1,1)-(74,22).
  if (FDown) {
    Edge(R, clBtnShadow, clBtnShadow);
  } else {
    Edge(R, clBtnHighlight, cl3DDkShadow);
    InflateRect(R, -1, -1);
    Edge(R, cl3DLight, clBtnShadow);
  }
  // The caption is laid out in the whole client rect, not the shrunk R. It shifts one pixel right
  // and down while pressed.
  TRect Text = ClientRect();
  if (FDown)
    OffsetRect(Text, 1, 1);
  C.Brush().Style = bsClear;
  C.Font().Assign(Font());
  if (!Enabled())
    C.Font().SetColor(clGrayText);
  C.DrawText(Caption(), Text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The focus rectangle is inset four pixels: on a 75 x 23 button it is (4,4)-(71,19).
  if (Focused()) {
    C.Brush().Style = bsSolid;
    C.DrawFocusRect(Rect(4, 4, W - 4, H - 4));
  }
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TButtonControl::MouseDown(Button, Shift, X, Y);
  // The base runs first, so OnMouseDown hears every button, but only an enabled left press pushes
  // the button down.
  if (Button != mbLeft || !Enabled())
    return;
  if (CanFocus())
    SetFocus();
  // FMouseDown marks that the press began here, so MouseMove can raise and lower the look as the
  // pointer leaves and re-enters.
  FMouseDown = true;
  SetDown(true);
}

void TButton::MouseMove(TShiftState Shift, int X, int Y) {
  TButtonControl::MouseMove(Shift, X, Y);
  if (FMouseDown)
    SetDown(ClientRect().Contains({X, Y}));
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Click is decided before FMouseDown is cleared. The release must be the left button, follow a
  // press on this button and lie inside the client rect, so releasing outside cancels. OnMouseUp
  // runs before the click.
  const bool Click = Button == mbLeft && FMouseDown && ClientRect().Contains({X, Y});
  if (Button == mbLeft) {
    FMouseDown = false;
    SetDown(false);
  }
  TButtonControl::MouseUp(Button, Shift, X, Y);
  if (Click)
    PerformClick();
}

void TButton::KeyDown(unsigned& Key, TShiftState Shift) {
  TButtonControl::KeyDown(Key, Shift);
  // Only Space without modifiers presses. KeyUp clicks on the release of a press seen here,
  // whatever the modifiers are then.
  if (Key == VK_SPACE && (Shift & ssModifiers) == 0) {
    FSpaceDown = true;
    SetDown(true);
  }
}

void TButton::KeyUp(unsigned& Key, TShiftState Shift) {
  TButtonControl::KeyUp(Key, Shift);
  if (Key == VK_SPACE && FSpaceDown) {
    FSpaceDown = false;
    SetDown(false);
    PerformClick();
  }
}

void TButton::CMDialogKey(TMessage& Message) {
  const unsigned Key = unsigned(Message.WParam);
  // Enter clicks when the button is focused or the default one, and Escape when it is the cancel
  // button. Result 1 marks the key as taken; anything else goes to the base.
  if (CanFocus() &&
      ((Key == VK_RETURN && (Focused() || FDefault)) || (Key == VK_ESCAPE && FCancel))) {
    PerformClick();
    Message.Result = 1;
    return;
  }
  TButtonControl::CMDialogKey(Message);
}

void TButton::CMDialogChar(TMessage& Message) {
  const bool Alt = (TShiftState(Message.LParam) & ssAlt) != 0;
  if (IsAccel(char32_t(Message.WParam), Caption()) && CanFocus() && (Alt || Focused())) {
    PerformClick();
    Message.Result = 1;
    return;
  }
  TButtonControl::CMDialogChar(Message);
}

void TButton::CMFocusChanged(TMessage& Message) {
  TButtonControl::CMFocusChanged(Message);
  // Losing focus mid-press drops both trackers, so a later Space release or mouse release does not
  // click. The repaint always happens because the outline depends on focus.
  if (!Focused()) {
    FSpaceDown = false;
    FMouseDown = false;
    SetDown(false);
  }
  Invalidate();
}

void TButton::CMEnabledChanged(TMessage& Message) {
  TButtonControl::CMEnabledChanged(Message);
  Invalidate();
}

void TButton::CMTextChanged(TMessage& Message) {
  TButtonControl::CMTextChanged(Message);
  Invalidate();
}
