#include "CustomForm.h"

#include <algorithm>
#include <cstdlib>

#include "Application.h"
#include "controls/CustomControl.h"
#include "controls/KeyboardState.h"
#include "controls/PropertyValue.h"
#include "system/SysUtils.h"
#include "system/Utf8.h"

namespace {

bool IsAncestorOrSelf(const TControl* Ancestor, const TControl* C) {
  for (; C; C = C->Parent())
    if (C == Ancestor)
      return true;
  return false;
}

bool IsDialogKey(unsigned Key) {
  switch (Key) {
  case VK_TAB:
  case VK_LEFT:
  case VK_RIGHT:
  case VK_UP:
  case VK_DOWN:
  case VK_RETURN:
  case VK_ESCAPE:
    return true;
  default:
    return false;
  }
}

} // namespace

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetParentFont(false);
  SetVisible(false);
}

TCustomForm::~TCustomForm() {
  MarkDestroying();
  // The controls die while the form can still answer their calls.
  DestroyComponents();
  if (FWindow && Application && Application->HasBackend())
    Application->Backend().DestroyWindow(FWindow);
}

void TCustomForm::SetActiveControl(TWinControl* Control) {
  if (Control && (Control->ParentForm() != this || !Control->CanFocus()))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FocusControl(Control);
}

void TCustomForm::FocusControl(TWinControl* Control) {
  FActiveControl = Control;
  if (FActive)
    SetFocusedControl(Control);
}

void TCustomForm::SetFocusedControl(TWinControl* Control) {
  TWinControl* Old = FFocusedControl;
  FFocusedControl = Control;
  FActiveControl = Control;
  // The controls are told when the focus moves, not when it is given again to the control that
  // holds it (a press on the focused button, a reactivation that restores it) - unless they
  // re-evaluated it meanwhile, while the window was inactive and nothing held the focus.
  if (Old == Control) {
    if (FFocusStale)
      BroadcastFocusChanged();
    return;
  }
  if (Old) {
    Old->Perform(WM_KILLFOCUS);
    if (FFocusedControl != Control) // a handler moved the focus or freed the control
      return;
  }
  BroadcastFocusChanged();
  if (Control && FFocusedControl == Control)
    Control->Perform(WM_SETFOCUS);
}

void TCustomForm::BroadcastFocusChanged() {
  FPendingFocusBroadcast = false;
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<std::intptr_t>(FActiveControl));
}

void TCustomForm::CMFocusChanged(TMessage& Message) {
  // While the window is inactive no control holds the keyboard focus, so controls that
  // re-evaluate now (a default button changed, say) see none: the next activation tells them.
  FFocusStale = !FActive;
  // The notification reaches every control on the form, however deeply placed.
  TWinControl::CMFocusChanged(Message);
}

void TCustomForm::CollectFocusable(TWinControl* Parent, std::vector<TWinControl*>& Out,
                                   bool CheckTabStop) {
  for (TWinControl* C : Parent->TabList()) {
    if (C->CanFocus() && (!CheckTabStop || C->TabStop()))
      Out.push_back(C);
    CollectFocusable(C, Out, CheckTabStop);
  }
}

void TCustomForm::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  std::vector<TWinControl*> List;
  CollectFocusable(this, List, CheckTabStop);
  if (List.empty())
    return;
  auto It = std::find(List.begin(), List.end(), Current);
  TWinControl* Next = nullptr;
  if (It == List.end())
    Next = GoForward ? List.front() : List.back();
  else if (GoForward)
    Next = std::next(It) == List.end() ? List.front() : *std::next(It);
  else
    Next = It == List.begin() ? List.back() : *std::prev(It);
  FocusControl(Next);
}

