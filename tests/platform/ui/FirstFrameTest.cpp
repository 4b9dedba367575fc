// The application's first-frame hook: the place for start-up work that must not delay the
// first paint runs once, after the main form's first frame is on the screen.
#include <gtest/gtest.h>

#include <vector>

#include "support/HeadlessFixture.h"
#include "support/SamePixels.h"

class FirstFrame : public HeadlessForm {};

TEST_F(FirstFrame, RunsOnceAfterTheMainFormsFirstPresentAndBeforeTheLoopBlocks) {
  std::vector<int> PresentsWhenCalled;
  App->OnFirstFrame = [&] {
    PresentsWhenCalled.push_back(Backend->Window(Form->Window())->Presents);
  };
  // Every wait below finds an event queued by then, so none blocks for ever.
  Backend->OnWait = [&] { Backend->MouseMove(1, 1); };

  App->HandleMessage(); // nothing shown yet: no frame, no call
  EXPECT_TRUE(PresentsWhenCalled.empty());

  Form->Show();
  App->HandleMessage();
  ASSERT_EQ(PresentsWhenCalled.size(), 1u);
  EXPECT_GE(PresentsWhenCalled[0], 1);
  const int PresentsAtFirst = PresentsWhenCalled[0];

  B2->SetFocus(); // more frames follow; the hook stays done
  App->HandleMessage();
  App->HandleMessage();
  EXPECT_EQ(PresentsWhenCalled, std::vector<int>{PresentsAtFirst});
  EXPECT_GT(Backend->Window(Form->Window())->Presents, PresentsAtFirst);
}

TEST_F(FirstFrame, AnErrorInTheHookIsReportedAndTheLoopGoesOn) {
  App->OnFirstFrame = [] { throw EInvalidOperation("no bus today"); };
  Backend->OnWait = [&] { Backend->MouseMove(1, 1); };
  Form->Show();
  App->HandleMessage();
  EXPECT_EQ(ErrorBoxes, std::vector<std::string>{App->Title() + "|no bus today."});
  EXPECT_FALSE(App->Terminated());
}

// The window of a form that is already shown takes a new icon at once, and loses it with none.
TEST_F(FirstFrame, AShownFormsIconChangesAtOnce) {
  Form->Show();
  TBitmap Icon;
  Icon.SetSize(16, 16);
  Icon.Canvas().Brush().Color = clNavy;
  Icon.Canvas().FillRect(Rect(0, 0, 16, 16));
  Form->SetIcon(&Icon);
  const TBitmap& Shown = Backend->Window(Form->Window())->Icon;
  ASSERT_EQ(Shown.Width(), 16);
  EXPECT_EQ(PixelToColor(Shown.PixelAt(15, 15)), clNavy);
  Form->SetIcon(nullptr);
  EXPECT_TRUE(Backend->Window(Form->Window())->Icon.Empty());
}

// The first frame given as its parts (the form's colour and the controls' buffers) is the frame
// the form composes itself: a child clipped by its container and by the window, and a control
// over another, show as in every later frame.
TEST_F(FirstFrame, FrameOfPartsIsTheComposedFrame) {
  auto* Box = new TPlainControl(Form);
  Box->SetParent(Form);
  Box->SetColor(clTeal);
  Box->SetBounds(150, 5, 100, 40);
  auto* Child = new TPlainControl(Form);
  Child->SetParent(Box);
  Child->SetColor(clYellow);
  Child->SetBounds(60, 20, 80, 30); // past the box's right and bottom edges
  auto* Over = new TPlainControl(Form);
  Over->SetParent(Form);
  Over->SetColor(clFuchsia);
  Over->SetBounds(240, 50, 60, 30);  // over the lower button, and past the window's corner
  Backend->SetActivateOnShow(false); // no focus to change the buttons' looks between frames
  Form->Show();                      // the first frame goes before the window shows
  ASSERT_EQ(Backend->Window(Form->Window())->Presents, 1);
  const TBitmap OfParts = Backend->Window(Form->Window())->Frame;
  ASSERT_EQ(OfParts.Width(), ProgramLayout::ClientWidth);
  EXPECT_TRUE(Form->Frame().Empty()) << "the form drew a frame of the window's size itself";
  EXPECT_EQ(OfParts.PixelAt(210, 25), ColorToPixel(clYellow));
  EXPECT_EQ(OfParts.PixelAt(249, 44), ColorToPixel(clYellow)) << "the box's last pixel";
  EXPECT_EQ(OfParts.PixelAt(260, 30), ColorToPixel(clAppWorkSpace)) << "past the box";
  EXPECT_EQ(OfParts.PixelAt(267, 61), ColorToPixel(clFuchsia));

  B1->Invalidate(); // a frame the form composes
  Step();
  const TBitmap Composed = Backend->Window(Form->Window())->Frame;
  ASSERT_FALSE(Form->Frame().Empty());
  EXPECT_EQ(PixelDifference(Composed, OfParts), "");
}

