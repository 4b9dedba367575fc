// Long random input runs through the real loop on the headless backend, checking after every
// step the invariants no sequence of input may break.
#include <cstdlib>
#include <deque>
#include <iostream>
#include <sstream>

#include "reliability/InputGenerator.h"
#include "support/HeadlessFixture.h"

namespace {

// The seed of the run in the normal suite; PELKAROSH_SEED replaces it.
constexpr std::uint64_t kSuiteSeed = 0x5EED2026;
// The normal suite's run length; PELKAROSH_EVENTS replaces it (make soak runs a million).
constexpr std::uint64_t kSuiteEvents = 20000;
// What the form's ModalResult is set to before each step: only a click may overwrite it.
constexpr TModalResult kSentinel = -0x5EED;

// What a screen reader knows of the window, learnt from the notices alone: which control has
// the focus and whether the window is active. Each notice must start from what the previous
// ones said; a notice that does not is recorded in Drift.
class TFocusMirror : public TAccessibleListener {
public:
  // Seeded in SetUp from the shown form before the listener is attached, so the first notice must
  // start from the real focus; a removed control resets it to nullptr.
  TControl* Focus = nullptr;
  bool Active = false;
  std::string Drift;

  // The mirror adopts New even after recording drift, so one wrong notice is reported once and not
  // again at every later step.
  void FocusMoved(TCustomForm*, TControl* Old, TControl* New) override {
    if (Old != Focus)
      Drift += "a focus move from a control the listener did not know focused; ";
    if (Old == New)
      Drift += "a focus move to where the focus already was; ";
    Focus = New;
  }
  // A notice that repeats the current state counts as drift; Active takes IsActive either way.
  void FormActivated(TCustomForm*, bool IsActive) override {
    if (IsActive == Active)
      Drift += "an activation notice that changes nothing; ";
    Active = IsActive;
  }
  // Other accessible changes carry nothing the mirror tracks.
  void Changed(TControl*, TAccessibleChange) override {}
  // Removing the focused control empties the mirror's focus without a notice, and that is not
  // drift.
  void ControlRemoved(TControl* Control) override {
    if (Control == Focus)
      Focus = nullptr;
  }
};

class RandomInput : public HeadlessForm {
protected:
  // Plain gets the same bounds Restore gives it. The mirror is seeded only after ShowForm and
  // before the listener goes in, so notices sent while showing are not judged, and every later
  // notice must follow from the shown state.
  void SetUp() override {
    HeadlessForm::SetUp();
    Plain = new TPlainControl(Form);
    Plain->SetParent(Form);
    Plain->SetBounds(8, 0, 120, 14);
    Buttons[0] = B1;
    Buttons[1] = B2;
    B1->SetCaption("&Vo Veva");
    B2->SetCaption("&Zovovar");
    B1->SetModalResult(0); // a click with 0 must still write 0
    B2->SetModalResult(mrOk);
    for (int I = 0; I < 2; ++I) {
      TXPButton* B = Buttons[I];
      // Each handler checks that it fires for its own button, counts the click and keeps that
      // button's ModalResult, which StepAndCheck compares with the form's after the step. B is
      // captured by value because the loop variable changes.
      B->OnClick = [this, B](TObject* Sender) {
        EXPECT_EQ(Sender, B);
        ++ClickCount;
        LastClickResult = B->ModalResult();
      };
    }
    // Alt+F4 asks the window to close; refusing keeps the run going past it.
    Form->OnCloseQuery = [this](TObject*, bool& CanClose) {
      // Counted only for the summary Run prints at the end.
      ++CloseQueries;
      CanClose = false;
    };
    ShowForm();
    Mirror.Focus = Form->FocusedControl();
    Mirror.Active = Form->Active();
    App->SetAccessibleListener(&Mirror);
  }
  void TearDown() override {
    // Detached first, so that nothing the base teardown does reaches Mirror.
    App->SetAccessibleListener(nullptr);
    HeadlessForm::TearDown();
  }

