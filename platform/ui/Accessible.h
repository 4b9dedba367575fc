#pragma once
#include <string>

class TControl;
class TCustomForm;

// What an assistive technology is told a control is. The accessibility bridge maps each role to
// its protocol's own number; the platform names only what its controls are.
enum class TAccessibleRole {
  Unknown,
  Application,
  Frame,
  Dialog,
  Alert, // a message box: a dialog whose text a screen reader reads as it opens
  Panel,
  PushButton,
  Label
};

// The states a control reports, as bits of TAccessibleStates.
enum TAccessibleState : unsigned {
  asActive = 1u << 0,    // a form whose window has the keyboard
  asEnabled = 1u << 1,   // the control takes input (Enabled here and in every parent)
  asSensitive = 1u << 2, // reported together with asEnabled
  asShowing = 1u << 3,   // visible, every parent visible, and the form shown
  asVisible = 1u << 4,   // Visible itself
  asFocusable = 1u << 5, // could take the keyboard focus
  asFocused = 1u << 6,   // holds the keyboard focus of the active form
  asDefault = 1u << 7,   // the form's default button
};
using TAccessibleStates = unsigned;

// What changed about a control, as the forms tell the accessibility bridge.
enum class TAccessibleChange {
  Name,     // its accessible name (a Caption change)
  Enabled,  // asEnabled and asSensitive
  Showing,  // asShowing or asVisible
  Children, // a child control came or went
};

// Told by the forms when what an assistive technology sees changes; the accessibility bridge
// implements it and the application hands it to every form. Each call comes from the loop's
// thread while the control is alive; a control leaving its form (freed, or taken off it) is
// told last with ControlRemoved, and nothing more about it comes until it is placed on a form
// again (its new parent's Children change).
class TAccessibleListener {
public:
  // The keyboard focus as the user sees it moved from Old to New inside Form (either may be
  // nullptr): a control holds it only while its form is active, so the activation brings it
  // (after FormActivated) and the deactivation takes it (before FormActivated). A focused
  // control that leaves the form is told with ControlRemoved alone.
  virtual void FocusMoved(TCustomForm* Form, TControl* Old, TControl* New) = 0;
  // Form's window became the active one (Active) or stopped being it.
  virtual void FormActivated(TCustomForm* Form, bool Active) = 0;
  // For Enabled and Showing, every control whose state changed is told, a container before
  // what it holds.
  virtual void Changed(TControl* Control, TAccessibleChange What) = 0;
  // Control leaves its form: the bridge forgets it. Told for each control of a subtree that
  // leaves, the innermost first; a form is told last when it is freed.
  virtual void ControlRemoved(TControl* Control) = 0;

protected:
  ~TAccessibleListener() = default;
};
