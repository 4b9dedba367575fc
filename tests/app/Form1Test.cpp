// The program's main window, created from its embedded form definition.
#include <gtest/gtest.h>

#include "app/Registry.h"
#include "app/Unit1.h"
#include "backend/headless/HeadlessBackend.h"
#include "graphics/Color.h"
#include "support/ProgramLayout.h"
#include "system/SysUtils.h"
#include "ui/Application.h"

namespace {

// Each test starts from a new application whose main form is created from the embedded definition
// through the registered classes.
class MainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // Registration must come before CreateForm: without the program's classes, the definition's
    // buttons have no factory and the read fails.
    RegisterProgram();
    auto Owned = std::make_unique<THeadlessBackend>();
    Backend = Owned.get();
    App = std::make_unique<TApplication>(std::move(Owned));
    // Any error box, such as one reporting a form definition error, fails the test with its text.
    App->OnShowErrorBox = [](const std::string&, const std::string& Text) { FAIL() << Text; };
    App->Initialize();
    App->CreateForm(Form1);
    ASSERT_NE(Form1, nullptr);
  }
  // Form1 is reset so that the next test's check on CreateForm means something, and no pointer
  // survives the fixture's App.
  void TearDown() override { Form1 = nullptr; }

  THeadlessBackend* Backend = nullptr;
  std::unique_ptr<TApplication> App;
};

TEST_F(MainWindow, DefinitionGivesTheWindowItsPlaceSizeAndLook) {
  EXPECT_EQ(App->MainForm(), Form1);
  EXPECT_EQ(Form1->Name(), "Form1");
  EXPECT_EQ(Form1->Left(), 483);
  EXPECT_EQ(Form1->Top(), 341);
  EXPECT_EQ(Form1->ClientWidth(), 268);
  EXPECT_EQ(Form1->ClientHeight(), 62);
  EXPECT_EQ(Form1->BorderStyle(), bsDialog);
  EXPECT_EQ(Form1->Caption(), "Pelkarosh");
  EXPECT_EQ(Form1->Color(), clAppWorkSpace);
  EXPECT_EQ(Form1->Font().Name(), "MS Sans Serif");
  // Height and size agree at 96 pixels per inch: 11 * 72 / 96 = 8.25 points, held as 8.
  EXPECT_EQ(Form1->Font().Height(), -11);
  EXPECT_EQ(Form1->Font().Size(), 8);
  EXPECT_EQ(Form1->Font().Color(), clWindowText);
  EXPECT_EQ(Form1->Font().Style(), 0u);
  EXPECT_EQ(Form1->PixelsPerInch(), 96);
  EXPECT_EQ(Form1->TextHeight(), 13);
}

// The layout the headless fixture, the golden tests and the benchmarks build from is the one
// the form definition gives the window.
TEST_F(MainWindow, TestLayoutIsTheDefinitions) {
  EXPECT_EQ(Form1->Left(), ProgramLayout::Left);
  EXPECT_EQ(Form1->Top(), ProgramLayout::Top);
  EXPECT_EQ(Form1->ClientWidth(), ProgramLayout::ClientWidth);
  EXPECT_EQ(Form1->ClientHeight(), ProgramLayout::ClientHeight);
  EXPECT_EQ(Form1->XPButton1->BoundsRect(), ProgramLayout::Button1);
  EXPECT_EQ(Form1->XPButton2->BoundsRect(), ProgramLayout::Button2);
}

TEST_F(MainWindow, DefinitionCreatesBothButtonsIntoTheirFields) {
  ASSERT_NE(Form1->XPButton1, nullptr);
  ASSERT_NE(Form1->XPButton2, nullptr);
  struct Expected {
    TXPButton* Button;
    const char* Name;
    int Top;
    const char* Caption;
    int TabOrder;
  };
  for (const Expected& E : {Expected{Form1->XPButton1, "XPButton1", 16, "Vo Veva", 0},
                            Expected{Form1->XPButton2, "XPButton2", 40, "Zovovar", 1}}) {
    EXPECT_EQ(E.Button->Name(), E.Name);
    EXPECT_EQ(E.Button->Parent(), Form1);
    EXPECT_EQ(E.Button->Owner(), Form1);
    // Both buttons are 249 by 17 at x = 8; the second sits 24 pixels below the first (16 and 40).
    EXPECT_EQ(E.Button->BoundsRect(), Bounds(8, E.Top, 249, 17));
    EXPECT_EQ(E.Button->Caption(), E.Caption);
    EXPECT_EQ(E.Button->TabOrder(), E.TabOrder);
    EXPECT_EQ(E.Button->Color(), clAppWorkSpace) << "inherited from the window";
    EXPECT_EQ(E.Button->Font().Name(), "MS Sans Serif");
    EXPECT_EQ(E.Button->OffsetOnClick(), 0);
    EXPECT_EQ(E.Button->ModalResult(), 0);
    EXPECT_FALSE(E.Button->Default());
  }
  // 8 pixels to the left and 11 to the right inside the client area.
  EXPECT_EQ(Form1->ClientWidth() - Form1->XPButton1->BoundsRect().Right, 11);
}

