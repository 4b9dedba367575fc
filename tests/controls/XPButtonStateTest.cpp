// The button's state machine driven through the real loop with injected input.
#include "support/HeadlessFixture.h"

namespace {

// Each test starts from the base set-up followed by ShowForm. ShowForm activates the form, and the
// tests below depend on that activation having focused the first tab stop, which
// FirstActivationFocusesTheFirstTabStop checks.
class XPButtonState : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
  }
};

// The button is built with a null owner and without a form, so these are the values its
// constructor alone gives. A State() of 0 means none of the flags the later tests combine, such as
// TXPButtonState::Pressed and MouseInside, is set.
TEST_F(XPButtonState, NewButtonHasTheDocumentedDefaults) {
  TXPButton B(nullptr);
  EXPECT_EQ(B.Width(), 73);
  EXPECT_EQ(B.Height(), 25);
  EXPECT_TRUE(B.TabStop());
  EXPECT_FALSE(B.Default());
  EXPECT_TRUE(B.ShowFocusRect());
  EXPECT_EQ(B.FocusRectOffset(), 3);
  EXPECT_EQ(B.MouseBorderWidth(), 2);
  EXPECT_EQ(B.OffsetOnClick(), 0);
  EXPECT_EQ(B.ModalResult(), 0);
  EXPECT_EQ(B.State(), 0);
  EXPECT_FALSE(B.PaintLocked());
  EXPECT_FALSE(B.Glyph().HasGraphic());
  // clWindow holds only on a bare button. Once the button is placed on the form, the parent-colour
  // link gives it the form's colour instead, which ParentColorLinkFollowsTheForm sees as
  // clAppWorkSpace.
  EXPECT_EQ(B.Color(), clWindow);
  EXPECT_TRUE(B.DoubleBuffered());
}

// ActiveIsXPButton reports on the form's active control, so it agrees on both buttons.
// IsHighlighted(false) follows the focus flag, so it is true only on the control the activation
// focused.
TEST_F(XPButtonState, FirstActivationFocusesTheFirstTabStop) {
  EXPECT_EQ(Form->ActiveControl(), B1);
  EXPECT_TRUE(IsFocusedFlag(B1));
  EXPECT_FALSE(IsFocusedFlag(B2));
  EXPECT_TRUE(B1->ActiveIsXPButton());
  EXPECT_TRUE(B2->ActiveIsXPButton());
  EXPECT_TRUE(B1->IsHighlighted(false));
  EXPECT_FALSE(B2->IsHighlighted(false));
}

// The enter comes from the idle pass, not from the move message. ProcessMessages alone drains the
// queue and leaves the hover flag clear; only DoIdle compares the control under the pointer with
// the one it last recorded and raises the enter.
TEST_F(XPButtonState, MouseEnterAndLeaveComeFromIdleProcessing) {
  int Enters = 0, Leaves = 0;
  B2->OnMouseEnter = [&](TObject* Sender) {
    EXPECT_EQ(Sender, B2);
    ++Enters;
  };
  B2->OnMouseLeave = [&](TObject*) { ++Leaves; };
  Backend->MouseMove(kX, kY2);
  App->ProcessMessages();
  EXPECT_FALSE(IsMouseInside(B2)) << "enter must wait for the queue to run empty";
  App->DoIdle();
  EXPECT_TRUE(IsMouseInside(B2));
  // The control under the pointer is unchanged, so the idle pass raises neither an enter nor a
  // leave.
  Backend->MouseMove(kX, kY2 + 1); // still inside: no second enter
  Step();
  Backend->MouseMove(kX, 2); // over the form itself
  Step();
  EXPECT_FALSE(IsMouseInside(B2));
  EXPECT_EQ(Enters, 1);
  EXPECT_EQ(Leaves, 1);
  Backend->MouseMove(kX, kY2);
  Step();
  // A pointer leaving the whole window counts as a leave, in the same way as moving onto the form
  // did above.
  Backend->PointerLeave();
  Step();
  EXPECT_FALSE(IsMouseInside(B2));
  EXPECT_EQ(Leaves, 2);
}

// A left press sets both the focus and the Pressed flag, and it also makes this button the form's
// active control.
TEST_F(XPButtonState, LeftPressFocusesAndPressesReleaseInsideClicks) {
  Backend->MouseMove(kX, kY2);
  Step();
  Backend->MouseDown(mbLeft, kX, kY2);
  Step();
  EXPECT_TRUE(IsPressed(B2));
  EXPECT_TRUE(IsFocusedFlag(B2));
  EXPECT_FALSE(IsFocusedFlag(B1));
  EXPECT_EQ(Form->ActiveControl(), B2);
  EXPECT_FALSE(B2->IsHighlighted(true)) << "pressed with the mouse inside shows no frame";
  // The value 7 only has to differ from the button's ModalResult of 0. The assertion after the
  // release can then see that the click wrote the button's value into the form.
  Form->SetModalResult(7);
  Backend->MouseUp(mbLeft, kX, kY2);
  Step();
  EXPECT_FALSE(IsPressed(B2));
  EXPECT_EQ(Clicks, std::vector<std::string>{"Zovovar"});
  EXPECT_EQ(Form->ModalResult(), 0) << "a click writes the button's ModalResult, also 0";
  EXPECT_TRUE(IsMouseInside(B2));
}

