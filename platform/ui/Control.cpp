/*
 * Implements the base control: bounds, visibility, enabled state, colour and font inherited from
 * the parent, mouse input, accessibility answers, and reading published properties from form
 * definitions. Setters change a field and then send a CM_ message through Perform, which WndProc
 * routes to a virtual handler, so derived controls react by overriding handlers. The topmost
 * control of the parent chain, when it is a TControlHost, receives invalidation, capture,
 * visibility and accessibility notices; a control without one skips them. Free functions at the
 * end parse '&' accelerators in captions.
 */
#include "ui/Control.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "graphics/Bitmap.h"
#include "system/LowerCase.h"
#include "system/SysUtils.h"
#include "system/Utf8.h"
#include "text/TextLayout.h"
#include "ui/PopupMenu.h"
#include "ui/PropertyValue.h"
#include "ui/PublishedProperty.h"
#include "ui/WinControl.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // A font change made directly turns ParentFont off. A copy taken from the parent (FAdoptingFont
  // set) keeps it on. Either way CM_FONTCHANGED repaints and passes the font on to the children.
  FFont.OnChange = [this] {
    if (!FAdoptingFont)
      FParentFont = false;
    Perform(CM_FONTCHANGED);
  };
}

TControl::~TControl() {
  // Destroying() already holds while the control leaves its parent, so code reacting to the
  // removal can tell it is being freed.
  MarkDestroying();
  SetParent(nullptr);
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent)
    return;
  // A control that is its own parent would make Host and ClientOrigin walk the chain forever.
  if (AParent == this)
    throw EInvalidOperation("A control cannot be its own parent");
  if (FParent) {
    // The host is looked up before detaching, because afterwards the control is its own top and
    // the old form can no longer be reached. The old parent is kept for the children-changed
    // notice, which goes out only after the removal.
    TWinControl* OldParent = FParent;
    TControlHost* OldForm = Host();
    if (OldForm)
      OldForm->ControlRemoved(this);
    FParent->RemoveControl(this);
    FParent = nullptr;
    if (OldForm)
      OldForm->AccessibleChanged(OldParent, TAccessibleChange::Children);
  }
  if (AParent) {
    AParent->InsertControl(this);
    FParent = AParent;
    // ShowHint is copied from the new parent once, at attach time.
    if (FParentShowHint)
      FShowHint = AParent->ShowHint();
    // These two messages adopt the new parent's colour and font only when ParentColor and
    // ParentFont are set.
    Perform(CM_PARENTCOLORCHANGED);
    Perform(CM_PARENTFONTCHANGED);
    if (TControlHost* Form = Host()) {
      Form->InvalidateComposition();
      Form->AccessibleChanged(AParent, TAccessibleChange::Children);
    }
  }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Negative sizes clamp to zero. The checks run before any field changes, so a rejected call
  // leaves the bounds as they were. For example, Left INT_MAX - 10 with Width 20 gives a right
  // edge of 2147483657, which is past INT_MAX and raises.
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  // Every rectangle of the control is computed in int, and its buffer must be a bitmap.
  if (std::int64_t(AWidth) * AHeight > TBitmap::MaxPixels ||
      std::int64_t(ALeft) + AWidth > INT_MAX || std::int64_t(ATop) + AHeight > INT_MAX)
    throw EInvalidOperation("Invalid control bounds (" + std::to_string(ALeft) + ", " +
                            std::to_string(ATop) + ", " + std::to_string(AWidth) + " x " +
                            std::to_string(AHeight) + ")");
  const bool Moved = ALeft != FLeft || ATop != FTop;
  const bool Resized = AWidth != FWidth || AHeight != FHeight;
  if (!Moved && !Resized)
    return;
  // The place the control leaves shows the form again, so it is presented again with the new
  // one: the old bounds in the form's coordinates, taken before they change.
  const TPoint OldOrigin = ClientOrigin();
  const TRect OldPlace = Bounds(OldOrigin.X, OldOrigin.Y, FWidth, FHeight);
  FLeft = ALeft;
  FTop = ATop;
  FWidth = AWidth;
  FHeight = AHeight;
  // Only a windowed control with an allocated handle hears WM_SIZE.
  if (Resized)
    if (auto* Win = dynamic_cast<TWinControl*>(this); Win && Win->HandleAllocated())
      Perform(WM_SIZE, 0, SizeToLParam(FWidth, FHeight));
  // The host's own control is skipped. For others, the union of the old and new places is
  // presented again: moving a 10 x 10 control from (0,0) to (20,0) invalidates (0,0)-(30,10).
  if (TControlHost* Form = Host(); Form && Form->HostControl() != this) {
    const TPoint NewOrigin = ClientOrigin();
    Form->InvalidateArea(UnionRect(OldPlace, Bounds(NewOrigin.X, NewOrigin.Y, FWidth, FHeight)));
  }
  // A resize repaints the content; a pure move relies only on the area invalidated above.
  if (Resized)
    Invalidate();
}

