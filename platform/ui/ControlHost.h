#pragma once
#include <functional>

#include "graphics/Rect.h"
#include "ui/Accessible.h"

class TControl;
class TCustomForm;
class TWinControl;

// What a control asks of the form it is placed on: mouse capture, repainting, the keyboard
// focus, the news that it is going, and the form itself. The form implements it, so controls
// reach their form through this and never need the form's header.
class TControlHost {
public:
  // The form, as a form and as the control at the top of the tree.
  virtual TCustomForm* ParentForm() = 0;
  virtual TWinControl* HostControl() = 0;

  virtual TControl* CaptureControl() const = 0;
  virtual void SetCaptureControl(TControl* Control) = 0;

  // Control's pixels need painting again; InvalidateComposition: the frame needs composing again
  // (a control appeared or went); InvalidateArea: it does, and Area (in the form's client
  // coordinates) must reach the screen again (the old and the new place of a control that moved
  // or changed size).
  virtual void ControlInvalidated(TControl* Control) = 0;
  virtual void InvalidateComposition() = 0;
  virtual void InvalidateArea(const TRect& Area) = 0;
  virtual void ControlVisibilityChanged(TControl* Control) = 0;

  // Whether the window manager has minimised the form's window: nothing of it is on the screen.
  virtual bool Minimized() const = 0;

  // Whether the form's window is the active one, the control holding the focus while it is, and
  // the one that has or gets it back on activation.
  virtual bool Active() const = 0;
  virtual TWinControl* FocusedControl() const = 0;
  virtual TWinControl* ActiveControl() const = 0;
  virtual void FocusControl(TWinControl* Control) = 0;
  virtual void ControlLostFocusability(TWinControl* Control) = 0;

  // Ends the form's modal loop with Value (a button's ModalResult).
  virtual void SetModalResult(int Value) = 0;
  // Whether the form takes input now: false while another form's modal loop runs.
  virtual bool TakesInput() const = 0;
  // Runs Call at the start of the application loop's next turn.
  virtual void QueueCall(std::function<void()> Call) = 0;

  // What an assistive technology sees of Control changed: its caption (Name), its own Enabled or
  // Visible, or its children (Children). The form tells the application's accessibility
  // listener, when there is one, about every control whose accessible states changed with it;
  // nothing happens when there is none.
  virtual void AccessibleChanged(TControl* Control, TAccessibleChange What) = 0;

  // Control is leaving the form (it is being freed or taken off): nothing of the form may point
  // at it or at the controls it holds afterwards.
  virtual void ControlRemoved(TControl* Control) = 0;

protected:
  ~TControlHost() = default;
};
