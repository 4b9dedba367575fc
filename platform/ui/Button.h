#pragma once
#include "ui/ButtonControl.h"

// The platform's own push button in the classic raised look, used by its dialogs: clicks on a
// left-button release inside, on Space, and on Enter when focused or the default button.
class TButton : public TButtonControl {
public:
  explicit TButton(TComponent* AOwner);

  bool Default() const override { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }
  bool Down() const { return FDown; }

  // Sets the form's ModalResult to the button's and raises OnClick.
  void PerformClick() override;

  TNotifyEvent OnClick;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(unsigned& Key, TShiftState Shift) override;
  void KeyUp(unsigned& Key, TShiftState Shift) override;
  void CMDialogKey(TMessage& Message) override;
  // The accelerator of the caption, typed with Alt or while the button is focused, clicks it.
  void CMDialogChar(TMessage& Message) override;
  void CMFocusChanged(TMessage& Message) override;
  void CMEnabledChanged(TMessage& Message) override;
  void CMTextChanged(TMessage& Message) override;

private:
  void SetDown(bool Value);

  bool FDefault = false;
  bool FCancel = false;
  int FModalResult = 0;
  bool FDown = false;
  bool FMouseDown = false;
  bool FSpaceDown = false;
};
