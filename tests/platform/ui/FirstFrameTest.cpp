// The application's first-frame hook: the place for start-up work that must not delay the
// first paint runs once, after the main form's first frame is on the screen.
#include <gtest/gtest.h>

#include <vector>

#include "support/HeadlessFixture.h"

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
