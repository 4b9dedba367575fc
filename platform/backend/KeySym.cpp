/*
 * Translates keysyms, in the X protocol's numbering shared by X11 and xkbcommon, into the
 * program's virtual key codes: contiguous ranges are mapped by offset, single keys through a
 * switch, and anything unlisted yields 0.
 */
#include "backend/KeySym.h"

#include "input/Keys.h"

namespace {

// The keysyms that have a virtual key, by the X protocol's names (keysymdef.h) and numbers.
enum : std::uint32_t {
  kSpace = 0x0020,
  kDigit0 = 0x0030,
  kDigit9 = 0x0039,
  kUpperA = 0x0041,
  kUpperZ = 0x005A,
  kLowerA = 0x0061,
  kLowerZ = 0x007A,
  kISO_Left_Tab = 0xFE20,
  kBackSpace = 0xFF08,
  kTab = 0xFF09,
  kReturn = 0xFF0D,
  kPause = 0xFF13,
  kScroll_Lock = 0xFF14,
  kEscape = 0xFF1B,
  kHome = 0xFF50,
  kLeft = 0xFF51,
  kUp = 0xFF52,
  kRight = 0xFF53,
  kDown = 0xFF54,
  kPrior = 0xFF55,
  kNext = 0xFF56,
  kEnd = 0xFF57,
  kInsert = 0xFF63,
  kMenu = 0xFF67,
  kNum_Lock = 0xFF7F,
  kKP_Enter = 0xFF8D,
  kKP_Home = 0xFF95,
  kKP_Left = 0xFF96,
  kKP_Up = 0xFF97,
  kKP_Right = 0xFF98,
  kKP_Down = 0xFF99,
  kKP_Prior = 0xFF9A,
  kKP_Next = 0xFF9B,
  kKP_End = 0xFF9C,
  kKP_Insert = 0xFF9E,
  kKP_Delete = 0xFF9F,
  kF1 = 0xFFBE,
  kF24 = 0xFFD5,
  kShift_L = 0xFFE1,
  kShift_R = 0xFFE2,
  kControl_L = 0xFFE3,
  kControl_R = 0xFFE4,
  kCaps_Lock = 0xFFE5,
  kMeta_L = 0xFFE7,
  kMeta_R = 0xFFE8,
  kAlt_L = 0xFFE9,
  kAlt_R = 0xFFEA,
  kSuper_L = 0xFFEB,
  kDelete = 0xFFFF,
};

} // namespace

unsigned KeySymToVirtualKey(std::uint32_t Sym) {
  // Both letter cases give the uppercase ASCII code: a and A both become 'A'.
  if (Sym >= kLowerA && Sym <= kLowerZ)
    return 'A' + unsigned(Sym - kLowerA);
  if (Sym >= kUpperA && Sym <= kUpperZ)
    return 'A' + unsigned(Sym - kUpperA);
  if (Sym >= kDigit0 && Sym <= kDigit9)
    return '0' + unsigned(Sym - kDigit0);
  // Assumes VK_F1 to VK_F24 are consecutive: the third function-key keysym, kF1 + 2, becomes VK_F1
  // + 2.
  if (Sym >= kF1 && Sym <= kF24)
    return VK_F1 + unsigned(Sym - kF1);
  switch (Sym) {
  case kSpace:
    return VK_SPACE;
  case kReturn:
  case kKP_Enter:
    return VK_RETURN;
  case kTab:
  // ISO_Left_Tab is what Shift+Tab produces on X, so it is folded into VK_TAB.
  case kISO_Left_Tab:
    return VK_TAB;
  case kEscape:
    return VK_ESCAPE;
  case kBackSpace:
    return VK_BACK;
  // Keypad navigation keysyms share the main block's virtual keys; the keypad digit keysyms are
  // not listed and give 0.
  case kLeft:
  case kKP_Left:
    return VK_LEFT;
  case kUp:
  case kKP_Up:
    return VK_UP;
  case kRight:
  case kKP_Right:
    return VK_RIGHT;
  case kDown:
  case kKP_Down:
    return VK_DOWN;
  case kHome:
  case kKP_Home:
    return VK_HOME;
  case kEnd:
  case kKP_End:
    return VK_END;
  case kPrior:
  case kKP_Prior:
    return VK_PRIOR;
  case kNext:
  case kKP_Next:
    return VK_NEXT;
  case kInsert:
  case kKP_Insert:
    return VK_INSERT;
  case kDelete:
  case kKP_Delete:
    return VK_DELETE;
  case kShift_L:
  case kShift_R:
    return VK_SHIFT;
  case kControl_L:
  case kControl_R:
    return VK_CONTROL;
  case kAlt_L:
  // Alt and Meta on either side both become VK_MENU.
  case kAlt_R:
  case kMeta_L:
  case kMeta_R:
    return VK_MENU;
  case kPause:
    return VK_PAUSE;
  case kCaps_Lock:
    return VK_CAPITAL;
  case kNum_Lock:
    return VK_NUMLOCK;
  case kScroll_Lock:
    return VK_SCROLL;
  case kSuper_L:
    return VK_LWIN;
  case kMenu:
    return VK_APPS;
  // Everything else, dead keys and non-Latin letters among them, gives 0.
  default:
    return 0;
  }
}