  // Input steps only hand events to the backend, and the loop dispatches them in StepAndCheck. The
  // other kinds change controls directly, between loop steps, as the program itself would.
  void Apply(const TInputStep& S) {
    switch (S.Kind) {
    case TInputStep::MouseMove:
      Backend->MouseMove(S.X, S.Y);
      break;
    case TInputStep::MouseDown:
      Backend->MouseDown(S.Button, S.X, S.Y, S.Shift);
      break;
    case TInputStep::MouseUp:
      Backend->MouseUp(S.Button, S.X, S.Y, S.Shift);
      break;
    case TInputStep::DoubleClick:
      Backend->MouseDown(mbLeft, S.X, S.Y);
      Backend->MouseUp(mbLeft, S.X, S.Y);
      // The first click is dispatched and checked before the clock moves, so Milliseconds is the
      // gap between the clicks the loop sees. The second click is dispatched by the StepAndCheck
      // that follows Apply in Run.
      StepAndCheck();
      Backend->AdvanceClock(S.Milliseconds);
      Backend->MouseDown(mbLeft, S.X, S.Y);
      Backend->MouseUp(mbLeft, S.X, S.Y);
      break;
    case TInputStep::KeyDown:
      Backend->KeyDown(S.Key, S.Shift, S.Repeat);
      break;
    case TInputStep::KeyUp:
      Backend->KeyUp(S.Key, S.Shift);
      break;
    case TInputStep::TypeChar:
      Backend->TypeChar(S.Text, S.Shift);
      break;
    case TInputStep::PointerLeave:
      Backend->PointerLeave();
      break;
    case TInputStep::FocusOut:
      Backend->FocusOut();
      break;
    case TInputStep::FocusIn:
      Backend->FocusIn();
      break;
    case TInputStep::AdvanceClock:
      Backend->AdvanceClock(S.Milliseconds);
      break;
    case TInputStep::ToggleEnabled: {
      // Target 2 is the plain control; 0 and 1 index Buttons.
      TControl* C = S.Target == 2 ? static_cast<TControl*>(Plain) : Buttons[S.Target];
      C->SetEnabled(!C->Enabled());
      break;
    }
    case TInputStep::ToggleDefault:
      Buttons[S.Target]->SetDefault(!Buttons[S.Target]->Default());
      break;
    case TInputStep::SetGlyph: {
      TPicture Picture;
      // With Width below 0 the picture stays empty, so SetGlyph removes the glyph. Otherwise the
      // fill runs from (1, 1) to (Width, Height), leaving a one-pixel margin at the top and left;
      // a width or height of 1 or less gives an empty fill.
      if (S.Width >= 0) {
        TBitmap Glyph(S.Width, S.Height);
        Glyph.Canvas().Brush().Color = clRed;
        Glyph.Canvas().FillRect(Rect(1, 1, S.Width, S.Height));
        Picture.SetGraphic(&Glyph);
      }
      Buttons[S.Target]->SetGlyph(Picture);
      break;
    }
    case TInputStep::SetBounds:
      if (S.Target == 3)
        Form->SetBounds(S.X, S.Y, S.Width, S.Height);
      else
        Control(S.Target)->SetBounds(S.X, S.Y, S.Width, S.Height);
      break;
    case TInputStep::SetCaption:
      Buttons[S.Target]->SetCaption(S.Text);
      break;
    case TInputStep::Restore:
      // The form at 268 x 62 and the buttons at (8, 16) and (8, 40), 249 x 17, are the layout the
      // generator tests below use as Rect(8, 16, 257, 33) and Rect(8, 40, 257, 57).
      Form->SetBounds(483, 341, 268, 62);
      B1->SetBounds(8, 16, 249, 17);
      B2->SetBounds(8, 40, 249, 17);
      Plain->SetBounds(8, 0, 120, 14);
      for (int I = 0; I < 3; ++I)
        Control(I)->SetEnabled(true);
      break;
    // KindCount counts the kinds and is not a step.
    case TInputStep::KindCount:
      break;
    }
  }

  // Same index mapping as step targets: 0 and 1 the buttons, 2 the plain control.
  TControl* Control(int Index) {
    return Index == 2 ? static_cast<TControl*>(Plain) : Buttons[Index];
  }