void TCustomForm::Activate() {
  if (FActive)
    return;
  FActive = true;
  TWinControl* Target = FActiveControl;
  if (!Target || !Target->CanFocus()) {
    Target = nullptr;
    std::vector<TWinControl*> List;
    CollectFocusable(this, List, true);
    if (!List.empty())
      Target = List.front();
  }
  SetFocusedControl(Target);
  if (OnActivate)
    OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (!FActive)
    return;
  FActive = false;
  FButtonsDown = 0;
  // The focus stays where it is, to be given back on reactivation, so the controls get no
  // focus notification and the focused one keeps its look. What cannot outlive the activation
  // is a press: X sends no key release to a window that lost the keyboard, and a button release
  // may never come. So the window system's cancel mode goes to the control holding the capture
  // and to the focused one, which end a press in progress without its click.
  if (TControl* Captured = FCaptureControl) {
    FCaptureControl = nullptr;
    Captured->Perform(WM_CANCELMODE);
  }
  if (FFocusedControl && !FActive) // a handler may have freed it or activated the window
    FFocusedControl->Perform(WM_CANCELMODE);
  if (OnDeactivate)
    OnDeactivate(this);
}

void TCustomForm::Show() {
  if (!FWindow) {
    HandleNeeded();
    TWindowParams Params;
    Params.Caption = Caption();
    Params.InstanceName = "pelkarosh";
    Params.ClassName = Application ? Application->Title() : std::string();
    // The task bar shows the application's title; the title bar the form's caption.
    Params.IconName = Params.ClassName;
    Params.Left = Left();
    Params.Top = Top();
    Params.ClientWidth = Width();
    Params.ClientHeight = Height();
    Params.Resizable = FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin;
    Params.CloseBoxOnly = FBorderStyle == bsDialog || FBorderStyle == bsToolWindow;
    Params.Icon = FIcon;
    Params.ShowState = FShowState;
    if (Application && Application->MainForm() && Application->MainForm() != this)
      Params.TransientFor = Application->MainForm()->Window();
    FWindow = Application->Backend().CreateWindow(Params);
  }
  SetVisible(true);
  FNeedsCompose = true;
  FDirty = ClientRect();
  // The first frame is ready before the window maps, so it never shows unpainted.
  PaintPending();
  Application->Backend().ShowWindow(FWindow);
  if (OnShow)
    OnShow(this);
}

void TCustomForm::Close() {
  bool CanClose = true;
  if (OnCloseQuery)
    OnCloseQuery(this, CanClose);
  if (!CanClose)
    return;
  TCloseAction Action = caHide;
  if (OnClose)
    OnClose(this, Action);
  if (Action == caNone)
    return;
  if (FModal) {
    if (FModalResult == mrNone)
      FModalResult = mrCancel;
    return;
  }
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    return;
  }
  if (FWindow) {
    Application->Backend().DestroyWindow(FWindow);
    FWindow = 0;
  }
  FActive = false;
  SetVisible(false);
}

TModalResult TCustomForm::ShowModal() {
  FModal = true;
  FModalResult = mrNone;
  Application->BeginModal(this);
  try {
    Show();
    // The result ends the loop at once: the OK that sets it is the last event it takes, and the
    // window goes before the loop would wait for more input.
    const auto Ended = [this] { return FModalResult != mrNone; };
    while (!Ended() && !Application->Terminated())
      Application->HandleMessage(Ended);
  } catch (...) {
    Application->EndModal(this);
    FModal = false;
    throw;
  }
  Application->EndModal(this);
  FModal = false;
  if (FWindow) {
    Application->Backend().DestroyWindow(FWindow);
    FWindow = 0;
  }
  FActive = false;
  SetVisible(false);
  return FModalResult == mrNone ? mrCancel : FModalResult;
}

TControl* TCustomForm::ControlAtPos(TPoint P) {
  TWinControl* Container = this;
  TControl* Found = this;
  for (;;) {
    TControl* Hit = nullptr;
    const TPoint Origin = Container->ClientOrigin();
    for (int I = Container->ControlCount() - 1; I >= 0; --I) {
      TControl* C = Container->Controls(I);
      if (C->Visible() && C->Enabled() &&
          Bounds(Origin.X + C->Left(), Origin.Y + C->Top(), C->Width(), C->Height()).Contains(P)) {
        Hit = C;
        break;
      }
    }
    if (!Hit)
      return Found;
    Found = Hit;
    auto* Win = dynamic_cast<TWinControl*>(Hit);
    if (!Win)
      return Found;
    Container = Win;
  }
}

