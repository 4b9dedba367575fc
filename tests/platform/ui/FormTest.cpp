// Forms and the application object on the headless backend: focus, navigation, errors, the
// loop's ends, and the ownership tree.
#include "support/HeadlessFixture.h"
#include "support/SamePixels.h"
#include "ui/Button.h"
#include "ui/FormReader.h"

namespace {

class FormBehaviour : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
  }
};

struct NavCase {
  const char* Name;
  unsigned Key;
  TShiftState Shift;
  bool FromSecond; // start on the second button
  int Expected;    // 1 or 2: the button focused afterwards
  friend void PrintTo(const NavCase& C, std::ostream* Os) { *Os << C.Name; }
};

class FormNavigation : public FormBehaviour, public ::testing::WithParamInterface<NavCase> {};

TEST_P(FormNavigation, KeysMoveTheFocusWithWrapAround) {
  const NavCase& C = GetParam();
  if (C.FromSecond) {
    B2->SetFocus();
    Step();
  }
  PressKey(C.Key, C.Shift);
  TXPButton* Expected = C.Expected == 1 ? B1 : B2;
  EXPECT_EQ(Form->ActiveControl(), Expected);
  EXPECT_TRUE(IsFocusedFlag(Expected));
  EXPECT_TRUE(Clicks.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, FormNavigation,
                         ::testing::Values(NavCase{"Tab", VK_TAB, 0, false, 2},
                                           NavCase{"TabWraps", VK_TAB, 0, true, 1},
                                           NavCase{"ShiftTab", VK_TAB, ssShift, false, 2},
                                           NavCase{"ShiftTabBack", VK_TAB, ssShift, true, 1},
                                           NavCase{"CtrlTab", VK_TAB, ssCtrl, false, 1},
                                           NavCase{"AltTab", VK_TAB, ssAlt, false, 1},
                                           NavCase{"Down", VK_DOWN, 0, false, 2},
                                           NavCase{"DownWraps", VK_DOWN, 0, true, 1},
                                           NavCase{"Right", VK_RIGHT, 0, false, 2},
                                           NavCase{"Up", VK_UP, 0, false, 2},
                                           NavCase{"Left", VK_LEFT, 0, true, 1},
                                           NavCase{"AltDown", VK_DOWN, ssAlt, false, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FormBehaviour, TabSkipsControlsThatCannotTakeTheFocus) {
  auto* B3 = AddButton("Third", 8, 0);
  B2->SetVisible(false);
  PressKey(VK_TAB);
  EXPECT_EQ(Form->ActiveControl(), B3);
  B3->SetTabStop(false);
  PressKey(VK_TAB);
  EXPECT_EQ(Form->ActiveControl(), B1);
}

TEST_F(FormBehaviour, TabOrderDecidesTheSequence) {
  B2->SetTabOrder(0);
  EXPECT_EQ(B1->TabOrder(), 1);
  B2->SetFocus();
  PressKey(VK_TAB);
  EXPECT_EQ(Form->ActiveControl(), B1);
}

TEST_F(FormBehaviour, SetFocusOnADisabledControlRaises) {
  B2->SetEnabled(false);
  EXPECT_THROW(B2->SetFocus(), EInvalidOperation);
  TXPButton Orphan(nullptr);
  EXPECT_FALSE(Orphan.CanFocus());
  EXPECT_THROW(Orphan.SetFocus(), EInvalidOperation);
}

TEST_F(FormBehaviour, ErrorsInHandlersShowTheBoxAndTheLoopGoesOn) {
  B1->OnClick = [](TObject*) { throw Exception("Something broke"); };
  Click(kX, kY1);
  ASSERT_EQ(ErrorBoxes.size(), 1u);
  EXPECT_EQ(ErrorBoxes[0], App->Title() + "|Something broke.");
  B1->OnClick = [](TObject*) { Abort(); };
  Click(kX, kY1);
  EXPECT_EQ(ErrorBoxes.size(), 1u) << "a silent abort shows nothing";
  B1->OnClick = [this](TObject*) { Clicks.push_back("ok"); };
  Click(kX, kY1);
  EXPECT_EQ(Clicks, std::vector<std::string>{"ok"});
}

// A button whose paint or size reaction fails on request.
class TFaultyButton : public TXPButton {
public:
  using TXPButton::TXPButton;
  bool FailPaint = false;
  bool FailSize = false;
  int Paints = 0;

protected:
  void Paint() override {
    ++Paints;
    if (FailPaint) {
      FailPaint = false;
      throw Exception("paint failed");
    }
    TXPButton::Paint();
  }
  void DoSize() override {
    if (FailSize)
      throw Exception("size failed");
    TXPButton::DoSize();
  }
};

TEST_F(FormBehaviour, ExceptionsFromPaintAndSizeShowTheBoxAndTheWindowKeepsRepainting) {
  auto* Faulty = new TFaultyButton(Form);
  Faulty->SetParent(Form);
  Faulty->SetBounds(8, 0, 100, 14);
  Step();
  const int Presents = Backend->Window(Form->Window())->Presents;
  const int Paints = Faulty->Paints;
  Faulty->FailPaint = true;
  Faulty->Invalidate();
  Step();
  EXPECT_EQ(ErrorBoxes, std::vector<std::string>{App->Title() + "|paint failed."});
  EXPECT_EQ(Backend->Window(Form->Window())->Presents, Presents + 1) << "the frame still goes out";
  Faulty->Invalidate();
  Step();
  EXPECT_EQ(Faulty->Paints, Paints + 2);
  EXPECT_EQ(ErrorBoxes.size(), 1u) << "the next paint works";
  // A size change made by a handler: the failure surfaces from the handler, like any error.
  Faulty->FailSize = true;
  B1->OnClick = [&](TObject*) { Faulty->SetBounds(8, 0, 120, 14); };
  Click(kX, kY1);
  EXPECT_EQ(ErrorBoxes.back(), App->Title() + "|size failed.");
  Faulty->FailSize = false;
  const int Before = Backend->Window(Form->Window())->Presents;
  B2->SetCaption("Still painting");
  Step();
  EXPECT_EQ(Backend->Window(Form->Window())->Presents, Before + 1);
}

// A form reaches the window system through the application that owns it, directly or through
// another form; shown without one, it says so and no window is made.
TEST(FormOwnership, ShowFindsTheApplicationAlongTheOwnersOrRefuses) {
  auto Owned = std::make_unique<THeadlessBackend>();
  THeadlessBackend& Backend = *Owned;
  TApplication App(std::move(Owned));
  auto* Main = new TForm(&App);
  auto* Child = new TForm(Main);
  Child->Show();
  EXPECT_NE(Child->Window(), 0u);
  EXPECT_EQ(Backend.CreatedWindows().size(), 1u);

  TForm Orphan(nullptr);
  Orphan.SetName("Orphan");
  try {
    Orphan.Show();
    ADD_FAILURE() << "shown without an application";
  } catch (const EInvalidOperation& E) {
    EXPECT_NE(std::string(E.what()).find("\"Orphan\": no application owns it"), std::string::npos)
        << E.what();
  }
  EXPECT_EQ(Orphan.Window(), 0u);
  EXPECT_FALSE(Orphan.Visible());
  EXPECT_EQ(Backend.CreatedWindows().size(), 1u);
}

TEST(ErrorBoxText, APeriodIsAddedWhenTheLastCharacterSortsAfterIt) {
  struct Case {
    const char* Message;
    const char* Shown;
  };
  const Case Cases[] = {
      {"Disk full", "Disk full."}, {"Done.", "Done."},   {"Why?", "Why?."},
      {"Stop!", "Stop!"},          {"(a, b)", "(a, b)"}, {"", ""},
      {"path/", "path/."},         {"-", "-"},           {"\xC3\xA9", "\xC3\xA9."},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(TApplication::ErrorBoxText(C.Message), C.Shown) << C.Message;
}

TEST(ApplicationTitle, ComesFromTheExecutableName) {
  struct Case {
    const char* Path;
    const char* Title;
  };
  const Case Cases[] = {
      {"MYPROG.EXE", "Myprog"},
      {"/usr/bin/pelkarosh", "pelkarosh"},
      {"C:/Tools/Pelkarosh.exe", "Pelkarosh"},
      {"/opt/x/My.Prog.v2", "My"},
      {"/opt/x/.hidden", ""},
      {"ABC", "Abc"},
      // Every character after the first by its simple lower-case mapping, not only ASCII.
      {"/usr/bin/PELK\xC3\x84ROSH", "Pelk\xC3\xA4rosh"},
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",  // ПРИВЕТ
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}, // Привет
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", // ΣΟΦΟΣ: simple mapping, no final sigma
       "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83"},
      {"A\xC4\xB0\xC7\x85\xE1\xBA\x9E", "Ai\xC7\x86\xC3\x9F"}, // Aİǅẞ: one character each
      {"X\xEF\xBC\xA1\xF0\x90\x90\x80",
       "X\xEF\xBD\x81\xF0\x90\x90\xA8"},          // full-width Ａ, Deseret 𐐀
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\xA9"}, // ÉTÉ: the first stays
  };
  for (const Case& C : Cases)
    EXPECT_EQ(TApplication::TitleFromExecutable(C.Path), C.Title) << C.Path;
}

TEST(StartupOptions, IconicAndMaximizedAreTheLaunchersWords) {
  EXPECT_EQ(TApplication::ParseStartupOptions({}), TShowState::Normal);
  EXPECT_EQ(TApplication::ParseStartupOptions({"-iconic"}), TShowState::Minimized);
  EXPECT_EQ(TApplication::ParseStartupOptions({"-maximized"}), TShowState::Maximized);
  EXPECT_THROW(TApplication::ParseStartupOptions({"--frobnicate"}), EInvalidOperation);
}

TEST_F(FormBehaviour, CloseRequestAndTerminateEndTheLoopWithoutHidingTheWindow) {
  EXPECT_EQ(App->MainForm(), Form);
  Backend->RequestClose();
  Step();
  EXPECT_TRUE(App->Terminated());
  EXPECT_TRUE(Backend->Window(Form->Window())->Shown);
}

TEST_F(FormBehaviour, TerminateClosesTheMainFormLikeItsCloseBox) {
  bool Asked = false;
  Form->OnCloseQuery = [&](TObject*, bool& CanClose) {
    Asked = true;
    CanClose = true;
  };
  Backend->Terminate();
  Step();
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(App->Terminated());
}

TEST_F(FormBehaviour, AltF4ClosesTheWindowWhenNothingElseDid) {
  Backend->KeyDown(VK_MENU, ssAlt);
  Backend->KeyDown(VK_F4, ssAlt);
  Step();
  EXPECT_TRUE(App->Terminated());
}

// A second form's window goes when it closes and when its modal loop ends, however that ends;
// afterwards the main window takes input again.
TEST_F(FormBehaviour, ASecondFormsWindowGoesWhenItClosesOrItsModalLoopEnds) {
  enum TEnd { Close, CloseModal, ResultModal, RaiseModal };
  const struct {
    const char* Name;
    TEnd End;
    TModalResult Result;
  } Cases[] = {{"Close", Close, mrNone},
               {"CloseWhileModal", CloseModal, mrCancel},
               {"ModalResult", ResultModal, mrOk},
               {"ExceptionWhileModal", RaiseModal, mrNone}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm* Second = new TForm(App.get());
    TWindowId Window = 0;
    Second->OnShow = [&](TObject*) {
      Window = Second->Window();
      EXPECT_TRUE(Backend->Window(Window)->Shown);
      if (C.End == CloseModal)
        Second->Close();
      else if (C.End == ResultModal)
        Second->SetModalResult(mrOk);
      else if (C.End == RaiseModal)
        throw EInvalidOperation("refused");
    };
    if (C.End == Close) {
      Second->Show();
      Step();
      Second->Close();
    } else if (C.End == RaiseModal) {
      EXPECT_THROW(Second->ShowModal(), EInvalidOperation);
    } else {
      EXPECT_EQ(Second->ShowModal(), C.Result);
    }
    EXPECT_EQ(App->ModalForm(), nullptr);
    EXPECT_FALSE(App->Terminated());
    if (C.End != RaiseModal) {
      EXPECT_EQ(Backend->Window(Window), nullptr) << "the window is still there";
      EXPECT_FALSE(Second->Visible());
      EXPECT_FALSE(Second->Active());
    }
    Clicks.clear();
    Form->SetFocus();
    Click(kX, kY1);
    EXPECT_EQ(Clicks, std::vector<std::string>{"Vo Veva"});
    delete Second;
  }
}

TEST_F(FormBehaviour, RepaintsWaitForTheQueuedInput) {
  const int Before = Backend->Window(Form->Window())->Presents;
  B1->SetCaption("Changed");
  B2->SetCaption("Changed too");
  EXPECT_EQ(Backend->Window(Form->Window())->Presents, Before) << "no paint at once";
  Step();
  EXPECT_EQ(Backend->Window(Form->Window())->Presents, Before + 1) << "one frame for both";
  Step();
  EXPECT_EQ(Backend->Window(Form->Window())->Presents, Before + 1) << "nothing to paint";
}

// A control that moves or changes size: the screen shows the frame as composed, in the part
// the control left as well as where it is now; nothing of its old pixels stays behind.
struct BoundsCase {
  const char* Name;
  TRect To;          // B1's new bounds
  bool AlsoRepaints; // B1 is invalidated in the same turn (a look that changes as it moves)
  TPoint Uncovered;  // a pixel of B1's old place that its new one leaves to the form
  friend void PrintTo(const BoundsCase& C, std::ostream* Os) { *Os << C.Name; }
};

class ControlBounds : public FormBehaviour, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(ControlBounds, TheOldPlaceIsPresentedAgain) {
  const BoundsCase& C = GetParam();
  const TRect Old = ProgramLayout::Button1;
  const auto* W = Backend->Window(Form->Window());
  ASSERT_TRUE(Old.Contains(C.Uncovered) && !C.To.Contains(C.Uncovered));
  const TPixel Before = W->Screen.PixelAt(C.Uncovered.X, C.Uncovered.Y);
  ASSERT_NE(Before, ColorToPixel(Form->Color())) << "the button is drawn there at first";
  B1->SetBounds(C.To.Left, C.To.Top, C.To.Width(), C.To.Height());
  if (C.AlsoRepaints)
    B1->Invalidate();
  Step();
  EXPECT_EQ(W->Screen.PixelAt(C.Uncovered.X, C.Uncovered.Y), ColorToPixel(Form->Color()));
  EXPECT_EQ(PixelDifference(W->Screen, W->Frame), "") << "the screen shows the composed frame";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ControlBounds,
    ::testing::Values(
        // The right and bottom edges come in: the right side of the old outline is left uncovered.
        BoundsCase{"Shrinks", Bounds(8, 16, 200, 12), false, {256, 24}},
        BoundsCase{"ShrinksAndRepaints", Bounds(8, 16, 200, 12), true, {256, 24}},
        BoundsCase{"MovesAndRepaints", Bounds(20, 18, 249, 17), true, {8, 25}},
        BoundsCase{"MovesAndShrinks", Bounds(30, 20, 100, 10), false, {8, 25}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FormBehaviour, WindowParamsCarryTheFormsPlaceAndFrame) {
  const auto* W = Backend->Window(Form->Window());
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Params.Caption, "Pelkarosh");
  EXPECT_EQ(W->Params.Left, 483);
  EXPECT_EQ(W->Params.Top, 341);
  EXPECT_EQ(W->Params.ClientWidth, 268);
  EXPECT_EQ(W->Params.ClientHeight, 62);
  EXPECT_FALSE(W->Params.Resizable);
  EXPECT_TRUE(W->Params.CloseBoxOnly);
  EXPECT_EQ(W->Params.InstanceName, "pelkarosh");
  EXPECT_EQ(W->Params.ClassName, App->Title());
  Form->SetCaption("Renamed");
  EXPECT_EQ(Backend->Window(Form->Window())->Params.Caption, "Renamed");
}

// Records the order in which components are freed.
class TTracedComponent : public TComponent {
public:
  TTracedComponent(TComponent* AOwner, std::string AName, std::vector<std::string>& ALog)
      : TComponent(AOwner), FLog(ALog) {
    SetName(AName);
  }
  ~TTracedComponent() override {
    DestroyComponents(); // owned components first, as every owner in the platform does
    FLog.push_back(Name());
  }

private:
  std::vector<std::string>& FLog;
};

TEST(Ownership, OwnersFreeWhatTheyOwnLastFirstAndFreedChildrenLeaveTheirOwner) {
  std::vector<std::string> Log;
  {
    TTracedComponent Root(nullptr, "root", Log);
    auto* A = new TTracedComponent(&Root, "a", Log);
    new TTracedComponent(A, "a1", Log);
    new TTracedComponent(&Root, "b", Log);
    auto* C = new TTracedComponent(&Root, "c", Log);
    delete C;
    EXPECT_EQ(Root.ComponentCount(), 2);
    EXPECT_EQ(Root.FindComponent("b")->Name(), "b");
    EXPECT_EQ(Root.FindComponent("c"), nullptr);
  }
  EXPECT_EQ(Log, (std::vector<std::string>{"c", "b", "a1", "a", "root"}));
}

TEST_F(FormBehaviour, FreeingTheFocusedButtonClearsEveryReferenceToIt) {
  Backend->MouseMove(kX, kY1);
  Step();
  Backend->MouseDown(mbLeft, kX, kY1);
  Step();
  ASSERT_EQ(Form->CaptureControl(), B1);
  delete B1;
  B1 = nullptr;
  EXPECT_EQ(Form->CaptureControl(), nullptr);
  EXPECT_EQ(Form->ActiveControl(), nullptr);
  EXPECT_EQ(Form->FocusedControl(), nullptr);
  EXPECT_EQ(Form->MouseControl(), nullptr);
  Backend->MouseUp(mbLeft, kX, kY1);
  Step();
  PressKey(VK_TAB);
  EXPECT_EQ(Form->ActiveControl(), B2);
}

// How the error box is dismissed: the input its modal loop gets once the box shows.
struct DismissCase {
  const char* Name;
  void (*Dismiss)(THeadlessBackend&, TWindowId Box, const TWindowParams& Params);
  friend void PrintTo(const DismissCase& C, std::ostream* Os) { *Os << C.Name; }
};

class ErrorBoxDismissal : public FormBehaviour,
                          public ::testing::WithParamInterface<DismissCase> {};

// The box closes on the input that dismisses it, with nothing more queued: its loop ends
// before it would wait for another event (a wait would abort the test).
TEST_P(ErrorBoxDismissal, TheBoxClosesAtOnceAndTheMainWindowTakesInputAgain) {
  App->OnShowErrorBox = nullptr;
  const TWindowId Box = Form->Window() + 1;
  int Waits = 0;
  Backend->OnWait = [&] {
    ++Waits;
    ASSERT_EQ(Waits, 1) << "the box's loop waits again after its dismissal";
    const auto* Record = Backend->Window(Box);
    ASSERT_NE(Record, nullptr);
    EXPECT_TRUE(Record->Shown);
    // A click meant for the main window meanwhile is ignored.
    Backend->MouseDown(mbLeft, kX, kY1);
    Backend->MouseUp(mbLeft, kX, kY1);
    GetParam().Dismiss(*Backend, Box, Record->Params);
  };
  App->ShowException("Disk full");
  Backend->OnWait = nullptr;
  EXPECT_EQ(Waits, 1);
  ASSERT_FALSE(Backend->CreatedWindows().empty());
  const TWindowParams& Params = Backend->CreatedWindows().back();
  EXPECT_EQ(Params.Caption, App->Title());
  EXPECT_EQ(Params.TransientFor, Form->Window());
  EXPECT_TRUE(Params.CloseBoxOnly);
  EXPECT_EQ(Backend->Window(Box), nullptr) << "the box is gone once dismissed";
  EXPECT_TRUE(Clicks.empty());
  Step();
  EXPECT_TRUE(Form->Active()) << "the main window is active again";
  Click(kX, kY1);
  EXPECT_EQ(Clicks, std::vector<std::string>{"Vo Veva"});
}

// The OK button sits centred at the bottom: 75 x 23, 11 pixels above the bottom edge.
void ClickOk(THeadlessBackend& B, TWindowId Box, const TWindowParams& Params) {
  const int X = Params.ClientWidth / 2, Y = Params.ClientHeight - 11 - 12;
  B.MouseMove(X, Y, Box);
  B.MouseDown(mbLeft, X, Y, 0, Box);
  B.MouseUp(mbLeft, X, Y, 0, Box);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ErrorBoxDismissal,
    ::testing::Values(
        DismissCase{"ClickOk", ClickOk},
        DismissCase{"Enter", [](THeadlessBackend& B, TWindowId Box,
                                const TWindowParams&) { B.KeyDown(VK_RETURN, 0, false, Box); }},
        DismissCase{"Escape", [](THeadlessBackend& B, TWindowId Box,
                                 const TWindowParams&) { B.KeyDown(VK_ESCAPE, 0, false, Box); }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The message shows in the box's face colour and text colour, one line below the other, right of
// the 32-pixel icon: each pixel of its place as TextOut draws the lines there.
TEST_F(FormBehaviour, TheErrorBoxShowsItsMessageLineByLine) {
  App->OnShowErrorBox = nullptr;
  const TWindowId BoxWindow = Form->Window() + 1;
  TBitmap Shown, Expected;
  Backend->OnWait = [&] {
    Shown = Backend->Window(BoxWindow)->Frame;
    const TCustomForm* Box = App->Forms(App->FormCount() - 1);
    Expected = TBitmap(Shown.Width(), Shown.Height());
    TCanvas& C = Expected.Canvas();
    C.Brush() = TBrush{Box->Color(), bsSolid};
    C.FillRect(Rect(0, 0, Shown.Width(), Shown.Height()));
    C.Font().Assign(Box->Font());
    C.Brush().Style = bsClear;
    // Two lines of 13 pixels, centred on the icon's 32 rows below the 11-pixel margin.
    C.TextOut(55, 14, "Disk full & more");
    C.TextOut(55, 27, "The second line is longer.");
    Backend->KeyDown(VK_RETURN, 0, false, BoxWindow);
  };
  App->ShowException("Disk full & more\nThe second line is longer");
  Backend->OnWait = nullptr;
  ASSERT_FALSE(Shown.Empty());
  const TRect Message = Rect(55, 14, Shown.Width() - 11, 40);
  int Wrong = 0, Ink = 0;
  for (int Y = Message.Top; Y < Message.Bottom; ++Y)
    for (int X = Message.Left; X < Message.Right; ++X) {
      Wrong += Shown.PixelAt(X, Y) != Expected.PixelAt(X, Y);
      Ink += Expected.PixelAt(X, Y) != Expected.PixelAt(0, 0);
    }
  EXPECT_EQ(Wrong, 0) << "pixels of the message that differ";
  EXPECT_GT(Ink, 100) << "the reference holds the text";
}

// A loop that waits with nothing queued on the headless backend waits for ever: the test that
// caused it fails loudly, whatever the loop does with errors.
TEST_F(FormBehaviour, AWaitWithNothingQueuedAbortsTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  App->OnShowErrorBox = nullptr;
  EXPECT_DEATH(App->ShowException("Disk full"), "waits for an event no test will send");
}

} // namespace
