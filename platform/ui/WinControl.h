#pragma once
#include <vector>

#include "ui/Control.h"

// A control that can hold child controls and take the keyboard focus: children in creation order,
// a tab order among the windowed ones, the focus tests, and the keyboard side of input.
class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return int(FControls.size()); }
  TControl* Controls(int Index) const { return FControls.at(Index); }

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  // Position among the parent's windowed children in tab order; -1 without a parent.
  int TabOrder() const;
  void SetTabOrder(int Value);
  // The windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return FTabList; }

  // It and all its parents are visible and enabled, and it is on a form.
  virtual bool CanFocus() const;
  // It holds the keyboard focus: it is its form's focused control and the form is active.
  virtual bool Focused() const;
  // Gives it the keyboard focus; raises EInvalidOperation when it cannot take it.
  virtual void SetFocus();

  // Its window exists: created when its form is first shown, in creation order, each receiving
  // its first size notification then.
  bool HandleAllocated() const { return FHandleAllocated; }
  void HandleNeeded();

  // Lays out the children that have an Align other than alNone.
  void Realign();

  bool SetPublishedProperty(const std::string& PropName, const TPropertyValue& Value) override;

  // The base control's states, and focusable while it can take the focus, focused while it
  // holds it.
  TAccessibleStates AccessibleStates() const override;

  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // Sends the message to every child, in creation order.
  void Broadcast(TMessage& Message);

protected:
  // Keyboard hooks; the base raises the matching event, whose handler may change or clear Key.
  virtual void KeyDown(unsigned& Key, TShiftState Shift);
  virtual void KeyUp(unsigned& Key, TShiftState Shift);
  virtual void KeyPress(char32_t& Key);
  // Raised when the focus moves onto / away from the control within its form.
  virtual void DoEnter();
  virtual void DoExit();
  // Which keys the control handles itself instead of leaving them to dialog navigation.
  virtual bool WantsKey(unsigned /*Key*/) const { return false; }
  // Whether typed characters go straight to the control instead of first being offered to the
  // form's controls as accelerators.
  virtual bool WantsChars() const { return false; }

  void WndProc(TMessage& Message) override;
  void CMFocusChanged(TMessage& Message) override;
  void CMEnabledChanged(TMessage& Message) override;
  void CMDialogKey(TMessage& Message) override;
  void CMDialogChar(TMessage& Message) override;
  void WMSize(TMessage& Message) override;
  void NotifyControls(std::uint32_t Msg) override;

private:
  friend class TControl;
  friend class TCustomForm;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  bool OffersToChildren(TMessage& Message);

  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  bool FTabStop = false;
  bool FHandleAllocated = false;
};