void TCustomForm::HandleInputEvent(const TInputEvent& Event) {
  switch (Event.Kind) {
  case TInputEvent::MouseMove:
  case TInputEvent::ButtonDown:
  case TInputEvent::ButtonUp:
    return HandleMouse(Event);
  case TInputEvent::PointerLeave:
    FPointerInside = false;
    return;
  case TInputEvent::KeyDown:
    return HandleKeyDown(Event);
  case TInputEvent::KeyUp:
    return HandleKeyUp(Event);
  case TInputEvent::Char:
    return HandleChar(Event);
  case TInputEvent::FocusIn:
    return Activate();
  case TInputEvent::FocusOut:
    return Deactivate();
  case TInputEvent::CloseRequest:
  case TInputEvent::Terminate:
    return Close();
  case TInputEvent::SizeChanged:
    // The window manager maximised or restored the window: the client area takes the new size,
    // painted in the form's colour with the controls where they are.
    return SetBounds(Left(), Top(), Event.Width, Event.Height);
  }
}

void TCustomForm::HandleMouse(const TInputEvent& Event) {
  FPointer = {Event.X, Event.Y};
  FPointerInside = true;
  TMouseButton Button = Event.Button;
  const TShiftState ButtonBit =
      Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : ssMiddle;
  bool Double = false;
  if (Event.Kind == TInputEvent::ButtonDown) {
    // The window system reports single presses; a second press of the same button soon enough
    // and close enough is a double click, and the press after that is single again.
    Double = FLastPress.Valid && FLastPress.Button == Button &&
             Event.Time - FLastPress.Time <= DoubleClickTime &&
             std::abs(Event.X - FLastPress.Pos.X) <= DoubleClickBox / 2 &&
             std::abs(Event.Y - FLastPress.Pos.Y) <= DoubleClickBox / 2;
    FLastPress = {Button, Event.Time, FPointer, !Double};
    FButtonsDown |= ButtonBit;
    if (!FActive)
      Activate(); // a click on an inactive window activates it first
  } else if (Event.Kind == TInputEvent::ButtonUp) {
    FButtonsDown &= ~ButtonBit;
  }
  TControl* Target = FCaptureControl ? FCaptureControl : ControlAtPos(FPointer);
  const TPoint Origin = Target->ClientOrigin();
  const std::intptr_t Pos = PointToLParam(Event.X - Origin.X, Event.Y - Origin.Y);
  TShiftState Shift = (Event.Shift & ssModifiers) | FButtonsDown;
  KeyboardState::SyncModifiers(Event.Shift);
  std::uint32_t Msg = WM_MOUSEMOVE;
  if (Event.Kind == TInputEvent::ButtonDown) {
    if (Double)
      Shift |= ssDouble;
    static constexpr std::uint32_t Down[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr std::uint32_t DoubleDown[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK,
                                                   WM_MBUTTONDBLCLK};
    Msg = Double ? DoubleDown[Button] : Down[Button];
  } else if (Event.Kind == TInputEvent::ButtonUp) {
    static constexpr std::uint32_t Up[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    Msg = Up[Button];
  }
  Target->Perform(Msg, std::intptr_t(Shift), Pos);
  // A right release asks for the context menu, as the desktop does.
  if (Msg == WM_RBUTTONUP && FWindow) {
    TControl* Under = ControlAtPos(FPointer);
    const TPoint O = Under->ClientOrigin();
    Under->Perform(WM_CONTEXTMENU, 0, PointToLParam(Event.X - O.X, Event.Y - O.Y));
  }
}

TWinControl* TCustomForm::KeyTarget() {
  return FActive && FFocusedControl ? FFocusedControl : this;
}

void TCustomForm::HandleKeyDown(const TInputEvent& Event) {
  KeyboardState::SyncModifiers(Event.Shift);
  KeyboardState::SetKeyDown(Event.Key, true);
  FSuppressChar = false;
  const TShiftState Shift = Event.Shift & ssModifiers;
  // Navigation and command keys are first offered to the form's controls as dialog keys; an
  // answer consumes the key-down and the character it would type.
  if (IsDialogKey(Event.Key) && !KeyTarget()->WantsKey(Event.Key) &&
      Perform(CM_DIALOGKEY, Event.Key, std::intptr_t(Shift)) != 0) {
    FSuppressChar = true;
    return;
  }
  const std::intptr_t Left = KeyTarget()->Perform(WM_KEYDOWN, Event.Key, std::intptr_t(Shift));
  if (Left == VK_F4 && Shift == ssAlt)
    Close(); // with no window manager to do it, Alt+F4 closes the window as the desktop would
}

void TCustomForm::HandleKeyUp(const TInputEvent& Event) {
  KeyboardState::SyncModifiers(Event.Shift);
  KeyboardState::SetKeyDown(Event.Key, false);
  KeyTarget()->Perform(WM_KEYUP, Event.Key, std::intptr_t(Event.Shift & ssModifiers));
}

void TCustomForm::HandleChar(const TInputEvent& Event) {
  if (FSuppressChar || Event.Text.empty()) {
    FSuppressChar = false;
    return;
  }
  std::size_t Pos = 0;
  const char32_t Code = NextCodePoint(Event.Text, Pos);
  const TShiftState Shift = Event.Shift & ssModifiers;
  TWinControl* Target = KeyTarget();
  if (Shift & ssAlt) {
    // A character typed with Alt is an accelerator only; it never reaches a control as text.
    Perform(CM_DIALOGCHAR, Code, std::intptr_t(Shift));
    return;
  }
  if (!Target->WantsChars() && Perform(CM_DIALOGCHAR, Code, std::intptr_t(Shift)) != 0)
    return;
  if (KeyTarget() == Target)
    Target->Perform(WM_CHAR, Code, std::intptr_t(Shift));
}

void TCustomForm::CMDialogKey(TMessage& Message) {
  const unsigned Key = unsigned(Message.WParam);
  const TShiftState Shift = TShiftState(Message.LParam);
  if ((Shift & ssAlt) == 0) {
    switch (Key) {
    case VK_TAB:
      if ((Shift & ssCtrl) == 0) {
        SelectNext(FActiveControl, (Shift & ssShift) == 0, true);
        Message.Result = 1;
        return;
      }
      break;
    case VK_RIGHT:
    case VK_DOWN:
    case VK_LEFT:
    case VK_UP:
      SelectNext(FActiveControl, Key == VK_RIGHT || Key == VK_DOWN, false);
      Message.Result = 1;
      return;
    }
  }
  TWinControl::CMDialogKey(Message);
}

void TCustomForm::CMTextChanged(TMessage& Message) {
  TWinControl::CMTextChanged(Message);
  if (FWindow)
    Application->Backend().SetCaption(FWindow, Caption());
}

void TCustomForm::Idle() {
  if (FPendingFocusBroadcast)
    BroadcastFocusChanged();
  // The control under the pointer is tracked whether or not one holds the capture; while one
  // does, only it is told: leave when the pointer moves off it, enter when it comes back. The
  // others hear nothing, and a capture that ends over one of them changes nothing tracked, so
  // that control gets no enter until the pointer moves to another control and back.
  TControl* Hit = FPointerInside && FWindow ? ControlAtPos(FPointer) : nullptr;
  if (Hit == this)
    Hit = nullptr;
  if (Hit == FMouseControl)
    return;
  TControl* Old = FMouseControl;
  FMouseControl = Hit;
  if (Old && (!FCaptureControl || Old == FCaptureControl))
    Old->Perform(CM_MOUSELEAVE);
  if (Hit && FMouseControl == Hit && (!FCaptureControl || Hit == FCaptureControl))
    Hit->Perform(CM_MOUSEENTER);
}

void TCustomForm::ControlInvalidated(TControl* Control) {
  FNeedsCompose = true;
  if (Control == this) {
    FDirty = ClientRect();
    return;
  }
  const TPoint O = Control->ClientOrigin();
  FDirty = UnionRect(FDirty, Bounds(O.X, O.Y, Control->Width(), Control->Height()));
}

void TCustomForm::ControlRemoved(TControl* Control) {
  if (IsAncestorOrSelf(Control, FCaptureControl))
    FCaptureControl = nullptr;
  if (IsAncestorOrSelf(Control, FMouseControl))
    FMouseControl = nullptr;
  const bool HadFocus = IsAncestorOrSelf(Control, FFocusedControl);
  if (IsAncestorOrSelf(Control, FActiveControl))
    FActiveControl = nullptr;
  if (HadFocus) {
    FFocusedControl = nullptr;
    // The others learn of it once the control is gone, from the next idle pass.
    FPendingFocusBroadcast = !Destroying();
  }
  FNeedsCompose = true;
  FDirty = ClientRect();
}

void TCustomForm::ControlLostFocusability(TWinControl* Control) {
  if (IsAncestorOrSelf(Control, FCaptureControl))
    FCaptureControl = nullptr;
  if (!IsAncestorOrSelf(Control, FActiveControl))
    return;
  std::vector<TWinControl*> List;
  CollectFocusable(this, List, true);
  FocusControl(List.empty() ? nullptr : List.front());
}

void TCustomForm::ControlVisibilityChanged(TControl* Control) {
  FNeedsCompose = true;
  FDirty = ClientRect();
  if (Control == this || Control->Visible())
    return;
  if (auto* Win = dynamic_cast<TWinControl*>(Control))
    ControlLostFocusability(Win);
}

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
        Application->HandleException(std::current_exception());
      }
    }
    const TPoint O = Custom->ClientOrigin();
    const TRect ParentArea = Control->Parent() == this
                                 ? ClientRect()
                                 : Bounds(Control->Parent()->ClientOrigin().X,
                                          Control->Parent()->ClientOrigin().Y,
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
    Application->HandleException(std::current_exception());
  }
  for (int I = 0; I < ControlCount(); ++I)
    ComposeControl(Controls(I));
  TRect Dirty = IntersectRect(FDirty.IsEmpty() ? ClientRect() : FDirty, ClientRect());
  FDirty = {};
  Application->Backend().Present(FWindow, FFrame, Dirty);
  return true;
}

