#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backend/headless/HeadlessBackend.h"
#include "support/ProgramLayout.h"
#include "ui/Application.h"
#include "ui/Form.h"
#include "xpbutton/XPButton.h"

// An XP button that counts its repaint requests and the focus notifications it reacts to.
class TCountingButton : public TXPButton {
public:
  using TXPButton::TXPButton;
  void Invalidate() override {
    ++Invalidates;
    TXPButton::Invalidate();
  }
  int Invalidates = 0;
  int FocusChanges = 0;

protected:
  void DoFocusChanged() override {
    ++FocusChanges;
    TXPButton::DoFocusChanged();
  }
};

// A focusable control that is not an XP button.
class TPlainControl : public TCustomControl {
public:
  explicit TPlainControl(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  std::u32string Typed;

protected:
  void KeyPress(char32_t& Key) override {
    Typed += Key;
    TCustomControl::KeyPress(Key);
  }
};

// A shown form with two XP buttons laid out like the program's window, on the headless backend,
// with the error box recorded instead of shown.
class HeadlessForm : public ::testing::Test {
protected:
  void SetUp() override {
    auto Owned = std::make_unique<THeadlessBackend>();
    Backend = Owned.get();
    App = std::make_unique<TApplication>(std::move(Owned));
    App->OnShowErrorBox = [this](const std::string& Caption, const std::string& Text) {
      ErrorBoxes.push_back(Caption + "|" + Text);
    };
    App->CreateForm(Form);
    Form->SetBorderStyle(bsDialog);
    Form->SetCaption("Pelkarosh");
    Form->SetBounds(ProgramLayout::Left, ProgramLayout::Top, ProgramLayout::ClientWidth,
                    ProgramLayout::ClientHeight);
    Form->SetColor(clAppWorkSpace);
    B1 = AddButton("Vo Veva", ProgramLayout::ButtonLeft, ProgramLayout::Button1Top);
    B2 = AddButton("Zovovar", ProgramLayout::ButtonLeft, ProgramLayout::Button2Top);
  }

  // A button of the program's buttons' size at X, Y.
  TCountingButton* AddButton(const std::string& Caption, int X, int Y) {
    auto* B = new TCountingButton(Form);
    B->SetParent(Form);
    B->SetBounds(X, Y, ProgramLayout::ButtonWidth, ProgramLayout::ButtonHeight);
    B->SetCaption(Caption);
    B->OnClick = [this, B](TObject*) { Clicks.push_back(B->Caption()); };
    return B;
  }

  // A container on the form, captioned "Box", covering it and holding B2.
  TPlainControl* BoxAroundB2() {
    auto* Box = new TPlainControl(Form);
    Box->SetParent(Form);
    Box->SetCaption("Box");
    Box->SetBounds(0, 0, ProgramLayout::ClientWidth, ProgramLayout::ClientHeight);
    B2->SetParent(Box);
    return Box;
  }

  // Shows the form and lets the loop settle (activation, first focus, first paint).
  void ShowForm() {
    Form->Show();
    Step();
  }

  // One loop turn without blocking: the queued calls, every queued event, then idle work and
  // painting.
  void Step() {
    App->RunQueuedCalls();
    App->ProcessMessages();
    App->DoIdle();
  }

  // A loop turn that may block, as the program's own loop does: a wait with nothing queued is
  // counted and given a harmless event, so the headless backend does not stop the process.
  void Turn() {
    Backend->OnWait = [this] {
      ++TurnWaits;
      Backend->PointerLeave();
    };
    App->HandleMessage();
  }

  // Points over the buttons in the form's client coordinates.
  static constexpr int kX = ProgramLayout::PointerX;
  static constexpr int kY1 = ProgramLayout::Button1Y;
  static constexpr int kY2 = ProgramLayout::Button2Y;

  void Click(int X, int Y) {
    Backend->MouseMove(X, Y);
    Step();
    Backend->MouseDown(mbLeft, X, Y);
    Backend->MouseUp(mbLeft, X, Y);
    Step();
  }

  void PressKey(unsigned Key, TShiftState Shift = 0) {
    Backend->KeyDown(Key, Shift);
    Backend->KeyUp(Key, Shift);
    Step();
  }

  THeadlessBackend* Backend = nullptr;
  std::unique_ptr<TApplication> App;
  TForm* Form = nullptr;
  TCountingButton* B1 = nullptr;
  TCountingButton* B2 = nullptr;
  std::vector<std::string> Clicks;
  std::vector<std::string> ErrorBoxes;
  int TurnWaits = 0; // how often Turn's loop waited
};

inline bool IsPressed(const TXPButton* B) {
  return B->State() & TXPButtonState::Pressed;
}
inline bool IsFocusedFlag(const TXPButton* B) {
  return B->State() & TXPButtonState::Focused;
}
inline bool IsMouseInside(const TXPButton* B) {
  return B->State() & TXPButtonState::MouseInside;
}
