// What the forms tell an accessibility listener as the user works the program's window on the
// headless backend: focus moves, activation, and the changes of names, states and children.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/HeadlessFixture.h"

namespace {

// Writes each notice down as a line, with the states the listener reads at that moment (a
// bridge reports them from there), and flags a notice that contradicts them or that names a
// control after its ControlRemoved.
class TRecordingListener : public TAccessibleListener {
public:
  // One entry per notice in arrival order; a flag in capitals is written just before the notice it
  // concerns, so each test compares the whole vector against its expected lines and any flag makes
  // the comparison fail.
  std::vector<std::string> Lines;

  // The states must already agree with the move when it is told: Old has lost asFocused and New
  // holds it. Either side may be null and shows as "-", as in "focus Vo Veva -> -" when the window
  // loses the keyboard.
  void FocusMoved(TCustomForm* Form, TControl* Old, TControl* New) override {
    Check(Form);
    Check(Old);
    Check(New);
    if (Old && (Old->AccessibleStates() & asFocused))
      Lines.push_back("OLD STILL FOCUSED");
    if (New && !(New->AccessibleStates() & asFocused))
      Lines.push_back("NEW NOT FOCUSED");
    Lines.push_back("focus " + Label(Old) + " -> " + Label(New));
  }
  // The form's asActive state must already equal Active when the notice arrives, or a flag line
  // goes before the record.
  void FormActivated(TCustomForm* Form, bool Active) override {
    Check(Form);
    if (bool(Form->AccessibleStates() & asActive) != Active)
      Lines.push_back("ACTIVE STATE DIFFERS");
    Lines.push_back((Active ? "activated " : "deactivated ") + Label(Form));
  }
  void Changed(TControl* Control, TAccessibleChange What) override {
    Check(Control);
    // The states are read once, when the notice arrives, so the on/off word records what the
    // listener would see then, not what the change kind suggests.
    const TAccessibleStates S = Control->AccessibleStates();
    switch (What) {
    case TAccessibleChange::Name:
      // The accessible name, not the caption, is recorded: after SetCaption("&Vo Veva") the
      // expected line is "name Vo Veva".
      Lines.push_back("name " + Control->AccessibleName());
      break;
    case TAccessibleChange::Enabled:
      Lines.push_back("enabled " + Label(Control) + (S & asEnabled ? " on" : " off"));
      break;
    case TAccessibleChange::Showing:
      Lines.push_back("showing " + Label(Control) + (S & asShowing ? " on" : " off"));
      break;
    case TAccessibleChange::Children:
      Lines.push_back("children " + Label(Control));
      break;
    }
  }
  // Check runs before the insert, so the removal notice itself is not flagged; any later notice
  // naming this control as Form, Old, New or Control is.
  void ControlRemoved(TControl* Control) override {
    Check(Control);
    Removed.insert(Control);
    Lines.push_back("removed " + Label(Control));
  }

private:
  // Caption is the base control's own field, readable while any part of the control is alive.
  static std::string Label(const TControl* C) { return C ? C->Caption() : "-"; }
  void Check(const TControl* C) {
    if (Removed.count(C))
      Lines.push_back("NOTICE AFTER REMOVAL");
  }
  // Pointers kept only for comparison against later notices.
  std::set<const TControl*> Removed;
};

// The form is shown before the listener is attached, so the main form's first show produces no
// lines; TearDown detaches the listener before the base fixture tears down, so removals during
// teardown are not recorded.
class AccessibleNotices : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
    App->SetAccessibleListener(&Listener);
  }
  void TearDown() override {
    App->SetAccessibleListener(nullptr);
    HeadlessForm::TearDown();
  }
  TRecordingListener Listener;
};

using Lines = std::vector<std::string>;

