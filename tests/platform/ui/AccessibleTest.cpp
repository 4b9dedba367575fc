// What an assistive technology is told of the forms and their buttons on the headless backend:
// roles, names, states and key bindings, and the buttons' action run through the loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/HeadlessFixture.h"
#include "ui/Button.h"

namespace {

class AccessibleForm : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
  }

  // A fresh program window, for the next case of a table.
  void Restart() {
    App.reset();
    Clicks.clear();
    ErrorBoxes.clear();
    SetUp();
  }
};

std::string StatesText(TAccessibleStates S) {
  static const std::pair<TAccessibleState, const char*> Names[] = {
      {asActive, "active"},   {asEnabled, "enabled"}, {asSensitive, "sensitive"},
      {asShowing, "showing"}, {asVisible, "visible"}, {asFocusable, "focusable"},
      {asFocused, "focused"}, {asDefault, "default"},
  };
  std::string Text;
  for (const auto& [Bit, Name] : Names)
    if (S & Bit)
      Text += std::string(Text.empty() ? "" : " ") + Name;
  return Text;
}

constexpr TAccessibleStates kWindowShown =
    asActive | asEnabled | asSensitive | asShowing | asVisible;
constexpr TAccessibleStates kButtonShown =
    asFocusable | asEnabled | asSensitive | asShowing | asVisible;

// The program's window as it opens: what a screen reader finds there.
TEST_F(AccessibleForm, TheProgramsWindowDescribesItselfAndItsButtons) {
  struct Row {
    TControl* Control;
    TAccessibleRole Role;
    const char* Name;
    TAccessibleStates States;
    const char* Action;
  };
  const Row Rows[] = {
      {Form, TAccessibleRole::Frame, "Pelkarosh", kWindowShown, ""},
      {B1, TAccessibleRole::PushButton, "Vo Veva", kButtonShown | asFocused, "click"},
      {B2, TAccessibleRole::PushButton, "Zovovar", kButtonShown, "click"},
  };
  for (const Row& R : Rows) {
    SCOPED_TRACE(R.Name);
    EXPECT_EQ(R.Control->AccessibleRole(), R.Role);
    EXPECT_EQ(R.Control->AccessibleName(), R.Name);
    EXPECT_EQ(StatesText(R.Control->AccessibleStates()), StatesText(R.States));
    EXPECT_EQ(R.Control->AccessibleKeyBinding(), "");
    EXPECT_EQ(R.Control->AccessibleActionName(), R.Action);
  }
  EXPECT_FALSE(Form->DoAccessibleAction());
}

// The states follow what the user sees: focus only in the active window, enabled and showing
// through the parents.
TEST_F(AccessibleForm, StatesFollowFocusActivationAndTheParents) {
  struct Case {
    const char* Name;
    std::function<TControl*()> Arrange; // returns the control to look at
    TAccessibleStates Expected;
  };
  const Case Cases[] = {
      {"Tab: the new one", [this] { return PressKey(VK_TAB), B2; }, kButtonShown | asFocused},
      {"Tab: the old one", [this] { return PressKey(VK_TAB), B1; }, kButtonShown},
      {"inactive window: button", [this] { return Backend->FocusOut(), Step(), B1; }, kButtonShown},
      {"inactive window: form", [this] { return Backend->FocusOut(), Step(), Form; },
       kWindowShown & ~asActive},
      {"disabled", [this] { return B2->SetEnabled(false), B2; }, asShowing | asVisible},
      {"hidden", [this] { return B2->SetVisible(false), B2; }, asEnabled | asSensitive},
      {"default", [this] { return B2->SetDefault(true), B2; }, kButtonShown | asDefault},
      {"in a disabled container", [this] { return BoxAroundB2()->SetEnabled(false), B2; },
       asShowing | asVisible},
      {"in a hidden container", [this] { return BoxAroundB2()->SetVisible(false), B2; },
       asVisible | asEnabled | asSensitive},
      {"taken off the form", [this] { return B2->SetParent(nullptr), B2; },
       asVisible | asEnabled | asSensitive},
      {"minimised window: form", [this] { return Backend->Minimize(), Step(), Form; },
       kWindowShown & ~asShowing},
      {"minimised window: button", [this] { return Backend->Minimize(), Step(), B2; },
       kButtonShown & ~asShowing},
      {"restored window: button",
       [this] { return Backend->Minimize(), Step(), Backend->Restore(), Step(), B2; },
       kButtonShown},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Restart();
    EXPECT_EQ(StatesText(C.Arrange()->AccessibleStates()), StatesText(C.Expected));
  }
}

