// The program's window under each window manager a test can start here (those not installed are
// skipped): the frame hints it sets, read back with xprop, are the same under all of them (they
// ask for a title bar with a close box only; docs/window-managers.md shows what each draws for
// them), and the window sits in a frame with a title bar. Under blackbox, which draws what the
// hints ask, the title bar holds the caption and one box, and that box closes the program.
#include <algorithm>
#include <string>
#include <vector>

#include "realwindow/AppFixture.h"

namespace {

using namespace std::chrono_literals;

struct TManager {
  const char* Name;                 // the program that must be installed
  std::vector<std::string> Command; // how it is started
  friend void PrintTo(const TManager& M, std::ostream* Os) { *Os << M.Name; }
};

// What xprop shows of the hints: move and close, border and title, a normal window, its size
// fixed at its place, and no owner.
const std::vector<std::string> kHints = {
    "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0xa, 0x0, 0x0",
    "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL",
    "WM_NORMAL_HINTS(WM_SIZE_HINTS):",
    "\t\tuser specified location: 483, 341",
    "\t\tprogram specified location: 483, 341",
    "\t\tuser specified size: 268 by 62",
    "\t\tprogram specified size: 268 by 62",
    "\t\tprogram specified minimum size: 268 by 62",
    "\t\tprogram specified maximum size: 268 by 62",
    "\t\twindow gravity: NorthWest",
    "WM_TRANSIENT_FOR:  not found.",
};

class WindowManagerFrame : public TAppTest, public ::testing::WithParamInterface<TManager> {
protected:
  void StartUnder(const TManager& M) {
    if (!TXvfbSession::HasProgram(M.Name))
      GTEST_SKIP() << M.Name << " is not installed (Debian package " << M.Name << ")";
    TAppStart How;
    How.App = TApp::Program;
    How.WindowManager = TWindowManager::Other;
    How.WindowManagerCommand = M.Command;
    Start(How);
  }
};

TEST_P(WindowManagerFrame, HintsAskForATitleBarWithACloseBoxOnly) {
  StartUnder(GetParam());
  if (IsSkipped())
    return;
  auto Xprop = Session->Spawn({"xprop", "-id", std::to_string(Window), "_MOTIF_WM_HINTS",
                               "_NET_WM_WINDOW_TYPE", "WM_NORMAL_HINTS", "WM_TRANSIENT_FOR"});
  ASSERT_EQ(Xprop->Wait(10s), 0) << Xprop->ErrorOutput();
  std::vector<std::string> Shown;
  while (const auto Line = Xprop->ReadLine(0ms))
    Shown.push_back(*Line);
  EXPECT_EQ(Shown, kHints);
  const TRect Frame = Session->FrameRect(Window);
  const TRect Client = Session->ClientRect(Window);
  EXPECT_LT(Frame.Top, Client.Top) << "no title bar above the client area";
  EXPECT_EQ(Client.Width(), 268);
  EXPECT_EQ(Client.Height(), 62);
}

INSTANTIATE_TEST_SUITE_P(
    Managers, WindowManagerFrame,
    ::testing::Values(TManager{"icewm", {"icewm"}}, TManager{"openbox", {"openbox"}},
                      TManager{"xfwm4", {"dbus-run-session", "--", "xfwm4", "--compositor=off"}},
                      TManager{"jwm", {"jwm"}}, TManager{"fluxbox", {"fluxbox"}},
                      TManager{"blackbox", {"blackbox"}},
                      TManager{"metacity", {"dbus-run-session", "--", "metacity"}},
                      TManager{"wmaker", {"wmaker", "--no-dock", "--no-clip"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// blackbox makes each part of its title bar a window of its own: the caption's label and one
// window for each box. With the program's hints there is one box, at the right end, and
// clicking it ends the program as its close box does.
class BlackboxFrame : public WindowManagerFrame {};

TEST_F(BlackboxFrame, TitleBarHoldsTheCaptionAndACloseBoxOnly) {
  StartUnder({"blackbox", {"blackbox"}});
  if (IsSkipped())
    return;
  const TRect Client = Session->ClientRect(Window);
  // The frame's parts: the title bar is the one above the client area.
  TXWindow TitleBar = 0;
  for (const TXWindow Part : Session->Children(Session->TopLevel(Window)))
    if (Session->ClientRect(Part).Bottom <= Client.Top)
      TitleBar = Part;
  ASSERT_NE(TitleBar, 0u) << "no title bar above the client area";
  std::vector<TRect> Boxes;
  TRect Label;
  for (const TXWindow Part : Session->Children(TitleBar)) {
    const TRect R = Session->ClientRect(Part);
    (R.Width() > 2 * R.Height() ? Label : Boxes.emplace_back()) = R;
  }
  ASSERT_EQ(Boxes.size(), 1u) << "the title bar holds " << Boxes.size() << " boxes";
  EXPECT_GT(Boxes[0].Left, Label.Left) << "the box is not right of the caption";
  XDoTool({"mousemove", std::to_string((Boxes[0].Left + Boxes[0].Right) / 2),
           std::to_string((Boxes[0].Top + Boxes[0].Bottom) / 2), "click", "1"});
  const auto Code = Program->Wait(5s);
  ASSERT_TRUE(Code) << "the box did not close the program";
  EXPECT_EQ(*Code, 0);
}

} // namespace
