#include "xpbutton/XPButton.h"

#include <algorithm>

#include "input/KeyboardState.h"
#include "system/Random.h"
#include "ui/FormReader.h"
#include "ui/PropertyValue.h"
#include "ui/PublishedProperty.h"

namespace {

// The button's colour scheme (0xBBGGRR).
constexpr TColor kFaceTop = 0xFFFFFF;
constexpr TColor kFaceBottom = 0xE7EBEF;
constexpr TColor kDownFaceTop = 0xC6CFD6;
constexpr TColor kDownFaceBottom = 0xEBF3F7;
constexpr TColor kHotFrameTop = 0xCEF3FF;
constexpr TColor kHotFrameBottom = 0x0096E7;
constexpr TColor kFocusFrameTop = 0xFFE7CE;
constexpr TColor kFocusFrameBottom = 0xEF846D;
constexpr TColor kOutline = 0x733C00;
constexpr TColor kCornerSoftening = 0xAD967B;
constexpr TColor kDisabledFace = 0xEFF7F0;
constexpr TColor kDisabledOutline = 0xBFC7CF;
constexpr TColor kDisabledCaption = 0x90A0A0;
// The disabled outline's corner ellipse, and the rows at the top and at the bottom that it
// spans (below and above them the outline runs straight down the outer columns).
constexpr int kDisabledCorner = 6;
constexpr int kCornerRows = kDisabledCorner / 2;

// Centred both ways on one line, cut with an ellipsis when too wide.
constexpr std::uint32_t kCaptionFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS;

void DrawLine(TCanvas& C, int X1, int Y1, int X2, int Y2) {
  C.MoveTo(X1, Y1);
  C.LineTo(X2, Y2);
}

// The pixels a copy of a W x H block from Source's top-left corner to (X, Y) writes: the block
// as far as Source reaches.
TRect CopiedArea(int X, int Y, int W, int H, TPoint SourceSize) {
  if (W <= 0 || H <= 0)
    return {};
  return Bounds(X, Y, std::min(W, SourceSize.X), std::min(H, SourceSize.Y));
}

// The button's gradients: 32 bands from top to bottom, dithered.
constexpr std::uint8_t kGradientColors = 32;
constexpr std::uint8_t kGradientDirection = 1;

} // namespace

TXPButton::TXPButton(TComponent* AOwner) : TCustomControl(AOwner) {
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
//   window deactivated (cancel mode)        | cleared, no click| unchanged        | unchanged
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

TAccessibleRole TXPButton::AccessibleRole() const {
  return TAccessibleRole::PushButton;
}

TAccessibleStates TXPButton::AccessibleStates() const {
  return TCustomControl::AccessibleStates() | (FDefault ? TAccessibleStates(asDefault) : 0u);
}

std::string TXPButton::AccessibleKeyBinding() const {
  return AcceleratorKeyBinding(Caption());
}

std::string TXPButton::AccessibleActionName() const {
  return "click";
}

bool TXPButton::DoAccessibleAction() {
  return QueueAccessibleAction([this] { PerformClick(); });
}

void TXPButton::DoParentColorChanged() {
  Invalidate();
}

void TXPButton::DoSize() {
  // A button smaller than its outline gets empty bitmaps rather than negative sizes.
  const int Inset = IsHighlighted(true) ? 1 : 0;
  const int W = Width(), H = Height();
  // In this order: it fixes which part of the random sequence each bitmap's speckles use.
  Reserve(FFacePending, std::max(0, W - 2 - 4 * Inset), std::max(0, H - 2 - 4 * Inset), kFaceTop,
          kFaceBottom);
  Reserve(FDownFacePending, std::max(0, W - 2), std::max(0, H - 2), kDownFaceTop, kDownFaceBottom);
  Reserve(FHotFramePending, std::max(0, W - 2), std::max(0, H - 2), kHotFrameTop, kHotFrameBottom);
  Reserve(FFocusFramePending, std::max(0, W - 2), std::max(0, H - 2), kFocusFrameTop,
          kFocusFrameBottom);
}

// A size the gradient refuses fails here, at the resize, as drawing it at once would.
void TXPButton::Reserve(TPendingGradient& Pending, int W, int H, TColor Top, TColor Bottom) {
  CheckGradientSize(W, H);
  const std::uint64_t Draws = GradientDraws(W, H, kGradientColors, kGradientDirection, true);
  Pending = {true, W, H, Top, Bottom, RandomReserve(Draws)};
}

TPoint TXPButton::TCachedGradient::Size() const {
  return Pending->Pending ? TPoint{Pending->Width, Pending->Height}
                          : TPoint{(*Bitmap)->Width(), (*Bitmap)->Height()};
}

void TXPButton::CopyCached(TCanvas& C, int X, int Y, int W, int H, const TCachedGradient& Gradient,
                           bool FirstPaint) {
  if (Gradient.Drawn(FirstPaint)) {
    const TPendingGradient& P = *Gradient.Pending;
    const TRandomReplay Replay(P.From);
    CopyGradient(C, X, Y, W, H, P.Width, P.Height, P.Top, P.Bottom, kGradientColors,
                 kGradientDirection, true);
    return;
  }
  BitBlt(C, X, Y, W, H, TXPButton::Gradient(*Gradient.Bitmap, *Gradient.Pending).Canvas(), 0, 0,
         SRCCOPY);
}

const TBitmap& TXPButton::Gradient(const std::unique_ptr<TBitmap>& Bitmap,
                                   TPendingGradient& Pending) {
  if (Pending.Pending) {
    const TRandomReplay Replay(Pending.From);
    MakeGradient(Pending.Width, Pending.Height, Pending.Top, Pending.Bottom, kGradientColors,
                 kGradientDirection, true, *Bitmap);
    Pending.Pending = false;
  }
  return *Bitmap;
}

void TXPButton::DoTextChanged() {
  RepaintUnlessLocked();
}

void TXPButton::CMEnabledChanged(TMessage& Message) {
  TCustomControl::CMEnabledChanged(Message);
  DoEnabledChanged();
}

void TXPButton::CMFocusChanged(TMessage& Message) {
  TCustomControl::CMFocusChanged(Message);
  DoFocusChanged();
}

void TXPButton::CMMouseEnter(TMessage& Message) {
  TCustomControl::CMMouseEnter(Message);
  DoMouseEnter();
}

void TXPButton::CMMouseLeave(TMessage& Message) {
  TCustomControl::CMMouseLeave(Message);
  DoMouseLeave();
}

void TXPButton::CMParentColorChanged(TMessage& Message) {
  TCustomControl::CMParentColorChanged(Message);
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
  TCustomControl::WMCancelMode(Message);
  // A press ends without its click (the window is no longer active); the focus, the hover flag
  // and the events are left alone.
  if (!Has(TXPButtonState::Pressed))
    return;
  Set(TXPButtonState::Pressed, false);
  RepaintUnlessLocked();
}

void TXPButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TComponentGuard Guard(this);
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Guard.Alive() && Button == mbLeft)
    DoPress();
}