// A form's window made anew starts on the screen, whatever became of the one before it.
TEST_F(AccessibleForm, AFormShownAgainAfterAMinimisedCloseIsShowing) {
  TForm* Second = new TForm(App.get());
  Second->Show();
  Step();
  Backend->Minimize(Second->Window());
  Step();
  ASSERT_FALSE(Second->AccessibleStates() & asShowing);
  Second->Close();
  Step();
  Second->Show();
  Step();
  EXPECT_TRUE(Second->AccessibleStates() & asShowing);
}

TEST(AccessibleFormBeforeShow, NothingShowsOrHasTheFocusBeforeTheFormIsShown) {
  TApplication App(std::make_unique<THeadlessBackend>());
  TForm* Form = nullptr;
  App.CreateForm(Form);
  auto* B = new TXPButton(Form);
  B->SetParent(Form);
  EXPECT_EQ(StatesText(Form->AccessibleStates()), StatesText(asEnabled | asSensitive));
  EXPECT_EQ(StatesText(B->AccessibleStates()), StatesText(asVisible | asEnabled | asSensitive));
}

// A caption is read as it is drawn, and its accelerator is the key binding, for the XP button
// and the platform's own button alike.
TEST(AccessibleCaption, NameAndKeyBindingFollowTheAcceleratorMarks) {
  struct Case {
    const char* Caption;
    const char* Name;
    const char* KeyBinding;
  };
  const Case Cases[] = {
      {"Vo Veva", "Vo Veva", ""},
      {"&Vo Veva", "Vo Veva", "<Alt>v"},
      {"Zovo&var", "Zovovar", "<Alt>v"},
      {"Salt && Pepper", "Salt & Pepper", ""},
      {"&&", "&", ""},
      {"&&&Zeta", "&Zeta", "<Alt>z"},
      {"Trailing&", "Trailing", ""},
      {"&", "", ""},
      {"", "", ""},
      {"&a&b", "ab", "<Alt>b"},
      {"\xC3\x84&\xC3\x96l", "\xC3\x84\xC3\x96l", "<Alt>\xC3\xB6"}, // "Ä&Öl": "<Alt>ö"
      {"Go& now", "Go now", "<Alt>space"},
      {"Bad\xFF&Byte",
       "Bad\xEF\xBF\xBD"
       "Byte",
       "<Alt>b"}, // an ill-formed byte reads U+FFFD
  };
  TApplication App(std::make_unique<THeadlessBackend>());
  TForm* Form = nullptr;
  App.CreateForm(Form);
  TXPButton* Xp = new TXPButton(Form);
  TButton* Plain = new TButton(Form);
  for (const Case& C : Cases) {
    for (TControl* B : std::initializer_list<TControl*>{Xp, Plain}) {
      SCOPED_TRACE(std::string(C.Caption) + (B == Xp ? " (XP button)" : " (button)"));
      B->SetCaption(C.Caption);
      EXPECT_EQ(B->AccessibleName(), C.Name);
      EXPECT_EQ(B->AccessibleKeyBinding(), C.KeyBinding);
    }
  }
}

TEST_F(AccessibleForm, TheFormIsNamedByItsCaptionAsTheTitleBarShowsIt) {
  const std::pair<const char*, const char*> Cases[] = {
      {"Salt & Pepper", "Salt & Pepper"},
      {"Bad\xFF", "Bad\xEF\xBF\xBD"},
  };
  for (const auto& [Caption, Name] : Cases) {
    Form->SetCaption(Caption);
    EXPECT_EQ(Form->AccessibleName(), Name) << Caption;
  }
}