  // One loop step, then every invariant; the first broken one is recorded in Failure.
  void StepAndCheck() {
    // Once something has failed, further steps are not run, so Failure keeps the first broken
    // invariant; DoubleClick can call this twice in one step.
    if (!Failure.empty())
      return;
    // Compared after the step to tell whether this step clicked a button.
    const int ClicksBefore = ClickCount;
    try {
      // Exceptions are caught so that the step and its recent history are reported, instead of the
      // whole test aborting.
      Step();
    } catch (const std::exception& E) {
      Failure = std::string("an exception escaped the loop: ") + E.what();
      return;
    } catch (...) {
      Failure = "an exception of unknown type escaped the loop";
      return;
    }
    std::ostringstream Out;
    for (int I = 0; I < 2; ++I) {
      const TXPButton* B = Buttons[I];
      if (B->PaintLocked())
        Out << "button " << I << " stays paint-locked; ";
      if (IsPressed(B) && !IsFocusedFlag(B))
        Out << "button " << I << " is Pressed without the Focused flag; ";
      // An inactive window keeps its focused control and that button its Focused flag; no
      // press outlives the activation.
      if (Form->Active() && IsFocusedFlag(B) != B->Focused())
        Out << "button " << I << " has the Focused flag " << IsFocusedFlag(B)
            << " but Focused() is " << B->Focused() << "; ";
      if (IsFocusedFlag(B) && Form->FocusedControl() != B)
        Out << "button " << I << " has the Focused flag but the form's focus is elsewhere; ";
      if (IsPressed(B) && !Form->Active())
        Out << "button " << I << " stays Pressed in an inactive window; ";
    }
    // A screen reader that follows the notices sees the focus and the activation the user sees.
    Out << Mirror.Drift;
    Mirror.Drift.clear();
    if (Mirror.Active != Form->Active())
      Out << "the listener was last told the window is " << (Mirror.Active ? "" : "not ")
          << "active; ";
    // An inactive window must have been announced with a focus move to nullptr, since
    // FormActivated itself never changes Focus.
    if (Mirror.Focus != (Form->Active() ? Form->FocusedControl() : nullptr))
      Out << "the listener was last told of another focused control; ";
    // Each control's own focused state must agree with the notices: exactly the control the mirror
    // holds reports asFocused.
    for (int I = 0; I < 3; ++I)
      if (bool(Control(I)->AccessibleStates() & asFocused) != (Mirror.Focus == Control(I)))
        Out << "control " << I << "'s focused state differs from the notices; ";
    // The form's ModalResult is reset to kSentinel after every check, so any other value means
    // something wrote it. B1's result of 0 still differs from -0x5EED, so a click of B1 is seen.
    if (ClickCount == ClicksBefore && Form->ModalResult() != kSentinel)
      Out << "ModalResult became " << Form->ModalResult() << " without a click; ";
    if (ClickCount != ClicksBefore && Form->ModalResult() != LastClickResult)
      Out << "ModalResult is " << Form->ModalResult() << " after a click of a button with "
          << LastClickResult << "; ";
    if (Backend->PendingEvents() != 0 || App->Terminated())
      Out << "the loop left " << Backend->PendingEvents() << " events undispatched"
          << (App->Terminated() ? " and was terminated" : "") << "; ";
    if (!ErrorBoxes.empty())
      Out << "an error box: " << ErrorBoxes.front() << "; ";
    // The backend's window record must exist and present a frame the size of the form, including
    // after SetBounds to 0 x 0 or a large size.
    const auto* Record = Backend->Window(Form->Window());
    if (!Record)
      Out << "the form's window is gone; ";
    else if (Record->Frame.Width() != Form->Width() || Record->Frame.Height() != Form->Height())
      Out << "the presented frame is " << Record->Frame.Width() << "x" << Record->Frame.Height()
          << " but the form is " << Form->Width() << "x" << Form->Height() << "; ";
    // Empty when every invariant held, so the run goes on.
    Failure = Out.str();
    Form->SetModalResult(kSentinel);
  }

  // Runs Events steps from Seed; reports the first broken invariant with the steps before it.
  void Run(std::uint64_t Seed, std::uint64_t Events) {
    // The generator needs the same seed and the same layouts to replay a run. Recent keeps only
    // the last 25 step descriptions for the failure message.
    TInputGenerator Generator(Seed);
    std::deque<std::string> Recent;
    Form->SetModalResult(kSentinel);
    for (std::uint64_t N = 0; N < Events; ++N) {
      // Read again at every step, because SetBounds and Restore move the controls the generator
      // aims at.
      const TRect Targets[] = {B1->BoundsRect(), B2->BoundsRect(), Plain->BoundsRect()};
      const TInputStep S = Generator.Next(Targets, Form->Width(), Form->Height());
      Recent.push_back(std::to_string(N) + ": " + S.Describe());
      if (Recent.size() > 25)
        Recent.pop_front();
      // Exceptions from direct changes such as SetCaption or SetGlyph are recorded, and
      // StepAndCheck then returns at once because Failure is set.
      try {
        Apply(S);
      } catch (const std::exception& E) {
        Failure = std::string("applying the step raised: ") + E.what();
      }
      StepAndCheck();
      if (!Failure.empty()) {
        std::string Steps;
        for (const std::string& Line : Recent)
          Steps += "  " + Line + "\n";
        // Steps are numbered from 0, so N + 1 events replays up to and including the failing step.
        FAIL() << "Step " << N << " broke an invariant: " << Failure
               << "\nReplay with PELKAROSH_SEED=" << Seed << " PELKAROSH_EVENTS=" << N + 1
               << "\nThe last steps:\n"
               << Steps;
      }
    }
    std::cout << "[ random   ] " << Events << " steps from seed " << Seed
              << " kept every invariant (" << ClickCount << " clicks, " << CloseQueries
              << " refused closes)\n";
  }