bool TCustomForm::AssignPublishedField(const std::string& FieldName, TComponent* Component) {
  auto It = FPublishedFields.find(FieldName);
  return It == FPublishedFields.end() || It->second(Component);
}

bool TCustomForm::SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) {
  static const char* const BorderNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                            "bsDialog", "bsToolWindow", "bsSizeToolWin"};
  if (PropName == "BorderStyle")
    SetBorderStyle(TFormBorderStyle(Value.AsEnum(BorderNames, "border style")));
  else if (PropName == "ClientWidth")
    SetClientWidth(Value.AsInteger());
  else if (PropName == "ClientHeight")
    SetClientHeight(Value.AsInteger());
  else if (PropName == "PixelsPerInch")
    SetPixelsPerInch(Value.AsInteger());
  else if (PropName == "TextHeight")
    SetTextHeight(Value.AsInteger());
  else if (PropName == "OldCreateOrder")
    Value.AsBoolean(); // creation order of the events: this platform has one order only
  else if (PropName == "Width" || PropName == "Height")
    // FIXME: an outer size needs the window manager's frame size; the client size stands in.
    TWinControl::SetPublishedProperty(PropName, Value);
  else if (PropName == "Visible")
    Value.AsBoolean(); // a form is shown by the program, not by its definition
  else
    return TWinControl::SetPublishedProperty(PropName, Value);
  return true;
}