TEST_F(AccessibleForm, AFormShownModallyIsADialog) {
  TForm* Second = new TForm(App.get());
  TAccessibleRole WhileModal = TAccessibleRole::Unknown;
  Second->OnShow = [&](TObject*) {
    WhileModal = Second->AccessibleRole();
    Second->SetModalResult(mrOk);
  };
  EXPECT_EQ(Second->AccessibleRole(), TAccessibleRole::Frame);
  Second->ShowModal();
  EXPECT_EQ(WhileModal, TAccessibleRole::Dialog);
  EXPECT_EQ(Second->AccessibleRole(), TAccessibleRole::Frame);
}

// A screen reader reads the error box's message when the box opens, as it reads a toolkit's
// message box: the box is an alert holding its message as a label, beside the OK button that
// has the focus, and the label is never a stop of the keyboard focus.
TEST_F(AccessibleForm, TheErrorBoxHoldsItsMessageAsALabel) {
  App->OnShowErrorBox = nullptr;
  const TWindowId BoxWindow = Form->Window() + 1;
  std::vector<std::string> Seen;
  int Waits = 0;
  Backend->OnWait = [&] {
    if (Waits++ == 0) {
      TCustomForm* Box = App->Forms(App->FormCount() - 1);
      Seen.push_back(std::to_string(int(Box->AccessibleRole())) + " " + Box->AccessibleName() +
                     ": " + StatesText(Box->AccessibleStates()));
      for (int I = 0; I < Box->ControlCount(); ++I) {
        const TControl* C = Box->Controls(I);
        Seen.push_back(std::to_string(int(C->AccessibleRole())) + " " + C->AccessibleName() + ": " +
                       StatesText(C->AccessibleStates()));
      }
      // The arrows move the focus among every control that can take it.
      Backend->KeyDown(VK_DOWN, 0, false, BoxWindow);
      Backend->KeyUp(VK_DOWN, 0, BoxWindow);
      return;
    }
    TCustomForm* Box = App->Forms(App->FormCount() - 1);
    Seen.push_back("focused after Down: " + Box->FocusedControl()->AccessibleName());
    Backend->KeyDown(VK_RETURN, 0, false, BoxWindow);
  };
  App->ShowException("Salt & pepper\nare gone");
  Backend->OnWait = nullptr;
  const auto Role = [](TAccessibleRole R) { return std::to_string(int(R)) + " "; };
  EXPECT_EQ(Seen, (std::vector<std::string>{
                      Role(TAccessibleRole::Alert) + App->Title() + ": " + StatesText(kWindowShown),
                      Role(TAccessibleRole::Label) + "Salt & pepper\nare gone.: " +
                          StatesText(asEnabled | asSensitive | asShowing | asVisible),
                      Role(TAccessibleRole::PushButton) +
                          "OK: " + StatesText(kButtonShown | asFocused | asDefault),
                      "focused after Down: OK",
                  }));
}

// The key binding a screen reader announces is the key that really clicks the button.
TEST_F(AccessibleForm, TheKeyBindingTypedClicksTheButton) {
  auto* Plain = new TButton(Form);
  Plain->SetParent(Form);
  Plain->SetCaption("&Apply");
  Plain->OnClick = [this](TObject*) { Clicks.push_back("Apply"); };
  B2->SetCaption("Zovo&var");
  const std::pair<TControl*, const char*> Rows[] = {{B2, "Zovo&var"}, {Plain, "Apply"}};
  for (const auto& [Button, Clicked] : Rows) {
    const std::string Binding = Button->AccessibleKeyBinding();
    SCOPED_TRACE(Binding);
    ASSERT_EQ(Binding.substr(0, 5), "<Alt>");
    Clicks.clear();
    Backend->KeyDown(VK_MENU, ssAlt);
    Backend->TypeChar(Binding.substr(5), ssAlt);
    Backend->KeyUp(VK_MENU);
    Step();
    EXPECT_EQ(Clicks, std::vector<std::string>{Clicked});
  }
}

