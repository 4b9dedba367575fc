#include "xpbutton/XPButton.h"

#include <algorithm>

#include "input/KeyboardState.h"
#include "system/Random.h"
#include "ui/FormReader.h"
#include "ui/PropertyValue.h"
#include "ui/PublishedProperty.h"

TXPButton::TXPButton(TComponent* AOwner) : TButtonControl(AOwner) {
  SetDoubleBuffered(true);
  SetOpaque(true); // both looks start by filling the whole client area
  FPaintLock = false;
  FActiveIsXPButton = false;
  FState = 0;
  FModalResult = 0;
  SetHeight(25);
  SetTabStop(true);
  SetWidth(73);
  FDefault = false;
  FGlyph = std::make_unique<TPicture>();
  FShowFocusRect = true;
  FFocusRectOffset = 3;
  FMouseBorderWidth = 2;
  FOffsetOnClick = 0;
  FFaceBitmap = std::make_unique<TBitmap>();
  FDownFaceBitmap = std::make_unique<TBitmap>();
  FHotFrameBitmap = std::make_unique<TBitmap>();
  FFocusFrameBitmap = std::make_unique<TBitmap>();
}

TXPButton::~TXPButton() {
  FFaceBitmap.reset();
  FDownFaceBitmap.reset();
  FFocusFrameBitmap.reset();
  FHotFrameBitmap.reset();
  FGlyph.reset();
}

bool TXPButton::IsHighlighted(bool IgnoreDefault) const {
  const bool Pressed = Has(TXPButtonState::Pressed);
  const bool H = (Pressed && !Has(TXPButtonState::MouseInside)) ||
                 (!Pressed && (Has(TXPButtonState::MouseInside) || Has(TXPButtonState::Focused)));
  if (IgnoreDefault)
    return H;
  return H || (FDefault && !FActiveIsXPButton);
}

void TXPButton::LockPaint() {
  FPaintLock = true;
}

void TXPButton::UnlockPaint() {
  FPaintLock = false;
  Invalidate();
}

void TXPButton::RepaintUnlessLocked() {
  if (!FPaintLock)
    Invalidate();
}

void TXPButton::PerformClick() {
  if (TControlHost* Form = Host(); Form && Form->HostControl() != this)
    Form->SetModalResult(FModalResult);
  if (OnClick) {
    const TComponentGuard Guard(this);
    // A copy runs, so a handler that frees the button does not free the handler it is in.
    const TNotifyEvent Handler = OnClick;
    Handler(this);
    if (!Guard.Alive())
      return; // the handler freed the button
  }
  Click();
}

// Setters: a changed value is stored and repainted; the same value changes nothing.

void TXPButton::SetDefault(bool Value) {
  if (FDefault == Value)
    return;
  FDefault = Value;
  // Every XP button on the form re-evaluates whether the default button shows its frame.
  if (TControlHost* Form = Host(); Form && Form->HostControl() != this)
    Form->HostControl()->Perform(CM_FOCUSCHANGED, 0,
                                 reinterpret_cast<std::intptr_t>(Form->ActiveControl()));
}

void TXPButton::SetGlyph(const TPicture& Value) {
  FGlyph->Assign(Value);
  Invalidate();
}

void TXPButton::SetShowFocusRect(bool Value) {
  if (FShowFocusRect == Value)
    return;
  FShowFocusRect = Value;
  Invalidate();
}

void TXPButton::SetFocusRectOffset(int Value) {
  Value = std::clamp(Value, -MaxOffset, MaxOffset);
  if (FFocusRectOffset == Value)
    return;
  FFocusRectOffset = Value;
  Invalidate();
}

void TXPButton::SetMouseBorderWidth(int Value) {
  Value = std::clamp(Value, -MaxOffset, MaxOffset);
  if (FMouseBorderWidth == Value)
    return;
  FMouseBorderWidth = Value;
  Invalidate();
}

void TXPButton::SetOffsetOnClick(int Value) {
  Value = std::clamp(Value, -MaxOffset, MaxOffset);
  if (FOffsetOnClick == Value)
    return;
  FOffsetOnClick = Value;
  Invalidate();
}