TEST_F(AccessibleNotices, EachChangeTheUserSeesIsToldOnceAndInOrder) {
  struct Case {
    const char* Name;
    // Arrange runs with no listener; the listener is replaced and attached only just before Act,
    // so Expected holds only what Act causes.
    std::function<void()> Arrange; // before the listener listens
    std::function<void()> Act;
    Lines Expected;
  };
  const Case Cases[] = {
      {"Tab", {}, [this] { PressKey(VK_TAB); }, {"focus Vo Veva -> Zovovar"}},
      {"Shift+Tab back",
       [this] { PressKey(VK_TAB); },
       [this] { PressKey(VK_TAB, ssShift); },
       {"focus Zovovar -> Vo Veva"}},
      {"a click on the other button", {}, [this] { Click(kX, kY2); }, {"focus Vo Veva -> Zovovar"}},
      {"a click on the focused button", {}, [this] { Click(kX, kY1); }, {}},
      {"deactivation",
       {},
       [this] {
         Backend->FocusOut();
         Step();
       },
       {"focus Vo Veva -> -", "deactivated Pelkarosh"}},
      {"reactivation",
       [this] {
         Backend->FocusOut();
         Step();
       },
       [this] {
         Backend->FocusIn();
         Step();
       },
       {"activated Pelkarosh", "focus - -> Vo Veva"}},
      {"a click on the inactive window",
       [this] {
         Backend->FocusOut();
         Step();
       },
       [this] { Click(kX, kY2); },
       {"activated Pelkarosh", "focus - -> Vo Veva", "focus Vo Veva -> Zovovar"}},
      {"the focused button disabled",
       {},
       [this] { B1->SetEnabled(false); },
       {"enabled Vo Veva off", "focus Vo Veva -> Zovovar"}},
      {"a button disabled and enabled",
       {},
       [this] {
         B2->SetEnabled(false);
         B2->SetEnabled(true);
       },
       {"enabled Zovovar off", "enabled Zovovar on"}},
      {"the form disabled",
       {},
       [this] { Form->SetEnabled(false); },
       {"enabled Pelkarosh off", "enabled Vo Veva off", "enabled Zovovar off",
        "focus Vo Veva -> -"}},
      {"a container disabled: only what was enabled in it changes",
       [this] {
         // Inner starts disabled, so disabling its container later must not report it again.
         auto* Inner = new TXPButton(Form);
         Inner->SetParent(BoxAroundB2());
         Inner->SetCaption("Inner");
         Inner->SetEnabled(false);
       },
       [this] { B2->Parent()->SetEnabled(false); },
       {"enabled Box off", "enabled Zovovar off"}},
      {"a button enabled under a disabled container",
       [this] {
         BoxAroundB2()->SetEnabled(false);
         B2->SetEnabled(false);
       },
       [this] { B2->SetEnabled(true); },
       {}},
      {"a caption", {}, [this] { B1->SetCaption("&Vo Veva"); }, {"name Vo Veva"}},
      {"the same caption again", {}, [this] { B1->SetCaption("Vo Veva"); }, {}},
      {"the form's caption", {}, [this] { Form->SetCaption("Other"); }, {"name Other"}},
      {"a button hidden", {}, [this] { B2->SetVisible(false); }, {"showing Zovovar off"}},
      {"a container hidden",
       [this] { BoxAroundB2(); },
       [this] { B2->Parent()->SetVisible(false); },
       {"showing Box off", "showing Zovovar off"}},
      {"the window minimised",
       {},
       [this] {
         Backend->Minimize();
         Step();
       },
       {"showing Pelkarosh off", "showing Vo Veva off", "showing Zovovar off"}},
      {"the window restored, with a button hidden meanwhile",
       [this] {
         // B2 is hidden while minimised, so the restore reports only the form and B1.
         Backend->Minimize();
         Step();
         B2->SetVisible(false);
       },
       [this] {
         Backend->Restore();
         Step();
       },
       {"showing Pelkarosh on", "showing Vo Veva on"}},
      {"a restore of a window that is not minimised",
       {},
       [this] {
         Backend->Restore();
         Step();
       },
       {}},
      {"a button placed on the form",
       {},
       [this] { AddButton("Third", 8, 0); },
       {"children Pelkarosh", "name Third"}},
      {"a button freed", {}, [this] { delete B2; }, {"removed Zovovar", "children Pelkarosh"}},
      {"the focused button freed, then Tab",
       {},
       [this] {
         // The removal and the form's children change come before Tab, and focus then moves from
         // nothing ("-").
         delete B1;
         Step();
         PressKey(VK_TAB);
       },
       {"removed Vo Veva", "children Pelkarosh", "focus - -> Zovovar"}},
      {"a container taken off the form, then freed",
       [this] { BoxAroundB2(); },
       [this] {
         TWinControl* Box = B2->Parent();
         // Expected order: Zovovar's removal comes before Box's, and the form's children notice
         // comes only after the delete.
         Box->SetParent(nullptr);
         delete Box;
       },
       {"removed Zovovar", "removed Box", "children Pelkarosh"}},
      {"the application freed",
       {},
       [this] { App.reset(); },
       {"removed Zovovar", "removed Vo Veva", "removed Pelkarosh"}},
  };
  // Each case starts from a fresh application: detach, free App, rerun SetUp (which shows the form
  // and attaches the listener), then detach again so Arrange is not heard.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (App)
      App->SetAccessibleListener(nullptr);
    App.reset();
    SetUp();
    App->SetAccessibleListener(nullptr);
    if (C.Arrange)
      C.Arrange();
    // A new listener also empties Removed, so addresses from the previous application, which a new
    // control may reuse, raise no false flag.
    Listener = TRecordingListener();
    App->SetAccessibleListener(&Listener);
    C.Act();
    EXPECT_EQ(Listener.Lines, C.Expected);
    // The "application freed" case leaves App null; SetUp rebuilds it so the next case and
    // TearDown find an application to detach from.
    if (!App)
      SetUp();
  }
}

// A form is told of from its first show on: building it is nothing an assistive technology
// sees. Closing it gives the keyboard back to the main window.
TEST_F(AccessibleNotices, ShowingAndClosingASecondFormAreTold) {
  // The second form and its button are built while the listener listens; the expected lines show
  // nothing is told until Show.
  TForm* Second = new TForm(App.get());
  Second->SetCaption("Second");
  auto* Ok = new TXPButton(Second);
  Ok->SetParent(Second);
  Ok->SetCaption("OK");
  Second->Show();
  Step();
  EXPECT_EQ(Listener.Lines, (Lines{"showing Second on", "showing OK on", "focus Vo Veva -> -",
                                   "deactivated Pelkarosh", "activated Second", "focus - -> OK"}));
  // Cleared between show and close so the second expectation covers only what Close and the
  // following Step cause, ending with the keyboard back on Vo Veva.
  Listener.Lines.clear();
  Second->Close();
  Step();
  EXPECT_EQ(Listener.Lines, (Lines{"focus OK -> -", "deactivated Second", "showing Second off",
                                   "showing OK off", "activated Pelkarosh", "focus - -> Vo Veva"}));
}

} // namespace