TEST_F(XPButtonState, PressMoveOutAndBackReleaseClicksOnlyInside) {
  Backend->MouseMove(kX, kY2);
  Step();
  Backend->MouseDown(mbLeft, kX, kY2);
  Step();
  // Because the capture stays with the pressed button, the idle pass gives no enter to the other
  // button. The pressed button loses MouseInside and shows its frame again.
  Backend->MouseMove(kX, kY1); // over the other button: the capture keeps it from entering
  Step();
  EXPECT_FALSE(IsMouseInside(B2));
  EXPECT_FALSE(IsMouseInside(B1));
  EXPECT_TRUE(IsPressed(B2));
  EXPECT_TRUE(B2->IsHighlighted(true)) << "the frame shows while the pointer is outside";
  Backend->MouseMove(kX, kY2);
  Step();
  EXPECT_TRUE(IsMouseInside(B2));
  EXPECT_FALSE(B2->IsHighlighted(true));
  Backend->MouseMove(kX, 300); // out of the window, still captured
  Step();
  Backend->MouseUp(mbLeft, kX, 300);
  Step();
  EXPECT_FALSE(IsPressed(B2));
  EXPECT_TRUE(Clicks.empty()) << "a release outside does not click";
  Backend->MouseMove(kX, kY1); // capture gone: the other button gets its enter
  Step();
  EXPECT_TRUE(IsMouseInside(B1));
}

// The idle pass tracks the control under the pointer during a capture too; only the captured
// control hears of it. So after a drag from one button onto the other, the release there
// changes nothing the idle pass sees, and the button under the pointer gets no enter.
TEST_F(XPButtonState, ADragOntoTheOtherButtonGivesItNoEnterAtTheRelease) {
  // These counters watch the button the drag ends on. Enters1 must stay 0, and Leaves1 shows what
  // the next move reports.
  int Enters1 = 0, Leaves1 = 0;
  B1->OnMouseEnter = [&](TObject*) { ++Enters1; };
  B1->OnMouseLeave = [&](TObject*) { ++Leaves1; };
  Backend->MouseMove(kX, kY2);
  Step();
  Backend->MouseDown(mbLeft, kX, kY2);
  Step();
  Backend->MouseMove(kX, kY1);
  Step();
  EXPECT_FALSE(IsMouseInside(B2)) << "the captured button hears the pointer leave";
  // The form already records the other button as the control under the pointer while the capture
  // holds. The release therefore leaves that record as it is, and no enter follows.
  EXPECT_EQ(Form->MouseControl(), B1);
  Backend->MouseUp(mbLeft, kX, kY1);
  Step();
  EXPECT_TRUE(Clicks.empty());
  EXPECT_EQ(Enters1, 0);
  EXPECT_FALSE(IsMouseInside(B1));
  EXPECT_FALSE(B1->IsHighlighted(true)) << "no hover look on the button under the pointer";
  // The next change of the control under the pointer is told as usual.
  Backend->MouseMove(kX, kY2);
  Step();
  // The other button never heard an enter, yet it is told of a leave. The leave follows the
  // recorded control under the pointer, not that control's own hover flag.
  EXPECT_EQ(Leaves1, 1);
  EXPECT_TRUE(IsMouseInside(B2));
}

// A right press never sets Pressed. A right release ends a left press that is still in progress,
// and it clicks because the pointer is inside.
TEST_F(XPButtonState, RightButtonDoesNotPressButItsReleaseEndsALeftPress) {
  Backend->MouseMove(kX, kY2);
  Step();
  Backend->MouseDown(mbRight, kX, kY2);
  Step();
  EXPECT_FALSE(IsPressed(B2));
  Backend->MouseUp(mbRight, kX, kY2);
  Backend->MouseDown(mbLeft, kX, kY2);
  Step();
  EXPECT_TRUE(IsPressed(B2));
  Backend->MouseDown(mbRight, kX, kY2);
  // ssLeft says the left button is still held. The right release ends the press and clicks all the
  // same.
  Backend->MouseUp(mbRight, kX, kY2, ssLeft);
  Step();
  EXPECT_FALSE(IsPressed(B2));
  EXPECT_EQ(Clicks, std::vector<std::string>{"Zovovar"});
  Backend->MouseUp(mbLeft, kX, kY2);
  Step();
  EXPECT_EQ(Clicks.size(), 1u) << "the left release of a press already ended clicks nothing";
}