// How the state flags move (the look follows from IsHighlighted and the flags):
//
//   event                                   | Pressed          | Focused          | MouseInside
//   ----------------------------------------+------------------+------------------+------------
//   left mouse down, or Space down alone    | set (after       | set by the focus | Space also
//                                           |  taking focus)   |  notification    |  sets it
//   any mouse button up, any key up while   | cleared; a click | unchanged        | a key-up
//    pressed                                |  if MouseInside  |                  |  clears it
//                                           |  and Focused     |                  |
//   mouse enters / leaves                   | unchanged        | unchanged        | set/cleared
//   focus notification, this one focused    | unchanged        | set              | unchanged
//   focus notification, not focused         | cleared          | cleared          | unchanged
//   window deactivated (cancel mode)        | cleared, no click| unchanged        | a Space
//                                           |                  |                  |  press
//                                           |                  |                  |  clears it
//
// The Space handling locks painting around its two reactions and repaints once at the end.

void TXPButton::DoEnabledChanged() {
  RepaintUnlessLocked();
}

void TXPButton::DoFocusChanged() {
  if (Focused()) {
    Set(TXPButtonState::Focused, true);
  } else {
    Set(TXPButtonState::Focused, false);
    Set(TXPButtonState::Pressed, false);
  }
  TControlHost* Form = Host();
  FActiveIsXPButton = Form && Form->HostControl() != this && Form->ActiveControl() &&
                      dynamic_cast<const TXPButton*>(Form->ActiveControl()) != nullptr;
  RepaintUnlessLocked();
}

void TXPButton::DoPress() {
  SetFocus();
  Set(TXPButtonState::Pressed, true);
  RepaintUnlessLocked();
}

void TXPButton::DoMouseEnter() {
  Set(TXPButtonState::MouseInside, true);
  RepaintUnlessLocked();
  if (OnMouseEnter) {
    const TNotifyEvent Handler = OnMouseEnter; // a copy: the handler may free the button
    Handler(this);
  }
}

void TXPButton::DoMouseLeave() {
  Set(TXPButtonState::MouseInside, false);
  RepaintUnlessLocked();
  if (OnMouseLeave) {
    const TNotifyEvent Handler = OnMouseLeave; // a copy: the handler may free the button
    Handler(this);
  }
}

void TXPButton::DoMouseMove() {}

void TXPButton::DoRelease() {
  if (!Has(TXPButtonState::Pressed))
    return;
  const bool Click = Has(TXPButtonState::MouseInside) && Has(TXPButtonState::Focused);
  Set(TXPButtonState::Pressed, false);
  RepaintUnlessLocked();
  if (Click)
    PerformClick();
}

void TXPButton::DoParentColorChanged() {
  Invalidate();
}

void TXPButton::DoSize() {
  const TXPButtonStyle& S = XPButtonStyle;
  // A button smaller than its outline gets empty bitmaps rather than negative sizes.
  const int Inset = IsHighlighted(true) ? 4 : 0;
  const int W = std::max(0, Width() - 2), H = std::max(0, Height() - 2);
  // In this order: it fixes which part of the random sequence each bitmap's speckles use.
  Reserve(FFacePending, std::max(0, W - Inset), std::max(0, H - Inset), S.Face);
  Reserve(FDownFacePending, W, H, S.DownFace);
  Reserve(FHotFramePending, W, H, S.HotFrame);
  Reserve(FFocusFramePending, W, H, S.FocusFrame);
}

void TXPButton::Reserve(TPendingGradient& Pending, int W, int H, TXPButtonStyle::TGradient Colors) {
  const TXPButtonStyle& S = XPButtonStyle;
  const std::uint64_t Draws =
      GradientDraws(W, H, S.GradientColors, S.GradientDirection, S.GradientDither);
  Pending = {true, W, H, Colors, RandomReserve(Draws)};
}

const TBitmap& TXPButton::Gradient(const std::unique_ptr<TBitmap>& Bitmap,
                                   TPendingGradient& Pending) {
  if (Pending.Pending) {
    const TXPButtonStyle& S = XPButtonStyle;
    const TRandomReplay Replay(Pending.From);
    MakeGradient(Pending.Width, Pending.Height, Pending.Colors.Top, Pending.Colors.Bottom,
                 S.GradientColors, S.GradientDirection, S.GradientDither, *Bitmap);
    Pending.Pending = false;
  }
  return *Bitmap;
}

void TXPButton::DoTextChanged() {
  RepaintUnlessLocked();
}

void TXPButton::CMEnabledChanged(TMessage& Message) {
  TButtonControl::CMEnabledChanged(Message);
  DoEnabledChanged();
}

void TXPButton::CMFocusChanged(TMessage& Message) {
  TButtonControl::CMFocusChanged(Message);
  DoFocusChanged();
}

void TXPButton::CMMouseEnter(TMessage& Message) {
  TButtonControl::CMMouseEnter(Message);
  DoMouseEnter();
}

void TXPButton::CMMouseLeave(TMessage& Message) {
  TButtonControl::CMMouseLeave(Message);
  DoMouseLeave();
}

