// Input through the real X server: xdotool moves, clicks and types, and the probe's events say
// what the backend made of it.
#include <string>
#include <vector>

#include "input/Keys.h"
#include "realwindow/ProbeFixture.h"

namespace {

std::string Hex(unsigned Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%02x", Value);
  return Text;
}

std::string Lines(const std::vector<TProbeEvent>& Events) {
  std::string Text;
  for (const TProbeEvent& E : Events)
    Text += "\n  " + E.Line;
  return Text;
}

} // namespace

class ProbeMouse : public TProbeTest {
protected:
  void SetUp() override { StartProbe(); }
  // Puts the pointer on (X, Y) of the client area and waits for the probe to see it there.
  void MoveTo(int X, int Y) {
    XDoTool({"mousemove", "--window", "%W", std::to_string(X), std::to_string(Y)});
    EventsUntil("MouseMove", {{"x", std::to_string(X)}, {"y", std::to_string(Y)}});
  }
};

TEST_F(ProbeMouse, MovesArriveInClientCoordinates) {
  MoveTo(10, 20);
  XDoTool({"mousemove", "--window", "%W", "200", "50"});
  const auto Events = EventsUntil("MouseMove", {{"x", "200"}, {"y", "50"}});
  EXPECT_EQ(Events.back().Number("shift"), 0);
  for (const TProbeEvent& E : Events)
    EXPECT_EQ(E.Kind, "MouseMove") << Lines(Events);
}

TEST_F(ProbeMouse, EnteringReportsAMoveAtTheEntryPoint) {
  XDoTool({"mousemove", "0", "0"});
  XDoTool({"mousemove", "--window", "%W", "5", "6"});
  const auto Events = EventsUntil("MouseMove");
  EXPECT_EQ(Events.back().Number("x"), 5);
  EXPECT_EQ(Events.back().Number("y"), 6);
}

TEST_F(ProbeMouse, ButtonsPressAndReleaseWhereThePointerIs) {
  struct Case {
    const char* Number;
    const char* Name;
    TShiftState Held;
  };
  const Case Cases[] = {{"1", "left", ssLeft}, {"2", "middle", ssMiddle}, {"3", "right", ssRight}};
  int X = 30;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    MoveTo(X, 40);
    XDoTool({"mousedown", C.Number});
    auto Events = EventsUntil("ButtonDown");
    ASSERT_EQ(Events.size(), 1u) << Lines(Events);
    EXPECT_EQ(Events[0].Field("button"), C.Name);
    EXPECT_EQ(Events[0].Number("x"), X);
    EXPECT_EQ(Events[0].Number("y"), 40);
    EXPECT_EQ(Events[0].Number("shift"), 0) << "the shift state before the press";
    XDoTool({"mouseup", C.Number});
    Events = EventsUntil("ButtonUp");
    ASSERT_EQ(Events.size(), 1u) << Lines(Events);
    EXPECT_EQ(Events[0].Field("button"), C.Name);
    EXPECT_EQ(Events[0].Number("x"), X);
    EXPECT_EQ(Events[0].Number("shift"), long(C.Held));
    X += 20;
  }
}

TEST_F(ProbeMouse, WheelIsNotReported) {
  MoveTo(30, 30);
  XDoTool({"click", "4", "click", "5", "click", "6", "click", "7", "click", "1"});
  const auto Events = EventsUntil("ButtonUp");
  ASSERT_EQ(Events.size(), 2u) << Lines(Events);
  EXPECT_EQ(Events[0].Kind, "ButtonDown");
  EXPECT_EQ(Events[0].Field("button"), "left");
}

TEST_F(ProbeMouse, LeavingReportsPointerLeave) {
  MoveTo(30, 30);
  XDoTool({"mousemove", "10", "10"});
  const auto Events = EventsUntil("PointerLeave");
  EXPECT_EQ(Events.size(), 1u) << Lines(Events);
}

