/*
 * Reports the push-button role and the default state from Default. The click action goes through
 * QueueAccessibleAction, which returns false at once when the button takes no input and otherwise
 * runs PerformClick on a later loop turn.
 */
#include "ui/ButtonControl.h"

TAccessibleRole TButtonControl::AccessibleRole() const {
  return TAccessibleRole::PushButton;
}

TAccessibleStates TButtonControl::AccessibleStates() const {
  return TCustomControl::AccessibleStates() | (Default() ? TAccessibleStates(asDefault) : 0u);
}

std::string TButtonControl::AccessibleKeyBinding() const {
  return AcceleratorKeyBinding(Caption());
}

std::string TButtonControl::AccessibleActionName() const {
  return "click";
}

bool TButtonControl::DoAccessibleAction() {
  return QueueAccessibleAction([this] { PerformClick(); });
}