void TXPButton::MouseMove(TShiftState Shift, int X, int Y) {
  const TComponentGuard Guard(this);
  TCustomControl::MouseMove(Shift, X, Y);
  if (Guard.Alive())
    DoMouseMove();
}

void TXPButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  const TComponentGuard Guard(this);
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Guard.Alive())
    DoRelease();
}

void TXPButton::KeyDown(unsigned& Key, TShiftState Shift) {
  const TComponentGuard Guard(this);
  TCustomControl::KeyDown(Key, Shift);
  if (!Guard.Alive() || Key != VK_SPACE || (Shift & ssModifiers) != 0)
    return;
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
    TCustomControl::KeyUp(Key, Shift);
}

void TXPButton::CMDialogKey(TMessage& Message) {
  if (Message.WParam == VK_RETURN && (Focused() || (FDefault && !FActiveIsXPButton)) &&
      CanFocus()) {
    Message.Result = 1;
    PerformClick();
    return;
  }
  TCustomControl::CMDialogKey(Message);
}

void TXPButton::CMDialogChar(TMessage& Message) {
  if (IsAccel(char32_t(Message.WParam), Caption()) && CanFocus() &&
      (Focused() || GetKeyState(VK_MENU) < 0)) {
    // The answer stays 0: the offer goes on to later controls with the same accelerator.
    PerformClick();
    return;
  }
  TCustomControl::CMDialogChar(Message);
}

void TXPButton::Paint() {
  if (Enabled())
    PaintEnabled(Canvas());
  else
    PaintDisabled(Canvas());
  FPainted = true;
}