void TXPButton::CMParentColorChanged(TMessage& Message) {
  TButtonControl::CMParentColorChanged(Message);
  DoParentColorChanged();
}

void TXPButton::CMTextChanged(TMessage& Message) {
  DefaultHandler(Message);
  DoTextChanged();
}

void TXPButton::WMSize(TMessage&) {
  DoSize();
}

void TXPButton::WMCancelMode(TMessage& Message) {
  TButtonControl::WMCancelMode(Message);
  // A press ends without its click (the window is no longer active), and the focus stays. A
  // Space press ends as its key-up would: the hover flag Space set goes, with its leave event.
  // A mouse press leaves the hover flag to the pointer.
  if (!Has(TXPButtonState::Pressed))
    return;
  Set(TXPButtonState::Pressed, false);
  RepaintUnlessLocked();
  if (FPressedByKey)
    DoMouseLeave();
}

void TXPButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TComponentGuard Guard(this);
  TButtonControl::MouseDown(Button, Shift, X, Y);
  if (!Guard.Alive() || Button != mbLeft)
    return;
  if (!Has(TXPButtonState::Pressed))
    FPressedByKey = false;
  DoPress();
}

void TXPButton::MouseMove(TShiftState Shift, int X, int Y) {
  const TComponentGuard Guard(this);
  TButtonControl::MouseMove(Shift, X, Y);
  if (Guard.Alive())
    DoMouseMove();
}

void TXPButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TComponentGuard Guard(this);
  TButtonControl::MouseUp(Button, Shift, X, Y);
  if (Guard.Alive())
    DoRelease();
}

void TXPButton::KeyDown(unsigned& Key, TShiftState Shift) {
  const TComponentGuard Guard(this);
  TButtonControl::KeyDown(Key, Shift);
  if (!Guard.Alive() || Key != VK_SPACE || (Shift & ssModifiers) != 0)
    return;
  FPressedByKey = true;
  LockPaint();
  try {
    DoMouseEnter();
    if (Guard.Alive())
      DoPress();
  } catch (...) {
    if (Guard.Alive())
      UnlockPaint();
    throw;
  }
  if (Guard.Alive())
    UnlockPaint();
}

void TXPButton::KeyUp(unsigned& Key, TShiftState Shift) {
  if (!Has(TXPButtonState::Pressed))
    return;
  const TComponentGuard Guard(this);
  DoRelease();
  if (!Guard.Alive())
    return;
  DoMouseLeave();
  if (Guard.Alive())
    TButtonControl::KeyUp(Key, Shift);
}

void TXPButton::CMDialogKey(TMessage& Message) {
  if (Message.WParam == VK_RETURN && (Focused() || (FDefault && !FActiveIsXPButton)) &&
      CanFocus()) {
    Message.Result = 1;
    PerformClick();
    return;
  }
  TButtonControl::CMDialogKey(Message);
}

void TXPButton::CMDialogChar(TMessage& Message) {
  if (IsAccel(char32_t(Message.WParam), Caption()) && CanFocus() &&
      (Focused() || GetKeyState(VK_MENU) < 0)) {
    // The answer stays 0: the offer goes on to later controls with the same accelerator.
    PerformClick();
    return;
  }
  TButtonControl::CMDialogChar(Message);
}

void TXPButton::Paint() {
  if (Enabled())
    PaintEnabled(Canvas());
  else
    PaintDisabled(Canvas());
}

