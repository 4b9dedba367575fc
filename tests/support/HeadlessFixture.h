#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "XPButton.h"
#include "backend/HeadlessBackend.h"
#include "forms/Application.h"
#include "forms/Form.h"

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
    Form->SetBounds(483, 341, 268, 62);
    Form->SetColor(clAppWorkSpace);
    B1 = AddButton("Vo Veva", 8, 16);
    B2 = AddButton("Zovovar", 8, 40);
  }

  TCountingButton* AddButton(const std::string& Caption, int X, int Y) {
    auto* B = new TCountingButton(Form);
    B->SetParent(Form);
    B->SetBounds(X, Y, 249, 17);
    B->SetCaption(Caption);
    B->OnClick = [this, B](TObject*) { Clicks.push_back(B->Caption()); };
    return B;
  }

  // Shows the form and lets the loop settle (activation, first focus, first paint).
  void ShowForm() {
    Form->Show();
    Step();
  }

  // One loop turn without blocking: every queued event, then idle work and painting.
  void Step() {
    App->ProcessMessages();
    App->DoIdle();
  }

  // Centres of the buttons in the form's client coordinates.
  static constexpr int kX = 100;
  static constexpr int kY1 = 24;
  static constexpr int kY2 = 48;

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
};

inline bool IsPressed(const TXPButton* B) { return B->State() & TXPButtonState::Pressed; }
inline bool IsFocusedFlag(const TXPButton* B) { return B->State() & TXPButtonState::Focused; }
inline bool IsMouseInside(const TXPButton* B) { return B->State() & TXPButtonState::MouseInside; }
