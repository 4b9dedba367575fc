/*
 * TPopupMenu::Popup ignores the position and only raises OnPopup when a handler is set.
 */
#include "ui/PopupMenu.h"

void TPopupMenu::Popup(int, int) {
  if (OnPopup)
    OnPopup(this);
}
