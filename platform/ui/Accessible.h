#pragma once
#include <string>

class TControl;
class TCustomForm;

// What an assistive technology is told a control is. The accessibility bridge maps each role to
// its protocol's own number; the platform names only what its controls are.
enum class TAccessibleRole { Unknown, Application, Frame, Dialog, Panel, PushButton, Label };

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
// thread while the control is alive; a control being freed is told last with ControlRemoved.
class TAccessibleListener {
public:
  // The keyboard focus moved from Old to New inside Form (either may be nullptr).
  virtual void FocusMoved(TCustomForm* Form, TControl* Old, TControl* New) = 0;
  // Form's window became the active one (Active) or stopped being it.
  virtual void FormActivated(TCustomForm* Form, bool Active) = 0;
  virtual void Changed(TControl* Control, TAccessibleChange What) = 0;
  // Control is being freed: the bridge forgets it.
  virtual void ControlRemoved(TControl* Control) = 0;

protected:
  ~TAccessibleListener() = default;
};