  TFocusMirror Mirror;
  TPlainControl* Plain = nullptr;
  TXPButton* Buttons[2] = {};
  int ClickCount = 0;
  int CloseQueries = 0;
  TModalResult LastClickResult = kSentinel;
  std::string Failure;
};

TEST_F(RandomInput, LongSequenceKeepsEveryInvariant) {
  Run(TInputGenerator::SeedFromEnvironment(kSuiteSeed),
      TInputGenerator::EventsFromEnvironment(kSuiteEvents));
}

// The generator: replayable from its seed, and it reaches every kind of step.

std::vector<std::string> Steps(std::uint64_t Seed, int Count) {
  // The targets and the 268 x 62 form are fixed, so the descriptions depend on the seed alone.
  TInputGenerator G(Seed);
  const TRect Targets[] = {Rect(8, 16, 257, 33), Rect(8, 40, 257, 57), Rect(8, 0, 128, 14)};
  std::vector<std::string> Out;
  for (int I = 0; I < Count; ++I)
    Out.push_back(G.Next(Targets, 268, 62).Describe());
  return Out;
}

TEST(InputGenerator, SameSeedGivesTheSameStepsAndAnotherSeedOthers) {
  // Over 500 steps, seeds 42 and 43 must give different sequences.
  EXPECT_EQ(Steps(42, 500), Steps(42, 500));
  EXPECT_NE(Steps(42, 500), Steps(43, 500));
}

TEST(InputGenerator, ReachesEveryKindOfStep) {
  TInputGenerator G(7);
  const TRect Targets[] = {Rect(8, 16, 257, 33), Rect(8, 40, 257, 57), Rect(8, 0, 128, 14)};
  // One counter per kind, indexed by TKind.
  std::vector<int> Seen(TInputStep::KindCount, 0);
  int Large = 0, Empty = 0;
  for (int I = 0; I < 20000; ++I) {
    const TInputStep S = G.Next(Targets, 268, 62);
    ++Seen[S.Kind];
    if (S.Kind == TInputStep::SetBounds) {
      // A SetBounds counts as large at a width of 1000 or more, and as empty only when width and
      // height are both 0 or less.
      Large += S.Width >= 1000;
      Empty += S.Width <= 0 && S.Height <= 0;
    }
  }
  for (int K = 0; K < TInputStep::KindCount; ++K)
    EXPECT_GT(Seen[K], 0) << "kind " << K << " never generated";
  EXPECT_GT(Large, 0) << "no resize to a large size";
  EXPECT_GT(Empty, 0) << "no resize to 0 x 0 or below";
}

TEST(InputGenerator, DescribeEscapesBytesThatAreNotPrintable) {
  TInputStep S;
  S.Kind = TInputStep::SetCaption;
  S.Text = "a\xFF\n";
  // The printable 'a' stays as it is, while 0xFF and the newline become \xFF and \x0A.
  EXPECT_EQ(S.Describe(), "SetCaption target=0 shift=0 text=\"a\\xFF\\x0A\"");
}

// A value of PELKAROSH_SEED and the seed it gives (99 is the fallback).
struct SeedCase {
  const char* Name;
  const char* Text;
  std::uint64_t Seed;
  // Lets googletest print a case by its Name.
  friend void PrintTo(const SeedCase& C, std::ostream* Os) { *Os << C.Name; }
};

class EnvironmentValue : public ::testing::TestWithParam<SeedCase> {};

TEST_P(EnvironmentValue, SeedIsReadAsDecimalOrHexadecimalAndFallsBackWhenUnreadable) {
  // The value is copied into Kept, because a later setenv may overwrite the string getenv
  // returned.
  const char* Saved = std::getenv("PELKAROSH_SEED");
  const std::string Kept = Saved ? Saved : "";
  // Overwrite is 1, so any value already set is replaced for this case.
  setenv("PELKAROSH_SEED", GetParam().Text, 1);
  EXPECT_EQ(TInputGenerator::SeedFromEnvironment(99), GetParam().Seed);
  // Restores the variable as it was, or removes it if it was unset, so later tests see the
  // environment unchanged.
  if (Saved)
    setenv("PELKAROSH_SEED", Kept.c_str(), 1);
  else
    unsetenv("PELKAROSH_SEED");
}

// "0x10" reads as hexadecimal 16, while the empty string and "12ab", which has trailing letters,
// both fall back to 99. Each test is named by its case's Name.
INSTANTIATE_TEST_SUITE_P(Values, EnvironmentValue,
                         ::testing::Values(SeedCase{"Decimal", "12345", 12345},
                                           SeedCase{"Hexadecimal", "0x10", 16},
                                           SeedCase{"Empty", "", 99},
                                           SeedCase{"NotANumber", "12ab", 99}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