// The three presses come 100 ms apart, and each one clicks, including the double one. Double
// clicks pair up, so the third press is single again.
TEST_F(XPButtonState, DoubleClickPressesAndClicksTwice) {
  std::vector<TShiftState> Downs;
  B2->OnMouseDown = [&](TObject*, TMouseButton, TShiftState Shift, int, int) {
    Downs.push_back(Shift);
  };
  Backend->MouseMove(kX, kY2);
  Step();
  for (int I = 0; I < 3; ++I) {
    // Only the second press is shifted by one pixel. It still arrives as a double click.
    Backend->MouseDown(mbLeft, kX + 1 * (I == 1), kY2);
    Backend->MouseUp(mbLeft, kX, kY2);
    Backend->AdvanceClock(100);
  }
  Step();
  EXPECT_EQ(Clicks.size(), 3u);
  ASSERT_EQ(Downs.size(), 3u);
  EXPECT_FALSE(Downs[0] & ssDouble);
  EXPECT_TRUE(Downs[1] & ssDouble);
  EXPECT_FALSE(Downs[2] & ssDouble) << "the press after a double click is single again";
  Backend->AdvanceClock(600);
  Backend->MouseDown(mbLeft, kX, kY2);
  Backend->MouseUp(mbLeft, kX, kY2);
  Step();
  EXPECT_FALSE(Downs.back() & ssDouble) << "too late for a double click";
}

// The press ends because the button lost the focus. The release that follows then finds no Pressed
// flag, so it gives no click.
TEST_F(XPButtonState, FocusNotificationClearsPressOnTheButtonThatLostFocus) {
  Backend->MouseMove(kX, kY1);
  Step();
  Backend->MouseDown(mbLeft, kX, kY1);
  Step();
  ASSERT_TRUE(IsPressed(B1));
  // No Step is needed here: the focus notification runs inside SetFocus, so the flags have changed
  // before it returns.
  B2->SetFocus();
  EXPECT_FALSE(IsPressed(B1));
  EXPECT_FALSE(IsFocusedFlag(B1));
  EXPECT_TRUE(IsMouseInside(B1)) << "focus does not touch the hover flag";
  EXPECT_TRUE(IsFocusedFlag(B2));
  Backend->MouseUp(mbLeft, kX, kY1);
  Step();
  EXPECT_TRUE(Clicks.empty()) << "a release after the focus moved away does not click";
}

struct SpaceCase {
  const char* Name;
  TShiftState Shift;
  bool Presses;
  friend void PrintTo(const SpaceCase& C, std::ostream* Os) { *Os << C.Name; }
};

class XPButtonSpace : public XPButtonState, public ::testing::WithParamInterface<SpaceCase> {};

// A Space press with no modifier sets both Pressed and MouseInside and raises one enter, giving
// the keyboard press the pointer's look. The key-up clears both flags and clicks only if it ended
// a press. With Shift, Ctrl or Alt nothing is set at all.
TEST_P(XPButtonSpace, SpacePressesOnlyWithoutModifiers) {
  int Enters = 0;
  B1->OnMouseEnter = [&](TObject*) { ++Enters; };
  Backend->KeyDown(VK_SPACE, GetParam().Shift);
  Step();
  EXPECT_EQ(IsPressed(B1), GetParam().Presses);
  EXPECT_EQ(IsMouseInside(B1), GetParam().Presses);
  EXPECT_EQ(Enters, GetParam().Presses ? 1 : 0);
  Backend->KeyUp(VK_SPACE, GetParam().Shift);
  Step();
  EXPECT_EQ(Clicks.size(), GetParam().Presses ? 1u : 0u);
  EXPECT_FALSE(IsPressed(B1));
  EXPECT_FALSE(IsMouseInside(B1));
}

