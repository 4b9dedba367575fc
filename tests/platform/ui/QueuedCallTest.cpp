// Calls queued on the application loop: their order, the turn they run in, their errors, and
// the application's list of forms, on the headless backend.
#include <string>
#include <vector>

#include "support/HeadlessFixture.h"

namespace {

class QueuedCalls : public HeadlessForm {
protected:
  void SetUp() override {
    HeadlessForm::SetUp();
    ShowForm();
  }
};

TEST_F(QueuedCalls, RunInOrderAtTheNextTurnAndKeepTheLoopFromBlocking) {
  std::vector<std::string> Log;
  App->QueueCall([&] {
    Log.push_back("A");
    App->QueueCall([&] { Log.push_back("C"); });
  });
  App->QueueCall([&] { Log.push_back("B"); });
  EXPECT_TRUE(Log.empty());
  Turn();
  // C, queued by A, waits for the following turn, and this turn did not block while it waits.
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(TurnWaits, 0);
  Turn();
  EXPECT_EQ(Log, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(TurnWaits, 1);
}

TEST_F(QueuedCalls, ACallThatThrowsIsShownAndTheOthersStillRun) {
  std::vector<std::string> Log;
  App->QueueCall([] { throw EInvalidOperation("Queued call failed"); });
  App->QueueCall([&] { Log.push_back("after"); });
  Turn();
  EXPECT_EQ(ErrorBoxes, std::vector<std::string>{App->Title() + "|Queued call failed."});
  EXPECT_EQ(Log, std::vector<std::string>{"after"});
}

TEST_F(QueuedCalls, TheApplicationListsItsFormsInCreationOrder) {
  TForm* Second = nullptr;
  TForm* Third = nullptr;
  App->CreateForm(Second);
  App->CreateForm(Third);
  new TXPButton(App.get()); // a component that is not a form is not listed
  ASSERT_EQ(App->FormCount(), 3);
  EXPECT_EQ(App->Forms(0), Form);
  EXPECT_EQ(App->Forms(1), Second);
  EXPECT_EQ(App->Forms(2), Third);
  EXPECT_THROW(App->Forms(3), EInvalidOperation);
  EXPECT_THROW(App->Forms(-1), EInvalidOperation);
  delete Second;
  ASSERT_EQ(App->FormCount(), 2);
  EXPECT_EQ(App->Forms(1), Third);
}

} // namespace