TEST_F(ProbeMouse, DraggingOutLeavesOnlyAfterTheRelease) {
  MoveTo(50, 30);
  XDoTool({"mousedown", "1"});
  EventsUntil("ButtonDown");
  // Outside, with the button held: the implicit grab goes on reporting motion.
  XDoTool({"mousemove", "10", "10"});
  auto Events = EventsUntil("MouseMove", {{"x", std::to_string(10 - 483)}});
  EXPECT_EQ(Events.back().Number("y"), 10 - 341);
  EXPECT_EQ(Events.back().Number("shift"), long(ssLeft));
  XDoTool({"mouseup", "1"});
  Events = EventsUntil("PointerLeave");
  ASSERT_EQ(Events.size(), 2u) << Lines(Events);
  EXPECT_EQ(Events[0].Kind, "ButtonUp");
  EXPECT_EQ(Events[0].Number("x"), 10 - 483);
  for (const auto& E : Events)
    EXPECT_NE(E.Kind, "MouseMove") << Lines(Events);
}

TEST_F(ProbeMouse, ComingBackBeforeTheReleaseLeavesNothing) {
  MoveTo(50, 30);
  XDoTool({"mousedown", "1", "mousemove", "10", "10"});
  EventsUntil("MouseMove", {{"x", std::to_string(10 - 483)}});
  XDoTool({"mousemove", "--window", "%W", "60", "35", "mouseup", "1"});
  auto Events = EventsUntil("ButtonUp");
  EXPECT_EQ(Events.back().Number("x"), 60);
  // Then out with no button held: one leave, the one this move causes.
  XDoTool({"mousemove", "10", "10"});
  Events = EventsUntil("PointerLeave");
  EXPECT_EQ(Events.size(), 1u) << Lines(Events);
}

// One key or chord typed with xdotool, and what the probe must report for its main key.
struct TKeyCase {
  const char* Keys;  // xdotool key syntax
  unsigned Key;      // virtual key of the main (last) key
  TShiftState Shift; // shift state of its KeyDown
  const char* Text;  // the Char that follows it, escaped as the probe prints; null: none
  friend void PrintTo(const TKeyCase& C, std::ostream* Os) { *Os << C.Keys; }
};

class ProbeKeys : public TProbeTest, public ::testing::WithParamInterface<TKeyCase> {
protected:
  void SetUp() override {
    StartProbe();
    // The main key on the keyboard for good, as it is on a real one (see MapKeysym).
    const std::string Keys = GetParam().Keys;
    Session->MapKeysym(Keys.substr(Keys.rfind('+') + 1));
  }
};