INSTANTIATE_TEST_SUITE_P(Modifiers, XPButtonSpace,
                         ::testing::Values(SpaceCase{"Alone", 0, true},
                                           SpaceCase{"Shift", ssShift, false},
                                           SpaceCase{"Ctrl", ssCtrl, false},
                                           SpaceCase{"Alt", ssAlt, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The two later key-downs carry the repeat flag. Each key-down, repeat or not, runs the enter
// under the paint lock and gives one repaint when the lock is released. Only the key-up clicks.
TEST_F(XPButtonState, HeldSpaceRepeatsThePressLockedAndClicksOnceOnRelease) {
  int Enters = 0, Leaves = 0;
  B1->OnMouseEnter = [&](TObject*) {
    EXPECT_TRUE(B1->PaintLocked());
    ++Enters;
  };
  B1->OnMouseLeave = [&](TObject*) { ++Leaves; };
  B1->Invalidates = 0;
  Backend->KeyDown(VK_SPACE);
  Backend->KeyDown(VK_SPACE, 0, true);
  Backend->KeyDown(VK_SPACE, 0, true);
  Step();
  EXPECT_EQ(Enters, 3);
  EXPECT_EQ(B1->Invalidates, 3) << "one repaint per key-down, from UnlockPaint";
  EXPECT_FALSE(B1->PaintLocked());
  EXPECT_TRUE(Clicks.empty());
  Backend->KeyUp(VK_SPACE);
  Step();
  EXPECT_EQ(Clicks.size(), 1u);
  EXPECT_EQ(Leaves, 1);
}

// The press step comes after the enter reaction, so the exception skips it. The unlock still runs.
TEST_F(XPButtonState, UnlockPaintRunsWhenAReactionThrows) {
  B1->OnMouseEnter = [](TObject*) { throw Exception("enter failed"); };
  Backend->KeyDown(VK_SPACE);
  Step();
  EXPECT_FALSE(B1->PaintLocked());
  // The error box text is the application's title, a '|', and the message with a full stop added.
  EXPECT_EQ(ErrorBoxes, std::vector<std::string>{App->Title() + "|enter failed."});
  EXPECT_FALSE(IsPressed(B1)) << "the press after the failed reaction never ran";
  B1->Invalidates = 0;
  // A single invalidate from this setter shows that repaints go through again after the lock was
  // released on the failure path.
  B1->SetFocusRectOffset(5);
  EXPECT_EQ(B1->Invalidates, 1);
}

// With no press in progress, a key-up does not reach OnKeyUp. Once a mouse press is in progress,
// the release of any key, Shift here, ends it. That release clicks because the pointer is inside,
// and it clears MouseInside although the pointer is still over the button.
TEST_F(XPButtonState, AnyKeyUpEndsAPressClicksAndClearsHover) {
  int KeyUps = 0, Leaves = 0;
  B1->OnKeyUp = [&](TObject*, unsigned&, TShiftState) { ++KeyUps; };
  B1->OnMouseLeave = [&](TObject*) { ++Leaves; };
  PressKey('A');
  EXPECT_EQ(KeyUps, 0) << "OnKeyUp is raised only for a key released while pressed";
  Backend->MouseMove(kX, kY1);
  Step();
  Backend->MouseDown(mbLeft, kX, kY1);
  Step();
  Backend->KeyDown(VK_SHIFT, ssShift);
  Backend->KeyUp(VK_SHIFT);
  Step();
  EXPECT_FALSE(IsPressed(B1));
  EXPECT_FALSE(IsMouseInside(B1)) << "the key-up clears the hover look under the pointer";
  EXPECT_EQ(Clicks, std::vector<std::string>{"Vo Veva"});
  EXPECT_EQ(KeyUps, 1);
  EXPECT_EQ(Leaves, 1);
}

// The Space key-down starts a press and reaches OnKeyDown. Enter clicks at once and is consumed
// before KeyDown. Its key-up then ends the Space press, which gives a second click.
TEST_F(XPButtonState, EnterClicksTheFocusedButtonAndConsumesTheKeyDown) {
  int KeyDowns = 0, KeyUps = 0;
  B2->OnKeyDown = [&](TObject*, unsigned&, TShiftState) { ++KeyDowns; };
  B2->SetFocus();
  Backend->KeyDown(VK_SPACE);
  Step();
  Backend->KeyDown(VK_RETURN, ssShift); // the shift state is not consulted
  Step();
  EXPECT_EQ(Clicks, std::vector<std::string>{"Zovovar"});
  EXPECT_EQ(KeyDowns, 1) << "only the Space key-down reaches KeyDown";
  B2->OnKeyUp = [&](TObject*, unsigned&, TShiftState) { ++KeyUps; };
  Backend->KeyUp(VK_RETURN);
  Step();
  EXPECT_EQ(KeyUps, 1) << "the Enter key-up still reaches KeyUp and ends the press";
  EXPECT_EQ(Clicks.size(), 2u);
}

TEST_F(XPButtonState, EnterGoesToTheDefaultButtonOnlyWhileNoXPButtonIsActive) {
  auto* Other = new TPlainControl(Form);
  Other->SetParent(Form);
  Other->SetBounds(0, 0, 5, 5);
  B2->SetDefault(true);
  // The active control is still the first button from the set-up, so Enter goes to that button and
  // the default button's frame stays off.
  EXPECT_FALSE(B2->IsHighlighted(false)) << "an XP button is active: the default shows no frame";
  PressKey(VK_RETURN);
  EXPECT_EQ(Clicks, std::vector<std::string>{"Vo Veva"}) << "the focused button, not the default";
  // With the plain control focused, no XP button is active. The default button then shows its
  // frame and takes Enter.
  Other->SetFocus();
  Step();
  EXPECT_FALSE(B2->ActiveIsXPButton());
  EXPECT_TRUE(B2->IsHighlighted(false));
  PressKey(VK_RETURN);
  EXPECT_EQ(Clicks, (std::vector<std::string>{"Vo Veva", "Zovovar"}));
  B1->SetDefault(true); // with two defaults, the first in control order that can focus wins
  PressKey(VK_RETURN);
  EXPECT_EQ(Clicks.back(), "Vo Veva");
  B1->SetEnabled(false);
  PressKey(VK_RETURN);
  EXPECT_EQ(Clicks.back(), "Zovovar");
}

// Escape has no button to go to here, so it produces no click.
TEST_F(XPButtonState, EscapeIsNotActedOn) {
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(Clicks.empty());
}

// Without Alt, a typed character clicks only a focused button whose accelerator matches; otherwise
// it goes to the focused control as text. With Alt, every button with a matching accelerator
// clicks, whatever its case, and the character is not delivered as text.
TEST_F(XPButtonState, AcceleratorsClickWithAltOrWhenFocusedAndTheOfferContinues) {
  B1->SetCaption("&Vo Veva");
  B2->SetCaption("Zo&vovar");
  auto* Other = new TPlainControl(Form);
  Other->SetParent(Form);
  Other->SetBounds(0, 0, 5, 5);
  Other->SetFocus();
  Backend->TypeChar("v");
  Step();
  EXPECT_TRUE(Clicks.empty()) << "without Alt only the focused button takes its accelerator";
  EXPECT_EQ(Other->Typed, U"v") << "an unmatched character goes on to the focused control";
  Backend->KeyDown(VK_MENU, ssAlt);
  Backend->TypeChar("V", ssAlt);
  Backend->KeyUp(VK_MENU);
  Step();
  EXPECT_EQ(Clicks, (std::vector<std::string>{"&Vo Veva", "Zo&vovar"}))
      << "both buttons with the accelerator are clicked, in control order";
  EXPECT_EQ(Other->Typed, U"v") << "an Alt character never reaches the control as text";
  Clicks.clear();
  B2->SetFocus();
  Backend->TypeChar("v");
  Step();
  EXPECT_EQ(Clicks, std::vector<std::string>{"Zo&vovar"});
}

// "&&" is a literal ampersand and never marks an accelerator. Only the last single '&' counts, so
// "&A &B" answers to b but not to a. A trailing '&' marks nothing. The last two rows show that
// UTF-8 captions are matched on the code point, without regard to case, beyond ASCII.
TEST(IsAccel, TheCharacterAfterTheLastSingleAmpersand) {
  struct Case {
    const char* Caption;
    char32_t Key;
    bool Expected;
  };
  const Case Cases[] = {
      {"&Vo Veva", U'v', true},
      {"&Vo Veva", U'V', true},
      {"Vo Veva", U'v', false},
      {"&&Vo", U'v', false},
      {"A&&&B", U'b', true},
      {"&A &B", U'a', false},
      {"&A &B", U'b', true},
      {"Trailing&", U'g', false},
      {"&\xC3\x84pfel", U'\xE4', true},
      {"&\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB", U'\x444', true}, // "&Файл" and "ф": any script
  };
  for (const Case& C : Cases)
    EXPECT_EQ(IsAccel(C.Key, C.Caption), C.Expected) << C.Caption;
}

// The steps run in order on one button, and each step resets Invalidates first. A "same" entry is
// compared with the default from NewButtonHasTheDocumentedDefaults or with the value the step
// before it left. SetGlyph repaints on every call, while a change made through Glyph() does not
// repaint.
TEST_F(XPButtonState, SettersRepaintOnlyOnChange) {
  struct Step {
    const char* Name;
    std::function<void()> Set;
    int Repaints;
  };
  // The picture has no graphic, and assigning it still repaints.
  TPicture Picture;
  const Step Steps[] = {
      {"same FocusRectOffset", [&] { B2->SetFocusRectOffset(3); }, 0},
      {"new FocusRectOffset", [&] { B2->SetFocusRectOffset(4); }, 1},
      {"same MouseBorderWidth", [&] { B2->SetMouseBorderWidth(2); }, 0},
      {"new MouseBorderWidth", [&] { B2->SetMouseBorderWidth(1); }, 1},
      {"same OffsetOnClick", [&] { B2->SetOffsetOnClick(0); }, 0},
      {"new OffsetOnClick", [&] { B2->SetOffsetOnClick(1); }, 1},
      {"same ShowFocusRect", [&] { B2->SetShowFocusRect(true); }, 0},
      {"new ShowFocusRect", [&] { B2->SetShowFocusRect(false); }, 1},
      {"Glyph assigned", [&] { B2->SetGlyph(Picture); }, 1},
      {"Glyph assigned again", [&] { B2->SetGlyph(Picture); }, 1},
      {"Glyph changed in place",
       [&] {
         TBitmap Bmp(4, 4);
         B2->Glyph().SetGraphic(&Bmp);
       },
       0},
      {"Default changed: the focus broadcast repaints", [&] { B2->SetDefault(true); }, 1},
      {"same Default", [&] { B2->SetDefault(true); }, 0},
      {"same Caption", [&] { B2->SetCaption("Zovovar"); }, 0},
      {"new Caption", [&] { B2->SetCaption("Other"); }, 1},
      {"Enabled", [&] { B2->SetEnabled(false); }, 1},
  };
  // Reordering these steps would change which setters find a new value. For example, "same
  // Default" passes only because the step before it already set Default to true.
  for (const Step& S : Steps) {
    B2->Invalidates = 0;
    S.Set();
    EXPECT_EQ(B2->Invalidates, S.Repaints) << S.Name;
  }
}

// Changing Default runs the focus reaction on every button, not only on the one that changed. That
// is why the other button also repaints once here.
TEST_F(XPButtonState, DefaultChangeMakesEveryButtonReevaluate) {
  auto* Other = new TPlainControl(Form);
  Other->SetParent(Form);
  Other->SetFocus();
  Step();
  B1->Invalidates = 0;
  B2->SetDefault(true);
  EXPECT_EQ(B1->Invalidates, 1) << "the other button runs its focus reaction too";
  EXPECT_TRUE(B2->IsHighlighted(false));
}

// The first button follows the form's colour. An explicit SetColor on the second breaks its link,
// so the later form colour does not reach it. The font name is inherited from the form in the same
// way.
TEST_F(XPButtonState, ParentColorLinkFollowsTheForm) {
  EXPECT_EQ(B1->Color(), clAppWorkSpace);
  B1->Invalidates = 0;
  Form->SetColor(clRed);
  EXPECT_EQ(B1->Color(), clRed);
  EXPECT_GE(B1->Invalidates, 1);
  B2->SetColor(clLime);
  Form->SetColor(clBlue);
  EXPECT_EQ(B2->Color(), clLime) << "an own colour breaks the link";
  EXPECT_EQ(B1->Font().Name(), Form->Font().Name());
}

// B3 is created after the form's ShowHint is set, so it takes that value through ParentShowHint.
// Setting its own ShowHint clears that link.
TEST_F(XPButtonState, ShowHintFollowsTheParentUntilSetItself) {
  Form->SetShowHint(true);
  auto* B3 = AddButton("Third", 8, 0);
  EXPECT_TRUE(B3->ShowHint());
  EXPECT_TRUE(B3->ParentShowHint());
  B3->SetShowHint(false);
  EXPECT_FALSE(B3->ParentShowHint());
}

// Disabling the focused button moves the focus on to the next tab stop. A click on the disabled
// button sets no hover flag and gives no click.
TEST_F(XPButtonState, DisabledButtonIgnoresTheMouseAndLosesTheFocus) {
  B1->SetEnabled(false);
  Step();
  EXPECT_EQ(Form->ActiveControl(), B2);
  EXPECT_TRUE(IsFocusedFlag(B2));
  Click(kX, kY1);
  EXPECT_TRUE(Clicks.empty());
  EXPECT_FALSE(IsMouseInside(B1));
}

// The handler deletes the button in the middle of its click. The form must drop the button from
// its control list and its pointer record, and the fixture pointer is cleared so the lines after
// it can test it.
TEST_F(XPButtonState, HandlerMayFreeTheButtonItClicked) {
  B2->OnClick = [&](TObject*) {
    delete B2;
    B2 = nullptr;
  };
  Click(kX, kY2);
  EXPECT_EQ(B2, nullptr);
  EXPECT_EQ(Form->ControlCount(), 1);
  EXPECT_EQ(Form->MouseControl(), nullptr);
  Step();
  // The active control was the deleted button, so the remaining button is told the focus went, and
  // no XP button is active any more.
  EXPECT_FALSE(B1->ActiveIsXPButton()) << "the remaining button is told the focus went";
  PressKey(VK_TAB);
  EXPECT_TRUE(IsFocusedFlag(B1));
  Click(kX, kY1);
  EXPECT_EQ(Clicks, std::vector<std::string>{"Vo Veva"});
}

// The leave that ends a Space press on deactivation may free the button; the deactivation
// then goes on without it.
TEST_F(XPButtonState, LeaveHandlerMayFreeTheButtonADeactivationReleased) {
  // FocusOut ends the Space press, and for a Space press that means a leave. The handler frees the
  // button during that leave, and the deactivation must still finish without it.
  B1->OnMouseLeave = [&](TObject*) {
    delete B1;
    B1 = nullptr;
  };
  Backend->KeyDown(VK_SPACE);
  Step();
  Backend->FocusOut();
  Step();
  EXPECT_EQ(B1, nullptr);
  EXPECT_EQ(Form->ControlCount(), 1);
  EXPECT_FALSE(Form->Active());
  Backend->KeyUp(VK_SPACE);
  Backend->FocusIn();
  Step();
  // The press ended at the deactivation, so the later key-up finds nothing to click.
  EXPECT_TRUE(Clicks.empty());
  Click(kX, kY2);
  EXPECT_EQ(Clicks, std::vector<std::string>{"Zovovar"});
}

// Deactivation sends no focus notification: the focused button keeps its flags and its look,
// and nothing is repainted; reactivation with the same focused control changes nothing either.
TEST_F(XPButtonState, DeactivationAndReactivationLeaveTheFocusedLookAlone) {
  // The frame and the present count are taken before the switch. Unchanged values after it show
  // that nothing was drawn.
  const TBitmap Before = Backend->Window(Form->Window())->Frame;
  const int Presents = Backend->Window(Form->Window())->Presents;
  B1->FocusChanges = B2->FocusChanges = B1->Invalidates = B2->Invalidates = 0;
  Backend->FocusOut();
  Step();
  EXPECT_FALSE(Form->Active());
  EXPECT_TRUE(IsFocusedFlag(B1));
  EXPECT_TRUE(B1->ActiveIsXPButton());
  EXPECT_TRUE(B1->IsHighlighted(false)) << "the blue frame stays";
  Backend->FocusIn();
  Step();
  EXPECT_TRUE(Form->Active());
  EXPECT_EQ(B1->FocusChanges + B2->FocusChanges, 0) << "no focus notification either way";
  EXPECT_EQ(B1->Invalidates + B2->Invalidates, 0);
  EXPECT_EQ(Backend->Window(Form->Window())->Presents, Presents) << "nothing to paint";
  EXPECT_TRUE(IsFocusedFlag(B1));
  const TBitmap& After = Backend->Window(Form->Window())->Frame;
  ASSERT_EQ(After.Width(), Before.Width());
  for (int Y = 0; Y < After.Height(); ++Y)
    for (int X = 0; X < After.Width(); ++X)
      ASSERT_EQ(After.PixelAt(X, Y), Before.PixelAt(X, Y)) << X << "," << Y;
}

// A press in progress when the window is deactivated, and what arrives after the switch.
struct DeactivationCase {
  const char* Name;
  void (*Press)(THeadlessBackend&);
  void (*Release)(THeadlessBackend&);
  // A key's press ends as its key-up would, without the click: Space said the pointer was in,
  // so the button hears it leave. A mouse press leaves the hover to the pointer.
  std::uint16_t Cleared;
  int Leaves;
  int Invalidates;
  // The pressed button's frame afterwards.
  TColor FrameTop;
  friend void PrintTo(const DeactivationCase& C, std::ostream* Os) { *Os << C.Name; }
};

class XPButtonDeactivation : public XPButtonState,
                             public ::testing::WithParamInterface<DeactivationCase> {};

// X sends no key release to a window that lost the keyboard: a press in progress ends on
// deactivation, without a click, and with no event but a Space press's leave.
TEST_P(XPButtonDeactivation, EndsAPressWithoutAClick) {
  const DeactivationCase& C = GetParam();
  int Events = 0, Leaves = 0;
  std::uint16_t FlagsAtLeave = 0;
  // The handlers go on both buttons so that any enter, leave or key-up from either one is counted
  // in Events.
  for (TXPButton* B : {static_cast<TXPButton*>(B1), static_cast<TXPButton*>(B2)}) {
    B->OnMouseEnter = [&](TObject*) { ++Events; };
    // B is captured by value because the handler outlives the loop iteration that set it.
    // FlagsAtLeave records the pressed button's state from inside the leave.
    B->OnMouseLeave = [&, B](TObject*) {
      ++Events;
      ++Leaves;
      FlagsAtLeave = B->State();
    };
    B->OnKeyUp = [&](TObject*, unsigned&, TShiftState) { ++Events; };
  }
  // The pointer rests on the lower button; Space presses the focused upper one.
  Backend->MouseMove(kX, kY2);
  Step();
  C.Press(*Backend);
  Step();
  // The pressed button is read from the flags rather than fixed, so the same test body works for
  // both cases.
  TCountingButton* Pressed = IsPressed(B1) ? B1 : B2;
  ASSERT_TRUE(IsPressed(Pressed));
  const std::uint16_t Flags = Pressed->State();
  Events = Leaves = 0;
  Pressed->Invalidates = 0;
  B1->FocusChanges = B2->FocusChanges = 0;
  Backend->FocusOut();
  Step();
  // Only the Cleared flags go. The focus flag stays, because the deactivation sends no focus
  // notification.
  EXPECT_EQ(Pressed->State(), Flags & ~C.Cleared);
  EXPECT_EQ(Leaves, C.Leaves);
  if (Leaves != 0) {
    EXPECT_EQ(FlagsAtLeave & TXPButtonState::Pressed, 0) << "the press ends before the leave";
  }
  EXPECT_EQ(Events, Leaves) << "no enter or key-up event";
  EXPECT_EQ(Form->CaptureControl(), nullptr);
  EXPECT_EQ(Pressed->Invalidates, C.Invalidates) << "the end of the press is painted";
  EXPECT_EQ(B1->FocusChanges + B2->FocusChanges, 0);
  EXPECT_EQ(PixelToColor(Pressed->Buffer().PixelAt(1, 1)), C.FrameTop);
  C.Release(*Backend);
  Backend->FocusIn();
  Step();
  EXPECT_TRUE(Clicks.empty());
  EXPECT_EQ(Events, Leaves) << "nothing more after the switch";
  EXPECT_TRUE(IsFocusedFlag(Pressed));
  EXPECT_FALSE(IsPressed(Pressed));
  EXPECT_EQ(PixelToColor(Pressed->Buffer().PixelAt(1, 1)), C.FrameTop);
}

// Space cleared MouseInside, so its button ends up showing the focus frame after one leave and two
// repaints. The mouse press keeps MouseInside, so its button shows the hot frame after no leave
// and one repaint.
INSTANTIATE_TEST_SUITE_P(
    Presses, XPButtonDeactivation,
    ::testing::Values(DeactivationCase{"HeldSpace",
                                       [](THeadlessBackend& B) { B.KeyDown(VK_SPACE); },
                                       [](THeadlessBackend& B) { B.KeyUp(VK_SPACE); },
                                       TXPButtonState::Pressed | TXPButtonState::MouseInside, 1, 2,
                                       XPButtonStyle.FocusFrame.Top},
                      DeactivationCase{"HeldLeftButton",
                                       [](THeadlessBackend& B) { B.MouseDown(mbLeft, 100, 48); },
                                       [](THeadlessBackend& B) { B.MouseUp(mbLeft, 100, 48); },
                                       TXPButtonState::Pressed, 0, 1, XPButtonStyle.HotFrame.Top}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A notification while the window is inactive (a Default change) finds no control holding the
// focus; the reactivation that follows tells the controls again, so the focused button gets its
// flag back although the focus did not move.
TEST_F(XPButtonState, ReactivationRestoresTheFlagsANotificationWhileInactiveCleared) {
  // SetDefault while the window is inactive runs the focus reaction when no control holds the
  // focus, which clears the flag on the focused button. FocusIn then notifies again and restores
  // it.
  Backend->FocusOut();
  Step();
  B2->SetDefault(true);
  EXPECT_FALSE(IsFocusedFlag(B1)) << "while inactive nothing holds the focus";
  Backend->FocusIn();
  Step();
  EXPECT_TRUE(IsFocusedFlag(B1));
  EXPECT_TRUE(B1->IsHighlighted(false));
  EXPECT_FALSE(B2->IsHighlighted(false)) << "an XP button is active: the default has no frame";
}

// The focus notification goes out when the focused control changes, and only then.
TEST_F(XPButtonState, FocusNotificationOnlyWhenTheFocusedControlChanges) {
  struct Case {
    const char* Name;
    std::function<void()> Act;
    int Notifications; // each button's
  };
  // Each case starts with the first button focused and the counters at zero. Both buttons hear
  // every notification, so one count serves for each. Reactivation alone gives none, but it does
  // give one when the focus moved while the window was inactive.
  const Case Cases[] = {
      {"click on the focused button", [this] { Click(kX, kY1); }, 0},
      {"SetFocus on the focused button", [this] { B1->SetFocus(); }, 0},
      {"Space on the focused button", [this] { PressKey(VK_SPACE); }, 0},
      {"click on the other button", [this] { Click(kX, kY2); }, 1},
      {"Tab", [this] { PressKey(VK_TAB); }, 1},
      {"focus moved while inactive, then reactivation",
       [this] {
         Backend->FocusOut();
         Step();
         B2->SetFocus();
         Backend->FocusIn();
       },
       1},
  };
  for (const Case& C : Cases) {
    B1->SetFocus();
    Step();
    B1->FocusChanges = B2->FocusChanges = 0;
    C.Act();
    Step();
    EXPECT_EQ(B1->FocusChanges, C.Notifications) << C.Name;
    EXPECT_EQ(B2->FocusChanges, C.Notifications) << C.Name;
  }
}

} // namespace
