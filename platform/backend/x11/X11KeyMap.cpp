// The X11 backend: modifier masks turned into shift states (keysyms become virtual keys in
// backend/KeySym.cpp, which the Wayland backend shares).
#include "backend/x11/X11Private.h"

using namespace x11;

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