TEST_P(ProbeKeys, KeyDownCharAndKeyUp) {
  const TKeyCase& C = GetParam();
  XDoTool({"key", C.Keys});
  // xdotool releases the modifiers and the main key in no fixed order: read up to the
  // main key's release and every other release after it.
  auto Events = EventsUntil("KeyUp", {{"key", Hex(C.Key)}});
  int Downs = 0, Ups = 0;
  for (const auto& E : Events) {
    Downs += E.Kind == "KeyDown";
    Ups += E.Kind == "KeyUp";
  }
  while (Ups < Downs) {
    auto More = EventsUntil("KeyUp");
    Events.insert(Events.end(), More.begin(), More.end());
    ++Ups;
  }
  auto Main = std::find_if(Events.begin(), Events.end(), [&](const TProbeEvent& E) {
    return E.Kind == "KeyDown" && E.Number("key") == long(C.Key);
  });
  ASSERT_NE(Main, Events.end()) << Lines(Events);
  EXPECT_EQ(Main->Number("shift"), long(C.Shift)) << Lines(Events);
  EXPECT_EQ(Main->Number("repeat"), 0);
  const auto Next = Main + 1;
  int Chars = 0;
  for (const auto& E : Events)
    Chars += E.Kind == "Char";
  if (C.Text) {
    ASSERT_NE(Next, Events.end());
    EXPECT_EQ(Next->Kind, "Char") << Lines(Events);
    EXPECT_EQ(Next->Text(), C.Text) << Lines(Events);
    EXPECT_EQ(Next->Number("shift"), long(C.Shift));
    EXPECT_EQ(Chars, 1) << Lines(Events);
  } else {
    EXPECT_EQ(Chars, 0) << Lines(Events);
  }
  for (const auto& E : Events) {
    if (E.Kind == "KeyDown") {
      EXPECT_EQ(E.Number("repeat"), 0) << Lines(Events);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ProbeKeys,
    ::testing::Values(
        TKeyCase{"Tab", VK_TAB, 0, "\\x09"}, TKeyCase{"space", VK_SPACE, 0, " "},
        TKeyCase{"shift+Tab", VK_TAB, ssShift, nullptr}, TKeyCase{"alt+v", 'V', ssAlt, "v"},
        TKeyCase{"a", 'A', 0, "a"}, TKeyCase{"shift+a", 'A', ssShift, "A"},
        TKeyCase{"5", '5', 0, "5"}, TKeyCase{"ctrl+c", 'C', ssCtrl, "\\x03"},
        TKeyCase{"Return", VK_RETURN, 0, "\\x0d"}, TKeyCase{"KP_Enter", VK_RETURN, 0, "\\x0d"},
        TKeyCase{"Escape", VK_ESCAPE, 0, "\\x1b"}, TKeyCase{"BackSpace", VK_BACK, 0, "\\x08"},
        TKeyCase{"Delete", VK_DELETE, 0, nullptr}, TKeyCase{"Left", VK_LEFT, 0, nullptr},
        TKeyCase{"Down", VK_DOWN, 0, nullptr}, TKeyCase{"Home", VK_HOME, 0, nullptr},
        TKeyCase{"Next", VK_NEXT, 0, nullptr}, TKeyCase{"F1", VK_F1, 0, nullptr},
        TKeyCase{"alt+F4", VK_F4, ssAlt, nullptr}, TKeyCase{"eacute", 0, 0, "\\xc3\\xa9"},
        TKeyCase{"Print", 0, 0, nullptr}),
    [](const auto& Info) {
      std::string Name;
      for (const char* P = Info.param.Keys; *P; ++P)
        Name += std::isalnum(static_cast<unsigned char>(*P)) ? *P : '_';
      return Name;
    });

class ProbeHeldKey : public TProbeTest {};

TEST_F(ProbeHeldKey, RepeatsAsKeyDownsAndReleasesOnce) {
  StartProbe();
  Session->SetAutoRepeat(150, 30);
  XDoTool({"keydown", "space", "sleep", "0.6", "keyup", "space"});
  const auto Events = EventsUntil("KeyUp");
  std::vector<TProbeEvent> Downs;
  for (const auto& E : Events)
    if (E.Kind == "KeyDown")
      Downs.push_back(E);
  ASSERT_GE(Downs.size(), 3u) << "no auto-repeat:" << Lines(Events);
  EXPECT_EQ(Downs[0].Number("repeat"), 0);
  for (std::size_t I = 1; I < Downs.size(); ++I)
    EXPECT_EQ(Downs[I].Number("repeat"), 1) << Downs[I].Line;
  for (const auto& E : Downs)
    EXPECT_EQ(E.Number("key"), long(VK_SPACE));
  EXPECT_EQ(Events.back().Number("key"), long(VK_SPACE));
  // Nothing more: a second release would come straight after the first.
  XDoTool({"key", "Tab"});
  const auto After = EventsUntil("KeyUp");
  EXPECT_EQ(After.front().Kind, "KeyDown") << Lines(After);
  EXPECT_EQ(After.front().Number("key"), long(VK_TAB)) << Lines(After);
}

class ProbeFocus : public TProbeTest {};

TEST_F(ProbeFocus, LosingAndRegainingTheFocusIsReportedOnce) {
  StartProbe();
  Session->SetFocus(0);
  auto Events = EventsUntil("FocusOut");
  EXPECT_EQ(Events.size(), 1u) << Lines(Events);
  Session->SetFocus(Window);
  Events = EventsUntil("FocusIn");
  EXPECT_EQ(Events.size(), 1u) << Lines(Events);
  // Keys reach the window again.
  XDoTool({"key", "space"});
  Events = EventsUntil("KeyUp");
  EXPECT_EQ(Events.front().Number("key"), long(VK_SPACE)) << Lines(Events);
}