// The action runs the click at the next loop turn, never inside the request, for both kinds
// of button.
struct ActionCase {
  const char* Name;
  // Makes the button the action is asked of (MakeTarget, below).
  std::function<TControl*(TForm* Form, std::vector<std::string>& Clicks)> Make;
  friend void PrintTo(const ActionCase& C, std::ostream* Os) { *Os << C.Name; }
};

class AccessibleAction : public AccessibleForm, public ::testing::WithParamInterface<ActionCase> {
protected:
  void SetUp() override {
    AccessibleForm::SetUp();
    Target = GetParam().Make(Form, Clicks);
  }
  int ClickCount(const std::string& Caption) const {
    return int(std::count(Clicks.begin(), Clicks.end(), Caption));
  }
  TControl* Target = nullptr;
};

TEST_P(AccessibleAction, RunsTheClickAtTheNextLoopTurn) {
  ASSERT_EQ(Target->AccessibleActionName(), "click");
  EXPECT_TRUE(Target->DoAccessibleAction());
  EXPECT_EQ(ClickCount("Target"), 0);
  EXPECT_EQ(Form->ModalResult(), mrNone);
  Turn();
  EXPECT_EQ(ClickCount("Target"), 1);
  EXPECT_EQ(Form->ModalResult(), mrRetry);
  // The click does what a click does: the focus stays where it was.
  EXPECT_EQ(Form->FocusedControl(), B1);
  Turn();
  EXPECT_EQ(ClickCount("Target"), 1);
}

// A button that takes no input refuses the action; one that stops taking it before the
// action's turn (or is freed) does not run it then.
TEST_P(AccessibleAction, OnlyAButtonThatTakesInputRunsIt) {
  struct Case {
    const char* Name;
    std::function<void()> Change;
    bool BeforeTheRequest; // else between the request and its turn
  };
  const Case Cases[] = {
      {"disabled", [this] { Target->SetEnabled(false); }, true},
      {"form disabled", [this] { Form->SetEnabled(false); }, true},
      {"hidden", [this] { Target->SetVisible(false); }, true},
      {"taken off the form", [this] { Target->SetParent(nullptr); }, true},
      {"disabled before its turn", [this] { Target->SetEnabled(false); }, false},
      {"hidden before its turn", [this] { Target->SetVisible(false); }, false},
      {"freed before its turn", [this] { delete Target; }, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Restart();
    if (C.BeforeTheRequest)
      C.Change();
    EXPECT_EQ(Target->DoAccessibleAction(), !C.BeforeTheRequest);
    if (!C.BeforeTheRequest)
      C.Change();
    Turn();
    EXPECT_EQ(ClickCount("Target"), 0);
  }
}

// While another form's modal loop runs, the main window takes no input: not from a screen
// reader either.
TEST_P(AccessibleAction, IsRefusedWhileAnotherFormIsModal) {
  TForm* Dialog = new TForm(App.get());
  bool Refused = false;
  Dialog->OnShow = [&](TObject*) {
    Refused = !Target->DoAccessibleAction();
    App->QueueCall([&] { Dialog->SetModalResult(mrOk); });
  };
  Dialog->ShowModal();
  EXPECT_TRUE(Refused);
  Turn();
  EXPECT_EQ(ClickCount("Target"), 0);
}

// A button "Target" on Form, with ModalResult mrRetry, whose clicks append "Target" to Clicks.
template <class TButtonClass> TControl* MakeTarget(TForm* Form, std::vector<std::string>& Clicks) {
  auto* B = new TButtonClass(Form);
  B->SetParent(Form);
  B->SetCaption("Target");
  B->SetModalResult(mrRetry);
  B->OnClick = [&Clicks](TObject*) { Clicks.push_back("Target"); };
  return B;
}

INSTANTIATE_TEST_SUITE_P(Buttons, AccessibleAction,
                         ::testing::Values(ActionCase{"XPButton", MakeTarget<TXPButton>},
                                           ActionCase{"Button", MakeTarget<TButton>}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