TEST_F(MainWindow, RunShowsTheWindowWithTheUpperButtonFocusedAndEndsOnTerminate) {
  bool UpperFocused = false;
  Form1->OnActivate = [&](TObject*) {
    UpperFocused = Form1->XPButton1->State() & TXPButtonState::Focused;
    // Terminating from the first activation makes Run return after the first show, so the focus
    // seen here is the initial one.
    Backend->Terminate(); // as SIGTERM would: handled like the close box
  };
  App->Run();
  EXPECT_TRUE(UpperFocused);
  ASSERT_FALSE(Backend->CreatedWindows().empty());
  const TWindowParams& Params = Backend->CreatedWindows().front();
  EXPECT_EQ(Params.Caption, "Pelkarosh");
  EXPECT_EQ(Params.ClientWidth, 268);
  EXPECT_EQ(Params.ClientHeight, 62);
  EXPECT_EQ(App->ComponentCount(), 0) << "the loop's end frees the window and its buttons";
}

// The built-in icon is not drawn before the first frame: the window is made without it and
// has it by the time the loop first waits.
TEST_F(MainWindow, TheWindowGetsTheBuiltInIconRightAfterItsFirstFrame) {
  bool IconBeforeTheFirstFrame = true;
  TBitmap IconAtFirstWait;
  Form1->OnActivate = [&](TObject*) {
    // Sampled when the window is first activated; the test expects the icon to be empty at that
    // point.
    IconBeforeTheFirstFrame = !Backend->Window(Form1->Window())->Icon.Empty();
  };
  Backend->OnWait = [&] {
    // Only the first wait is recorded; Terminate then ends the loop.
    if (IconAtFirstWait.Empty())
      IconAtFirstWait = Backend->Window(Form1->Window())->Icon;
    Backend->Terminate();
  };
  App->Run();
  EXPECT_FALSE(IconBeforeTheFirstFrame) << "the window was activated with its icon already set";
  ASSERT_EQ(IconAtFirstWait.Width(), 32);
  ASSERT_EQ(IconAtFirstWait.Height(), 32);
  EXPECT_EQ(PixelToColor(IconAtFirstWait.PixelAt(3, 5)), clNavy) << "the icon's navy outline";
  EXPECT_FALSE(App->Icon().Empty());
}

TEST_F(MainWindow, ButtonsGetTheirSizeBeforeTheFirstPaint) {
  EXPECT_TRUE(Form1->XPButton1->FaceBitmap().Empty()) << "no bitmaps before the window exists";
  Form1->Show();
  // The face bitmap is two pixels narrower and two lower than the 249 by 17 button.
  EXPECT_EQ(Form1->XPButton1->FaceBitmap().Width(), 247);
  EXPECT_EQ(Form1->XPButton1->FaceBitmap().Height(), 15);
  EXPECT_EQ(Form1->XPButton2->DownFaceBitmap().Width(), 247);
  EXPECT_EQ(Backend->Window(Form1->Window())->Presents, 1) << "painted before it was mapped";
}

// The window manager maximises the window (the launcher asked for it) and restores it: the
// client area grows around the buttons, which stay where they are, in the window's colour, and
// shrinks back to exactly the frame it had.
TEST_F(MainWindow, ClientAreaFollowsTheWindowsSizeAndComesBack) {
  Form1->Show();
  // Each step pairs ProcessMessages with DoIdle before Frame is read, so the captured frame
  // follows the latest size.
  App->ProcessMessages();
  App->DoIdle();
  // Kept as a copy, so it stays the reference picture after the resizes replace the window's
  // frame.
  const TBitmap Normal = Backend->Window(Form1->Window())->Frame;
  ASSERT_EQ(Normal.Width(), 268);

  Backend->SizeChanged(1280, 1005);
  App->ProcessMessages();
  App->DoIdle();
  const TBitmap& Grown = Backend->Window(Form1->Window())->Frame;
  ASSERT_EQ(Grown.Width(), 1280);
  ASSERT_EQ(Grown.Height(), 1005);
  EXPECT_EQ(Form1->ClientWidth(), 1280);
  // The button keeps the bounds the definition gave it while the client area grows.
  EXPECT_EQ(Form1->XPButton2->BoundsRect(), Bounds(8, 40, 249, 17));
  int Wrong = 0;
  for (int Y = 0; Y < Grown.Height(); ++Y)
    for (int X = 0; X < Grown.Width(); ++X) {
      // Inside the old 268 by 62 area each pixel must match the unresized frame; every pixel
      // outside it must be the window's colour.
      const TPixel Want = X < 268 && Y < 62 ? Normal.PixelAt(X, Y) : ColorToPixel(clAppWorkSpace);
      // Wrong counts every mismatch, but only the first three are reported.
      if (Grown.PixelAt(X, Y) != Want && Wrong++ < 3)
        ADD_FAILURE() << "pixel (" << X << ", " << Y << ")";
    }
  EXPECT_EQ(Wrong, 0);

  // Wrong is not reset, so the final check holds only if neither pass found a mismatch.
  Backend->SizeChanged(268, 62);
  App->ProcessMessages();
  App->DoIdle();
  const TBitmap& Restored = Backend->Window(Form1->Window())->Frame;
  ASSERT_EQ(Restored.Width(), 268);
  ASSERT_EQ(Restored.Height(), 62);
  // Restoring must give back exactly the first frame, pixel for pixel.
  for (int Y = 0; Y < 62; ++Y)
    for (int X = 0; X < 268; ++X)
      if (Restored.PixelAt(X, Y) != Normal.PixelAt(X, Y) && Wrong++ < 3)
        ADD_FAILURE() << "restored pixel (" << X << ", " << Y << ")";
  EXPECT_EQ(Wrong, 0);
}

} // namespace