TPoint TControl::ClientOrigin() const {
  // The offsets of the control and each ancestor are summed, except the topmost's, since the loop
  // stops at a control with no parent. A button at (5,5) in a panel at (10,20) on a form gives
  // (15,25).
  TPoint P{0, 0};
  for (const TControl* C = this; C && C->FParent; C = C->FParent) {
    P.X += C->FLeft;
    P.Y += C->FTop;
  }
  return P;
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value)
    return;
  FVisible = Value;
  // An assistive technology hears of it before the form reacts (moves the focus away, say), so
  // the notice goes out while the control is certainly there.
  TellAccessible(TAccessibleChange::Showing);
  Perform(CM_VISIBLECHANGED, Value);
}

bool TControl::Showing() const {
  // Visible alone is not enough: any hidden ancestor hides the control.
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->FVisible)
      return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value)
    return;
  FEnabled = Value;
  TellAccessible(TAccessibleChange::Enabled);
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor Value) {
  // ParentColor is cleared even when the colour is unchanged, so an explicit colour always stops
  // following the parent.
  FParentColor = false;
  if (FColor == Value)
    return;
  FColor = Value;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value)
    return;
  FParentColor = Value;
  // Turning ParentColor off keeps the current colour; turning it on takes the parent's at once.
  if (Value)
    Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value)
    return;
  FParentFont = Value;
  if (Value)
    Perform(CM_PARENTFONTCHANGED);
}

void TControl::AdoptParentFont() {
  // The flag makes the font's change handler keep ParentFont on. It is reset on an exception too;
  // otherwise every later font change would be taken as an adoption.
  FAdoptingFont = true;
  try {
    FFont.Assign(FParent->Font());
  } catch (...) {
    FAdoptingFont = false;
    throw;
  }
  FAdoptingFont = false;
}

void TControl::SetCaption(const std::string& Value) {
  if (FCaption == Value)
    return;
  FCaption = Value;
  TellAccessible(TAccessibleChange::Name);
  Perform(CM_TEXTCHANGED);
}

void TControl::SetParentShowHint(bool Value) {
  // This setter has no change check, and ShowHint follows the parent only at this moment and when
  // the parent changes.
  FParentShowHint = Value;
  if (Value && FParent)
    FShowHint = FParent->ShowHint();
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value)
    return;
  FAlign = Value;
  // A new alignment makes the parent lay out its children again.
  if (FParent)
    FParent->Realign();
}

void TControl::SetBiDiMode(TBiDiMode Value) {
  if (FBiDiMode == Value)
    return;
  FBiDiMode = Value;
  Invalidate();
}

unsigned TControl::DrawTextBiDiModeFlags(unsigned Flags) const {
  // XOR flips DT_RIGHT, so left-aligned text goes right and right-aligned text goes left. Centred
  // text keeps its place.
  if (UseRightToLeftAlignment() && (Flags & DT_CENTER) == 0)
    Flags ^= DT_RIGHT;
  if (UseRightToLeftReading())
    Flags |= DT_RTLREADING;
  return Flags;
}

void TControl::TellAccessible(TAccessibleChange What) {
  if (TControlHost* Form = Host())
    Form->AccessibleChanged(this, What);
}

