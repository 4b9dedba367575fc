// TCustomForm's input routing: mouse events to the control under the pointer (or the one that
// captured it), key events to the focused control by way of the form's dialog keys.
#include <cstdlib>

#include "input/KeyboardState.h"
#include "system/Utf8.h"
#include "ui/CustomForm.h"

namespace {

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
  case TInputEvent::Minimized:
  case TInputEvent::Restored:
    return SetMinimized(Event.Kind == TInputEvent::Minimized);
  }
}

void TCustomForm::HandleMouse(const TInputEvent& Event) {
  FPointer = {Event.X, Event.Y};
  FPointerInside = true;
  TMouseButton Button = Event.Button;
  const TShiftState ButtonBit = Button == mbLeft ? ssLeft : Button == mbRight ? ssRight : ssMiddle;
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

// Keyboard routing. The key target is the focused control while the form is active, else the
// form itself. Each key event goes:
//
//   event                         | offered first to                 | and then
//   ------------------------------+----------------------------------+----------------------------
//   key-down of a dialog key      | the form as CM_DIALOGKEY, unless | answered (non-zero): the
//   (Tab, arrows, Enter, Escape)  | the target wants the key itself  | key-down and the character
//                                 | (WantsKey)                       | it types are consumed;
//                                 |                                  | else as any other key-down
//   any other key-down            | the target as WM_KEYDOWN         | Alt+F4 left unhandled
//                                 |                                  | closes the form
//   key-up                        | the target as WM_KEYUP           | -
//   character typed with Alt      | the form as CM_DIALOGCHAR only   | never reaches a control as
//                                 | (an accelerator)                 | text
//   any other character           | the form as CM_DIALOGCHAR, unless| unanswered: the target as
//                                 | the target wants characters      | WM_CHAR, if the focus did
//                                 | (WantsChars)                     | not move meanwhile
//   character of a consumed       | dropped                          | -
//   dialog key-down               |                                  |
//
// The form answers CM_DIALOGKEY itself (CMDialogKey) for Tab and Shift+Tab without Ctrl or Alt
// (the next or previous tab stop) and for the arrows (the next or previous focusable control);
// every other dialog key and every dialog character is offered to the controls in turn, where a
// default or cancel button takes Enter or Escape and a control its accelerator.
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
