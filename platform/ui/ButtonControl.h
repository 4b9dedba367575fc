#pragma once
#include <string>

#include "ui/CustomControl.h"

// The base of the push buttons: what an assistive technology is told of one. It is a push button
// named by its caption and default while Default; the accelerator is its key binding, and its
// one action, "click", runs PerformClick on the loop as a click would.
class TButtonControl : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

  // Whether the button is its form's default one.
  virtual bool Default() const = 0;
  // The button's click, as its input runs it.
  virtual void PerformClick() = 0;

  TAccessibleRole AccessibleRole() const override;
  TAccessibleStates AccessibleStates() const override;
  std::string AccessibleKeyBinding() const override;
  std::string AccessibleActionName() const override;
  bool DoAccessibleAction() override;
};