namespace {

// A backend with nothing but what every window system must have: the optional capabilities
// (a first frame of parts, root window properties) keep their defaults. It records the frames.
class TPlainBackend : public TBackend {
public:
  TWindowId CreateWindow(const TWindowParams&) override { return 1; }
  void DestroyWindow(TWindowId) override {}
  void ShowWindow(TWindowId) override {}
  void SetCaption(TWindowId, const std::string&) override {}
  void SetIcon(TWindowId, const TBitmap*) override {}
  void Present(TWindowId, const TBitmap& Frame, const TRect& Dirty) override {
    Frames.push_back(Frame);
    Dirties.push_back(Dirty);
  }
  bool NextEvent(TInputEvent&) override { return false; }
  void WaitForEvent() override {}
  void WatchDescriptor(int, unsigned, TWatchHandler) override {}
  void UnwatchDescriptor(int) override {}
  bool ClientOrigin(TWindowId, int&, int&) override { return false; }
  int Scale() const override { return 1; }
  std::uint32_t Now() const override { return 0; }
  std::vector<TBitmap> Frames;
  std::vector<TRect> Dirties;
};

// The program's window on a backend: two buttons, shown, the first frame out.
template <class TShown> void ShowProgramWindow(std::unique_ptr<TBackend> Backend, TShown Shown) {
  TApplication App(std::move(Backend));
  TForm* Form = nullptr;
  App.CreateForm(Form);
  Form->SetBounds(0, 0, ProgramLayout::ClientWidth, ProgramLayout::ClientHeight);
  Form->SetColor(clAppWorkSpace);
  for (int Top : {ProgramLayout::Button1Top, ProgramLayout::Button2Top}) {
    auto* B = new TXPButton(Form);
    B->SetParent(Form);
    B->SetBounds(ProgramLayout::ButtonLeft, Top, ProgramLayout::ButtonWidth,
                 ProgramLayout::ButtonHeight);
    B->SetCaption("Vo Veva");
  }
  Form->Show();
  Shown(*Form);
}

} // namespace

// A backend without the optional capabilities gets the first frame whole through Present, the
// same pixels the frame of parts shows.
TEST(FirstFrameOnAPlainBackend, IsPresentedWholeWithThePixelsOfTheFrameOfParts) {
  TBitmap OfParts;
  auto Headless = std::make_unique<THeadlessBackend>();
  THeadlessBackend* H = Headless.get();
  H->SetActivateOnShow(false);
  ShowProgramWindow(std::move(Headless), [&](TForm& Form) {
    ASSERT_EQ(H->Window(Form.Window())->Presents, 1);
    OfParts = H->Window(Form.Window())->Frame;
  });

  auto Owned = std::make_unique<TPlainBackend>();
  TPlainBackend* Plain = Owned.get(); // lives as long as its application
  ShowProgramWindow(std::move(Owned), [&](TForm&) {
    ASSERT_EQ(Plain->Frames.size(), 1u);
    EXPECT_EQ(Plain->Dirties[0],
              Rect(0, 0, ProgramLayout::ClientWidth, ProgramLayout::ClientHeight));
    EXPECT_EQ(PixelDifference(Plain->Frames[0], OfParts), "");
  });
}
