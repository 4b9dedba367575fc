#pragma once
#include "ui/Component.h"

// A context menu that a control names as its PopupMenu.
// FIXME: menus have no items or window yet; Popup only raises OnPopup.
class TPopupMenu : public TComponent {
public:
  using TComponent::TComponent;
  void Popup(int X, int Y);
  TNotifyEvent OnPopup;
};