void TControl::Invalidate() {
  if (TControlHost* Form = Host())
    Form->ControlInvalidated(this);
}

std::intptr_t TControl::Perform(std::uint32_t Msg, std::intptr_t WParam, std::intptr_t LParam) {
  // The message starts with Result 0 and is handled synchronously, so the caller gets whatever the
  // handler set.
  TMessage Message{Msg, WParam, LParam, 0};
  WndProc(Message);
  return Message.Result;
}

void TControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
  case CM_ENABLEDCHANGED:
    return CMEnabledChanged(Message);
  case CM_VISIBLECHANGED:
    return CMVisibleChanged(Message);
  case CM_COLORCHANGED:
    return CMColorChanged(Message);
  case CM_FONTCHANGED:
    return CMFontChanged(Message);
  case CM_TEXTCHANGED:
    return CMTextChanged(Message);
  case CM_PARENTCOLORCHANGED:
    return CMParentColorChanged(Message);
  case CM_PARENTFONTCHANGED:
    return CMParentFontChanged(Message);
  case CM_FOCUSCHANGED:
    return CMFocusChanged(Message);
  case CM_MOUSEENTER:
    return CMMouseEnter(Message);
  case CM_MOUSELEAVE:
    return CMMouseLeave(Message);
  case CM_DIALOGKEY:
    return CMDialogKey(Message);
  case CM_DIALOGCHAR:
    return CMDialogChar(Message);
  case WM_SIZE:
    return WMSize(Message);
  case WM_MOUSEMOVE:
    return WMMouseMove(Message);
  case WM_LBUTTONDOWN:
  case WM_LBUTTONUP:
  case WM_LBUTTONDBLCLK:
  case WM_RBUTTONDOWN:
  case WM_RBUTTONUP:
  case WM_RBUTTONDBLCLK:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP:
  case WM_MBUTTONDBLCLK:
    return WMMouseButton(Message);
  case WM_CONTEXTMENU:
    return WMContextMenu(Message);
  case WM_CANCELMODE:
    return WMCancelMode(Message);
  default:
    // Messages without a case go to DefaultHandler, which here does nothing.
    return DefaultHandler(Message);
  }
}

TControlHost* TControl::Host() const {
  // Host is the topmost control only when it is a TControlHost. A tree not under a host gets
  // nullptr, and the notices that use it are skipped.
  const TControl* Top = this;
  while (Top->FParent)
    Top = Top->FParent;
  return dynamic_cast<TControlHost*>(const_cast<TControl*>(Top));
}

TCustomForm* TControl::ParentForm() const {
  TControlHost* H = Host();
  return H ? H->ParentForm() : nullptr;
}

bool TControl::MouseCapture() const {
  const TControlHost* Form = Host();
  return Form && Form->CaptureControl() == this;
}

void TControl::SetMouseCapture(bool Value) {
  TControlHost* Form = Host();
  if (!Form)
    return;
  // Capture is released only by the control holding it, so one control cannot drop another's
  // capture.
  if (Value)
    Form->SetCaptureControl(this);
  else if (Form->CaptureControl() == this)
    Form->SetCaptureControl(nullptr);
}

void TControl::Click() {
  if (FOnClick) {
    const TNotifyEvent Handler = FOnClick; // a copy: the handler may free the control
    Handler(this);
  }
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown)
    OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove)
    OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp)
    OnMouseUp(this, Button, Shift, X, Y);
}

bool TControl::DoContextPopup(TPoint MousePos) {
  bool Handled = false;
  if (OnContextPopup)
    OnContextPopup(this, MousePos, Handled);
  // OnContextPopup can claim the request by setting Handled. Otherwise the popup menu opens at the
  // mouse position moved by ClientOrigin into the host's coordinates. A true result makes
  // WMContextMenu set Result 1.
  if (!Handled && FPopupMenu) {
    const TPoint Origin = ClientOrigin();
    FPopupMenu->Popup(Origin.X + MousePos.X, Origin.Y + MousePos.Y);
    Handled = true;
  }
  return Handled;
}

