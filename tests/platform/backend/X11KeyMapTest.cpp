/*
 * Table tests for the X11 backend's input translation. KeySymToVirtualKey turns X keysyms into the
 * program's virtual-key codes, and XStateToShiftState turns an X event's modifier and button mask
 * into a TShiftState. Each case table runs through one loop of non-fatal EXPECT_EQ checks, so
 * every wrong entry is reported with its input in hex instead of the run stopping at the first.
 */
#include <gtest/gtest.h>

#include "backend/KeySym.h"
#include "backend/x11/X11Backend.h"
#include "input/Keys.h"

// X's names for keys and masks, after our headers.
#include <X11/X.h>
#include <X11/keysym.h>

TEST(X11KeyMap, KeySymsBecomeVirtualKeys) {
  struct Case {
    unsigned long Sym;
    unsigned Key;
  };
  // Letters map to their upper-case character whatever the keysym's case, and digits map to their
  // own character. The keypad's navigation keys, KP_Enter and ISO_Left_Tab give the same codes as
  // their main-block keys, and left and right modifiers share one code. The F keys are
  // consecutive, so XK_F24 is VK_F1 + 23, and the keysym one past it already gives 0.
  const Case Cases[] = {
      {XK_a, 'A'},
      {XK_z, 'Z'},
      {XK_A, 'A'},
      {XK_V, 'V'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_space, VK_SPACE},
      {XK_Return, VK_RETURN},
      {XK_KP_Enter, VK_RETURN},
      {XK_Tab, VK_TAB},
      {XK_ISO_Left_Tab, VK_TAB},
      {XK_Escape, VK_ESCAPE},
      {XK_BackSpace, VK_BACK},
      {XK_Left, VK_LEFT},
      {XK_Up, VK_UP},
      {XK_Right, VK_RIGHT},
      {XK_Down, VK_DOWN},
      {XK_Home, VK_HOME},
      {XK_End, VK_END},
      {XK_Prior, VK_PRIOR},
      {XK_Next, VK_NEXT},
      {XK_Insert, VK_INSERT},
      {XK_Delete, VK_DELETE},
      {XK_F1, VK_F1},
      {XK_F4, VK_F4},
      {XK_F24, VK_F1 + 23},
      {XK_Shift_L, VK_SHIFT},
      {XK_Shift_R, VK_SHIFT},
      {XK_Control_L, VK_CONTROL},
      {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU},
      {XK_Alt_R, VK_MENU},
      {XK_Meta_L, VK_MENU},
      {XK_Meta_R, VK_MENU},
      {XK_KP_Home, VK_HOME},
      {XK_KP_Delete, VK_DELETE},
      {XK_KP_Left, VK_LEFT},
      {XK_KP_Up, VK_UP},
      {XK_KP_Right, VK_RIGHT},
      {XK_KP_Down, VK_DOWN},
      {XK_KP_End, VK_END},
      {XK_KP_Prior, VK_PRIOR},
      {XK_KP_Next, VK_NEXT},
      {XK_KP_Insert, VK_INSERT},
      {XK_Pause, VK_PAUSE},
      {XK_Caps_Lock, VK_CAPITAL},
      {XK_Num_Lock, VK_NUMLOCK},
      {XK_Scroll_Lock, VK_SCROLL},
      {XK_Super_L, VK_LWIN},
      {XK_Menu, VK_APPS},
      // Keys without a virtual key are still reported, with 0.
      {XK_Print, 0},
      {XK_eacute, 0},
      {XK_exclam, 0},
      {XK_F24 + 1, 0},
      {XK_VoidSymbol, 0},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(KeySymToVirtualKey(C.Sym), C.Key) << "keysym 0x" << std::hex << C.Sym;
}

TEST(X11KeyMap, EventStateBecomesShiftState) {
  struct Case {
    unsigned State;
    TShiftState Shift;
  };
  // The single-bit cases pin each mapping alone, and the last case checks that the mapped bits
  // combine by OR without disturbing one another.
  const Case Cases[] = {
      {0, 0},
      {ShiftMask, ssShift},
      {ControlMask, ssCtrl},
      {Mod1Mask, ssAlt},
      {Button1Mask, ssLeft},
      {Button2Mask, ssMiddle},
      {Button3Mask, ssRight},
      // Caps Lock, Num Lock (Mod2), AltGr (Mod5) and the wheel buttons are not shift state.
      {LockMask | Mod2Mask | Mod5Mask | Button4Mask | Button5Mask, 0},
      {ShiftMask | ControlMask | Mod1Mask | Button1Mask | Button3Mask,
       ssShift | ssCtrl | ssAlt | ssLeft | ssRight},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(XStateToShiftState(C.State), C.Shift) << "state 0x" << std::hex << C.State;
}