void TXPButton::PaintEnabled(TCanvas& C) {
  const int W = Width(), H = Height();
  TRect R = Rect(0, 0, W, H);
  const bool Highlighted = IsHighlighted(false);
  const bool PressedInside = Has(TXPButtonState::Pressed) && Has(TXPButtonState::MouseInside);
  // Inset so that MouseBorderWidth pixels of the frame stay visible all round.
  const int B = FMouseBorderWidth + 1;
  // Only the gradients that show are made, and a first paint makes none: their random draws
  // were set aside at the resize, so a bitmap made later has the pixels drawn now.
  const bool FirstPaint = !FPainted;
  const TCachedGradient Frame = !Highlighted ? TCachedGradient{}
                                : Has(TXPButtonState::MouseInside)
                                    ? TCachedGradient{&FHotFrameBitmap, &FHotFramePending}
                                    : TCachedGradient{&FFocusFrameBitmap, &FFocusFramePending};
  const TCachedGradient Face = PressedInside ? TCachedGradient{&FDownFaceBitmap, &FDownFacePending}
                                             : TCachedGradient{&FFaceBitmap, &FFacePending};
  // Where the frame and face copies put pixels. Each copy overwrites whatever the steps before
  // it drew there, so those steps leave that part out: the picture is the same.
  const TRect FrameArea = Highlighted ? CopiedArea(1, 1, W, H, Frame.Size()) : TRect{};
  const TRect FaceArea = PressedInside ? CopiedArea(1, 1, W, H, Face.Size())
                         : Highlighted ? CopiedArea(B, B, W - 2 * B, H - 2 * B, Face.Size())
                                       : CopiedArea(1, 1, W - 2, H - 2, Face.Size());

  C.Brush().Color = Color();
  C.Brush().Style = bsSolid;
  TRect Parts[4];
  for (int I = 0, N = RectsOutside(R, Highlighted ? FrameArea : FaceArea, Parts); I < N; ++I)
    C.FillRect(Parts[I]);

  // The copy of the frame asks for W x H pixels of a (W - 2) x (H - 2) gradient: what lies past
  // it is not copied. Drawn straight into the canvas it is drawn whole, and the face then
  // covers its middle.
  if (Highlighted && Frame.Drawn(FirstPaint)) {
    CopyCached(C, 1, 1, W, H, Frame, FirstPaint);
  } else if (Highlighted) {
    // Through a temporary duplicate of the cached bitmap (it shares the pixels, as it is only
    // read).
    const TBitmap Cached = Gradient(*Frame.Bitmap, *Frame.Pending);
    for (int I = 0, N = RectsOutside(FrameArea, FaceArea, Parts); I < N; ++I)
      BitBlt(C, Parts[I].Left, Parts[I].Top, Parts[I].Width(), Parts[I].Height(), Cached.Canvas(),
             Parts[I].Left - 1, Parts[I].Top - 1, SRCCOPY);
  }
  if (PressedInside)
    CopyCached(C, 1, 1, W, H, Face, FirstPaint);
  else if (Highlighted)
    CopyCached(C, B, B, W - 2 * B, H - 2 * B, Face, FirstPaint);
  else
    CopyCached(C, 1, 1, W - 2, H - 2, Face, FirstPaint);

  if (Has(TXPButtonState::Focused) && FShowFocusRect)
    C.DrawFocusRect(
        Rect(FFocusRectOffset, FFocusRectOffset, W - FFocusRectOffset, H - FFocusRectOffset));

  C.Pen().Color = kOutline;
  C.Brush().Style = bsClear;
  C.RoundRect(0, 0, W, H, 5, 5);

  // Two pixels on each corner's diagonal soften the rounding.
  C.Pen().Color = kCornerSoftening;
  C.SetPixel(0, 1, C.Pen().Color);
  C.SetPixel(1, 0, C.Pen().Color);
  DrawLine(C, W - 2, 0, W, 2);
  DrawLine(C, 0, H - 2, 2, H);
  DrawLine(C, W - 3, H, W, H - 3);

  InflateRect(R, -4, 0);
  if (PressedInside)
    OffsetRect(R, FOffsetOnClick, FOffsetOnClick);
  if (FGlyph->HasGraphic()) {
    TGraphic& G = *FGlyph->Graphic();
    G.SetTransparent(true); // a lasting mark, as the glyph is drawn transparent from now on
    C.Draw(R.Left + 3, (H - G.Height()) / 2 + R.Top, G);
    R.Left += G.Width() + 3;
  }
  DrawCaption(C, Caption(), Font(), true, true, R, kCaptionFlags);
}

void TXPButton::PaintDisabled(TCanvas& C) {
  const int W = Width(), H = Height();
  // The filled rounded rectangle below sets every pixel of every row but where its corners
  // round off, in the top and bottom kCornerRows rows; and it sets every pixel of the face
  // fill. So the background goes only into those rows, and the face is filled by it alone.
  C.Brush().Color = Color();
  C.Brush().Style = bsSolid;
  C.FillRect(Rect(0, 0, W, std::min(H, kCornerRows)));
  C.FillRect(Rect(0, std::max(H - kCornerRows, kCornerRows), W, H));
  C.Brush().Color = kDisabledFace;
  C.Pen().Color = kDisabledOutline;
  C.RoundRect(0, 0, W, H, -kDisabledCorner, -kDisabledCorner); // filled: the brush is solid
  C.Font().SetColor(kDisabledCaption);
  TRect R = Rect(2, 2, W - 2, H - 2);
  if (FGlyph->HasGraphic()) {
    TGraphic& G = *FGlyph->Graphic();
    G.SetTransparent(true);
    C.Draw(R.Left + 5, (H - G.Height()) / 2 + R.Top - 2, G);
    R.Left += G.Width() + 3;
  }
  // The brush is still solid, so the caption gets an opaque box in the disabled face colour.
  DrawCaption(C, Caption(), Font(), false, true, R, kCaptionFlags);
}

void TXPButton::DrawCaption(TCanvas& ACanvas, const std::string& Text, const TFont& AFont,
                            bool AEnabled, bool ShowAccel, TRect& ARect, std::uint32_t Flags) {
  if (!ShowAccel)
    Flags |= DT_NOPREFIX;
  Flags = DrawTextBiDiModeFlags(Flags);
  ACanvas.Font().Assign(AFont);
  if (!AEnabled)
    ACanvas.Font().SetColor(kDisabledCaption);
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
         TCustomControl::SetPublishedProperty(PropName, Value);
}

void RegisterXPButton() {
  RegisterComponentClass<TXPButton>("TXPButton");
}
