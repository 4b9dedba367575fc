// The X11 backend: keysyms and modifier masks turned into virtual keys and shift states.
#include "backend/x11/X11Private.h"

using namespace x11;

unsigned KeySymToVirtualKey(unsigned long Sym) {
  if (Sym >= XK_a && Sym <= XK_z)
    return 'A' + unsigned(Sym - XK_a);
  if (Sym >= XK_A && Sym <= XK_Z)
    return 'A' + unsigned(Sym - XK_A);
  if (Sym >= XK_0 && Sym <= XK_9)
    return '0' + unsigned(Sym - XK_0);
  if (Sym >= XK_F1 && Sym <= XK_F24)
    return VK_F1 + unsigned(Sym - XK_F1);
  switch (Sym) {
  case XK_space:
    return VK_SPACE;
  case XK_Return:
  case XK_KP_Enter:
    return VK_RETURN;
  case XK_Tab:
  case XK_ISO_Left_Tab:
    return VK_TAB;
  case XK_Escape:
    return VK_ESCAPE;
  case XK_BackSpace:
    return VK_BACK;
  case XK_Left:
  case XK_KP_Left:
    return VK_LEFT;
  case XK_Up:
  case XK_KP_Up:
    return VK_UP;
  case XK_Right:
  case XK_KP_Right:
    return VK_RIGHT;
  case XK_Down:
  case XK_KP_Down:
    return VK_DOWN;
  case XK_Home:
  case XK_KP_Home:
    return VK_HOME;
  case XK_End:
  case XK_KP_End:
    return VK_END;
  case XK_Prior:
  case XK_KP_Prior:
    return VK_PRIOR;
  case XK_Next:
  case XK_KP_Next:
    return VK_NEXT;
  case XK_Insert:
  case XK_KP_Insert:
    return VK_INSERT;
  case XK_Delete:
  case XK_KP_Delete:
    return VK_DELETE;
  case XK_Shift_L:
  case XK_Shift_R:
    return VK_SHIFT;
  case XK_Control_L:
  case XK_Control_R:
    return VK_CONTROL;
  case XK_Alt_L:
  case XK_Alt_R:
  case XK_Meta_L:
  case XK_Meta_R:
    return VK_MENU;
  case XK_Pause:
    return VK_PAUSE;
  case XK_Caps_Lock:
    return VK_CAPITAL;
  case XK_Num_Lock:
    return VK_NUMLOCK;
  case XK_Scroll_Lock:
    return VK_SCROLL;
  case XK_Super_L:
    return VK_LWIN;
  case XK_Menu:
    return VK_APPS;
  default:
    return 0;
  }
}

TShiftState XStateToShiftState(unsigned State) {
  TShiftState Shift = 0;
  if (State & ShiftMask)
    Shift |= ssShift;
  if (State & ControlMask)
    Shift |= ssCtrl;
  if (State & Mod1Mask)
    Shift |= ssAlt;
  if (State & Button1Mask)
    Shift |= ssLeft;
  if (State & Button2Mask)
    Shift |= ssMiddle;
  if (State & Button3Mask)
    Shift |= ssRight;
  return Shift;
}