void TControl::CMEnabledChanged(TMessage&) {}

void TControl::CMVisibleChanged(TMessage&) {
  if (TControlHost* Form = Host())
    Form->ControlVisibilityChanged(this);
}

void TControl::CMColorChanged(TMessage&) {
  Invalidate();
  // Children with ParentColor follow through NotifyControls. The font works the same way below.
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TControl::CMFontChanged(TMessage&) {
  Invalidate();
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TControl::CMTextChanged(TMessage& Message) {
  DefaultHandler(Message);
}

void TControl::CMParentColorChanged(TMessage&) {
  // Returning when the colour already matches ends the cascade of CM_COLORCHANGED down the tree.
  if (!FParentColor || !FParent || FColor == FParent->Color())
    return;
  FColor = FParent->Color();
  Perform(CM_COLORCHANGED);
}

void TControl::CMParentFontChanged(TMessage&) {
  if (FParentFont && FParent)
    AdoptParentFont();
}

void TControl::CMFocusChanged(TMessage&) {}
void TControl::CMMouseEnter(TMessage&) {}
void TControl::CMMouseLeave(TMessage&) {}
void TControl::CMDialogKey(TMessage&) {}
void TControl::CMDialogChar(TMessage&) {}
void TControl::WMSize(TMessage&) {}

void TControl::WMCancelMode(TMessage&) {
  // The press ends here: its release, should one still come, is no click.
  SetMouseCapture(false);
  FClicked = false;
}

void TControl::WMMouseButton(TMessage& Message) {
  const int X = LParamX(Message.LParam), Y = LParamY(Message.LParam);
  const TShiftState Shift = TShiftState(Message.WParam);
  switch (Message.Msg) {
  case WM_LBUTTONDOWN:
  case WM_LBUTTONDBLCLK:
    // A left press or double-click may capture the mouse, so the release reaches this control even
    // outside it. FClicked records that the press happened here.
    if (CapturesMouse())
      SetMouseCapture(true);
    FClicked = true;
    MouseDown(mbLeft, Shift, X, Y);
    break;
  case WM_RBUTTONDOWN:
  case WM_RBUTTONDBLCLK:
    MouseDown(mbRight, Shift, X, Y);
    break;
  case WM_MBUTTONDOWN:
  case WM_MBUTTONDBLCLK:
    MouseDown(mbMiddle, Shift, X, Y);
    break;
  case WM_LBUTTONUP: {
    SetMouseCapture(false);
    const bool WasClicked = FClicked;
    FClicked = false;
    // Click needs a left press seen here and a release inside the client rect. It runs before
    // MouseUp.
    if (WasClicked && ClientRect().Contains({X, Y}))
      Click();
    MouseUp(mbLeft, Shift, X, Y);
    break;
  }
  case WM_RBUTTONUP:
    MouseUp(mbRight, Shift, X, Y);
    break;
  case WM_MBUTTONUP:
    MouseUp(mbMiddle, Shift, X, Y);
    break;
  }
}

void TControl::WMMouseMove(TMessage& Message) {
  MouseMove(TShiftState(Message.WParam), LParamX(Message.LParam), LParamY(Message.LParam));
}

void TControl::WMContextMenu(TMessage& Message) {
  if (DoContextPopup({LParamX(Message.LParam), LParamY(Message.LParam)}))
    Message.Result = 1;
}

void TControl::DefaultHandler(TMessage&) {}

TAccessibleRole TControl::AccessibleRole() const {
  return TAccessibleRole::Unknown;
}

std::string TControl::AccessibleName() const {
  return CaptionWithoutAccelerators(FCaption);
}

bool TControl::EnabledUpTheParents() const {
  for (const TControl* C = this; C; C = C->FParent)
    if (!C->FEnabled)
      return false;
  return true;
}

TAccessibleStates TControl::AccessibleStates() const {
  TAccessibleStates States = 0;
  if (FVisible)
    States |= asVisible;
  // The top of a shown control's tree is a form, and a form is visible only while it is shown;
  // nothing of it is on the screen while its window is minimised.
  if (const TControlHost* Form = Host(); Showing() && Form && !Form->Minimized())
    States |= asShowing;
  // Enabled and sensitive are reported together, and only when the whole parent chain is enabled.
  if (EnabledUpTheParents())
    States |= asEnabled | asSensitive;
  return States;
}

std::string TControl::AccessibleKeyBinding() const {
  return "";
}

std::string TControl::AccessibleActionName() const {
  return "";
}

bool TControl::DoAccessibleAction() {
  return false;
}

bool TControl::TakesInputNow() const {
  const TControlHost* Form = Host();
  // Input counts only when the host takes input now and the control is showing and enabled up the
  // chain.
  return Form && Form->TakesInput() && Showing() && EnabledUpTheParents();
}

bool TControl::QueueAccessibleAction(std::function<void()> Action) {
  // A request that cannot act now is refused at once with false. True means only that the call was
  // queued.
  if (!TakesInputNow())
    return false;
  // The guard shares the control's alive flag, so the call can test whether the control was freed
  // before touching this.
  Host()->QueueCall([this, Guard = TComponentGuard(this), Action = std::move(Action)] {
    // Between the request and its turn the control may have gone, or stopped taking input.
    if (Guard.Alive() && TakesInputNow())
      Action();
  });
  return true;
}

namespace {

TFontStyles ReadFontStyles(const TPropertyValue& Value) {
  // The index of a name is its bit: fsBold is bit 0, fsUnderline bit 2. So [fsBold, fsUnderline]
  // gives 5, and an empty set gives 0.
  static const char* const Names[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
  TFontStyles Styles = 0;
  for (const std::string& Member : Value.AsSet()) {
    const auto* It = std::find(std::begin(Names), std::end(Names), Member);
    if (It == std::end(Names))
      throw EReadError("invalid font style '" + Member + "'");
    Styles |= 1u << (It - std::begin(Names));
  }
  return Styles;
}

int ReadCharset(const TPropertyValue& Value) {
  // A charset is either a plain integer or one of two identifiers; any other identifier raises
  // EReadError.
  if (Value.IsInteger())
    return Value.AsInteger();
  const std::string Ident = Value.AsIdent();
  if (Ident == "DEFAULT_CHARSET")
    return DEFAULT_CHARSET;
  if (Ident == "ANSI_CHARSET")
    return ANSI_CHARSET;
  throw EReadError("invalid character set '" + Ident + "'");
}

TCursor ReadCursor(const TPropertyValue& Value) {
  if (Value.IsInteger())
    return Value.AsInteger();
  // Names and Values are parallel arrays: the index AsEnum returns picks the cursor.
  static const char* const Names[] = {"crDefault", "crArrow", "crIBeam", "crHandPoint"};
  static const TCursor Values[] = {crDefault, crArrow, crIBeam, crHandPoint};
  return Values[Value.AsEnum(Names, "cursor")];
}

} // namespace

bool TControl::SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) {
  // The index into AlignNames is cast straight to TAlign, so its order must match the enum's; the
  // same holds for BiDiNames and TBiDiMode.
  static const char* const AlignNames[] = {"alNone", "alTop",   "alBottom",
                                           "alLeft", "alRight", "alClient"};
  static const char* const BiDiNames[] = {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                          "bdRightToLeftReadingOnly"};
  static const TPublishedProperty<TControl> Properties[] = {
      {"Left", [](auto& C, auto& V) { C.SetLeft(V.AsInteger()); }},
      {"Top", [](auto& C, auto& V) { C.SetTop(V.AsInteger()); }},
      {"Width", [](auto& C, auto& V) { C.SetWidth(V.AsInteger()); }},
      {"Height", [](auto& C, auto& V) { C.SetHeight(V.AsInteger()); }},
      {"Caption", [](auto& C, auto& V) { C.SetCaption(V.AsString()); }},
      {"Color", [](auto& C, auto& V) { C.SetColor(V.AsColor()); }},
      {"ParentColor", [](auto& C, auto& V) { C.SetParentColor(V.AsBoolean()); }},
      {"Enabled", [](auto& C, auto& V) { C.SetEnabled(V.AsBoolean()); }},
      {"Visible", [](auto& C, auto& V) { C.SetVisible(V.AsBoolean()); }},
      {"Hint", [](auto& C, auto& V) { C.SetHint(V.AsString()); }},
      {"ShowHint", [](auto& C, auto& V) { C.SetShowHint(V.AsBoolean()); }},
      {"ParentShowHint", [](auto& C, auto& V) { C.SetParentShowHint(V.AsBoolean()); }},
      {"Cursor", [](auto& C, auto& V) { C.SetCursor(ReadCursor(V)); }},
      {"Align", [](auto& C, auto& V) { C.SetAlign(TAlign(V.AsEnum(AlignNames, "alignment"))); }},
      {"BiDiMode",
       [](auto& C, auto& V) {
         C.SetBiDiMode(TBiDiMode(V.AsEnum(BiDiNames, "bidirectional mode")));
       }},
      {"ParentFont", [](auto& C, auto& V) { C.SetParentFont(V.AsBoolean()); }},
      {"Font.Name", [](auto& C, auto& V) { C.FFont.SetName(V.AsString()); }},
      {"Font.Height", [](auto& C, auto& V) { C.FFont.SetHeight(V.AsInteger()); }},
      {"Font.Size", [](auto& C, auto& V) { C.FFont.SetSize(V.AsInteger()); }},
      {"Font.Color", [](auto& C, auto& V) { C.FFont.SetColor(V.AsColor()); }},
      {"Font.Style", [](auto& C, auto& V) { C.FFont.SetStyle(ReadFontStyles(V)); }},
      {"Font.Charset", [](auto& C, auto& V) { C.FFont.SetCharset(ReadCharset(V)); }},
  };
  // Names this table lacks fall through to TComponent (Name, Tag). False comes back only when
  // neither knows the name.
  return SetPublished(Properties, *this, PropName, Value) ||
         TComponent::SetPublishedProperty(PropName, Value);
}

// The last '&' followed by another character wins. "&&" is skipped as a literal and a trailing '&'
// is ignored. "&Save && E&xit" sets 'S', then skips "&&", then sets 'x', so it returns 'x'. A
// caption without one gives 0.
char32_t AcceleratorOf(const std::string& Caption) {
  char32_t Accel = 0;
  std::size_t Pos = 0;
  while (Pos < Caption.size()) {
    if (Caption[Pos] != '&') {
      NextCodePoint(Caption, Pos);
      continue;
    }
    ++Pos;
    if (Pos >= Caption.size())
      break;
    if (Caption[Pos] == '&') { // "&&" is a literal "&"
      ++Pos;
      continue;
    }
    Accel = NextCodePoint(Caption, Pos);
  }
  return Accel;
}

bool IsAccel(char32_t Key, const std::string& Caption) {
  const char32_t Accel = AcceleratorOf(Caption);
  // Cases are compared lowered, so 's' and 'S' both match "&Save". A caption with no accelerator
  // never matches, even for a key of 0.
  return Accel != 0 && LowerCase(Accel) == LowerCase(Key);
}

std::string CaptionWithoutAccelerators(const std::string& Caption) {
  std::u32string Decoded;
  // The caption is decoded from UTF-8, run through the prefix handling of the text layout, and
  // re-encoded from the resulting items.
  DecodeInto(Caption, Decoded);
  TTextLine Line;
  WithPrefixesInto(Decoded, Line);
  std::string Name;
  Name.reserve(Caption.size());
  for (const TTextItem& Item : Line)
    AppendUtf8(Name, Item.Code);
  return Name;
}

std::string AcceleratorKeyBinding(const std::string& Caption) {
  // "&Open" gives "<Alt>o"; a caption without an accelerator has no key binding.
  const char32_t Accel = AcceleratorOf(Caption);
  if (Accel == 0)
    return "";
  // GTK names keys by their key symbols; for letters, digits and most characters that is the
  // character itself, and the space, which would read as nothing, has its name.
  return "<Alt>" + (Accel == U' ' ? std::string("space") : Utf8Of(LowerCase(Accel)));
}