// The enabled look, drawn in full, step by step: each step draws over what the ones before it
// drew.
void TXPButton::PaintEnabled(TCanvas& C) {
  const TXPButtonStyle& S = XPButtonStyle;
  const int W = Width(), H = Height();
  TRect R = Rect(0, 0, W, H);
  const bool Highlighted = IsHighlighted(false);
  const bool PressedInside = Has(TXPButtonState::Pressed) && Has(TXPButtonState::MouseInside);

  C.Brush().Color = Color();
  C.Brush().Style = bsSolid;
  C.FillRect(R);

  // The frame and the pressed face are copied as W x H blocks from their (W - 2) x (H - 2)
  // bitmaps: what lies past a bitmap is not copied, and keeps what is under it.
  if (Highlighted) {
    // Through a temporary duplicate of the cached bitmap (it shares the pixels, as it is only
    // read).
    const TBitmap Frame = Has(TXPButtonState::MouseInside) ? HotFrameBitmap() : FocusFrameBitmap();
    BitBlt(C, 1, 1, W, H, Frame.Canvas(), 0, 0, SRCCOPY);
  }

  if (PressedInside) {
    BitBlt(C, 1, 1, W, H, DownFaceBitmap().Canvas(), 0, 0, SRCCOPY);
  } else if (Highlighted) {
    const int B = FMouseBorderWidth + 1; // MouseBorderWidth pixels of the frame stay visible
    BitBlt(C, B, B, W - 2 * B, H - 2 * B, FaceBitmap().Canvas(), 0, 0, SRCCOPY);
  } else {
    BitBlt(C, 1, 1, W - 2, H - 2, FaceBitmap().Canvas(), 0, 0, SRCCOPY);
  }

  if (Has(TXPButtonState::Focused) && FShowFocusRect)
    C.DrawFocusRect(
        Rect(FFocusRectOffset, FFocusRectOffset, W - FFocusRectOffset, H - FFocusRectOffset));

  C.Pen().Color = S.Outline;
  C.Brush().Style = bsClear;
  C.RoundRect(0, 0, W, H, S.Corner, S.Corner);

  for (const TXPButtonStyle::TCornerPixel P : S.SofteningPixels)
    C.SetPixel(P.At(W, H).X, P.At(W, H).Y, S.CornerSoftening);

  InflateRect(R, -4, 0);
  if (PressedInside)
    OffsetRect(R, FOffsetOnClick, FOffsetOnClick);
  if (FGlyph->HasGraphic()) {
    TGraphic& G = *FGlyph->Graphic();
    G.SetTransparent(true); // a lasting mark, as the glyph is drawn transparent from now on
    C.Draw(R.Left + 3, (H - G.Height()) / 2 + R.Top, G);
    R.Left += G.Width() + 3;
  }
  DrawCaption(C, Caption(), Font(), true, true, R, S.CaptionFlags);
}

// The disabled look: flat, with no frame, focus rectangle, corner pixels or press offset.
void TXPButton::PaintDisabled(TCanvas& C) {
  const TXPButtonStyle& S = XPButtonStyle;
  const int W = Width(), H = Height();
  C.Brush().Color = Color();
  C.Brush().Style = bsSolid;
  C.FillRect(Rect(0, 0, W, H));

  C.Brush().Color = S.DisabledFace;
  C.FillRect(Rect(2, 2, W - 2, H - 2));

  C.Pen().Color = S.DisabledOutline;
  C.RoundRect(0, 0, W, H, S.DisabledCorner, S.DisabledCorner); // filled: the brush is solid

  C.Font().SetColor(S.DisabledCaption);
  TRect R = Rect(2, 2, W - 2, H - 2);
  if (FGlyph->HasGraphic()) {
    TGraphic& G = *FGlyph->Graphic();
    G.SetTransparent(true);
    C.Draw(R.Left + 5, (H - G.Height()) / 2 + R.Top - 2, G);
    R.Left += G.Width() + 3;
  }
  // The brush is still solid, so the caption gets an opaque box in the disabled face colour.
  DrawCaption(C, Caption(), Font(), false, true, R, S.CaptionFlags);
}

void TXPButton::DrawCaption(TCanvas& ACanvas, const std::string& Text, const TFont& AFont,
                            bool AEnabled, bool ShowAccel, TRect& ARect, std::uint32_t Flags) {
  if (!ShowAccel)
    Flags |= DT_NOPREFIX;
  Flags = DrawTextBiDiModeFlags(Flags);
  ACanvas.Font().Assign(AFont);
  if (!AEnabled)
    ACanvas.Font().SetColor(XPButtonStyle.DisabledCaption);
  ACanvas.DrawText(Text, ARect, Flags);
}

bool TXPButton::SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) {
  static const TPublishedProperty<TXPButton> Properties[] = {
      {"Default", [](auto& C, auto& V) { C.SetDefault(V.AsBoolean()); }},
      {"FocusRectOffset", [](auto& C, auto& V) { C.SetFocusRectOffset(V.AsInteger()); }},
      {"ModalResult", [](auto& C, auto& V) { C.SetModalResult(V.AsInteger()); }},
      {"MouseBorderWidth", [](auto& C, auto& V) { C.SetMouseBorderWidth(V.AsInteger()); }},
      {"ShowFocusRect", [](auto& C, auto& V) { C.SetShowFocusRect(V.AsBoolean()); }},
      {"OffsetOnClick", [](auto& C, auto& V) { C.SetOffsetOnClick(V.AsInteger()); }},
  };
  return SetPublished(Properties, *this, PropName, Value) ||
         TButtonControl::SetPublishedProperty(PropName, Value);
}

void RegisterXPButton() {
  RegisterComponentClass<TXPButton>("TXPButton");
}
