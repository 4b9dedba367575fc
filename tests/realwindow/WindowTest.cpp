// The probe's window as the X server and a window manager see it: place, size, hints, names,
// icon, protocols and show states.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "realwindow/ProbeFixture.h"

// X's names for the hint bits, after our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::vector<std::string> AtomNames(TXvfbSession& Session, const TXProperty& P) {
  std::vector<std::string> Names;
  for (long A : P.Items)
    Names.push_back(Session.AtomName(A));
  return Names;
}

bool Has(const std::vector<std::string>& Names, const std::string& Name) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

} // namespace

class ProbeWindow : public TProbeTest {
protected:
  void SetUp() override { StartProbe(); }
};

TEST_F(ProbeWindow, ClientAreaHasItsSizeAndItsCornerAtThePosition) {
  // Without a window manager the frame is the client: both corners at (483, 341).
  EXPECT_EQ(Session->ClientRect(Window), Bounds(483, 341, 268, 62));
  EXPECT_EQ(Session->FrameRect(Window), Bounds(483, 341, 268, 62));
}

TEST_F(ProbeWindow, NormalHintsFixTheSizeAndPlaceTheFrameCorner) {
  const TXSizeHints Hints = Session->NormalHints(Window);
  for (long Flag :
       {long(USPosition), long(PPosition), long(PMinSize), long(PMaxSize), long(PWinGravity)})
    EXPECT_TRUE(Hints.Flags & Flag) << "flag 0x" << std::hex << Flag << " in 0x" << Hints.Flags;
  EXPECT_EQ(Hints.X, 483);
  EXPECT_EQ(Hints.Y, 341);
  EXPECT_EQ(Hints.MinWidth, 268);
  EXPECT_EQ(Hints.MaxWidth, 268);
  EXPECT_EQ(Hints.MinHeight, 62);
  EXPECT_EQ(Hints.MaxHeight, 62);
  // North-west gravity: the position is that of the frame's outer corner.
  EXPECT_EQ(Hints.WinGravity, NorthWestGravity);
}

TEST_F(ProbeWindow, MotifHintsAskForADialogFrameWithACloseBoxOnly) {
  const TXProperty Motif = Session->Property(Window, "_MOTIF_WM_HINTS");
  ASSERT_TRUE(Motif.Exists);
  EXPECT_EQ(Motif.Format, 32);
  // flags: functions and decorations; functions: move and close; decorations: border and
  // title (no menu, no minimise or maximise box, no resize handles).
  EXPECT_EQ(Motif.Items, (std::vector<long>{0x3, 0x4 | 0x20, 0x2 | 0x8, 0, 0}));
}

TEST_F(ProbeWindow, ClassAndCaptionAreSet) {
  const TXProperty Class = Session->Property(Window, "WM_CLASS");
  EXPECT_EQ(Class.Type, "STRING");
  EXPECT_EQ(Class.Bytes, std::string("backendprobe\0Backendprobe\0", 26));
  const TXProperty NetName = Session->Property(Window, "_NET_WM_NAME");
  EXPECT_EQ(NetName.Type, "UTF8_STRING");
  EXPECT_EQ(NetName.Bytes, "Pelkarosh");
  EXPECT_EQ(Session->Property(Window, "WM_NAME").Bytes, "Pelkarosh");
}

TEST_F(ProbeWindow, IsFoundByItsClassAndByItsName) {
  EXPECT_EQ(Session->FindWindow("Backendprobe"), Window);
  EXPECT_EQ(Session->FindWindow("backendprobe"), Window);
  EXPECT_EQ(Session->FindWindow("Pelkarosh"), Window);
}

TEST_F(ProbeWindow, IconIsACopyWithOpaqueAlpha) {
  const TXProperty Icon = Session->Property(Window, "_NET_WM_ICON");
  ASSERT_EQ(Icon.Type, "CARDINAL");
  ASSERT_EQ(Icon.Items.size(), 2u + 32 * 32);
  EXPECT_EQ(Icon.Items[0], 32);
  EXPECT_EQ(Icon.Items[1], 32);
  int Wrong = 0;
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 32; ++X) {
      const unsigned long Expected =
          0xFF000000ul | unsigned(X * 8) << 16 | unsigned(Y * 8) << 8 | 0x40;
      const unsigned long Got = static_cast<unsigned long>(Icon.Items[2 + Y * 32 + X]) & 0xFFFFFFFF;
      if (Got != Expected && Wrong++ < 5)
        ADD_FAILURE() << "icon pixel (" << X << ", " << Y << ") is 0x" << std::hex << Got
                      << ", not 0x" << Expected;
    }
  EXPECT_EQ(Wrong, 0);
}

TEST_F(ProbeWindow, NamesItsProcessAndMachine) {
  const TXProperty Pid = Session->Property(Window, "_NET_WM_PID");
  ASSERT_EQ(Pid.Items.size(), 1u);
  EXPECT_EQ(Pid.Items[0], long(Probe->Pid()));
  char Host[256] = "";
  gethostname(Host, sizeof Host - 1);
  EXPECT_EQ(Session->Property(Window, "WM_CLIENT_MACHINE").Bytes, Host);
}

TEST_F(ProbeWindow, TakesPartInTheCloseAndPingProtocols) {
  const auto Protocols = AtomNames(*Session, Session->Property(Window, "WM_PROTOCOLS"));
  EXPECT_TRUE(Has(Protocols, "WM_DELETE_WINDOW"));
  EXPECT_TRUE(Has(Protocols, "_NET_WM_PING"));
  EXPECT_TRUE(Session->Ping(Window)) << "no answer to _NET_WM_PING";
  EXPECT_EQ(AtomNames(*Session, Session->Property(Window, "_NET_WM_WINDOW_TYPE")),
            std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"});
  EXPECT_FALSE(Session->Property(Window, "WM_TRANSIENT_FOR").Exists);
}

TEST_F(ProbeWindow, HasTheKeyboardFocusWithoutAWindowManager) {
  EXPECT_EQ(Session->FocusWindow(), Window);
}

TEST_F(ProbeWindow, SetCaptionChangesBothNames) {
  XDoTool({"key", "F2"});
  const std::string Caption = "Pelkarosh \xe2\x80\x93 \xce\xa9";
  EXPECT_TRUE(Eventually([&] {
    return Session->Property(Window, "_NET_WM_NAME").Bytes == Caption;
  })) << Session->Property(Window, "_NET_WM_NAME").Bytes;
  // WM_NAME cannot hold the dash and the omega in Latin-1: they go in compound text.
  const TXProperty Legacy = Session->Property(Window, "WM_NAME");
  EXPECT_EQ(Legacy.Type, "COMPOUND_TEXT");
  EXPECT_NE(Legacy.Bytes.find("Pelkarosh "), std::string::npos);
}

// The show state the window was created with, as the window manager finds it when the window is
// mapped.
struct TShowCase {
  const char* Name;
  long InitialState;            // WM_HINTS
  std::vector<std::string> Net; // _NET_WM_STATE
  friend void PrintTo(const TShowCase& C, std::ostream* Os) { *Os << C.Name; }
};

class ProbeShowState : public TProbeTest, public ::testing::WithParamInterface<TShowCase> {};

TEST_P(ProbeShowState, IsSetBeforeTheWindowIsMapped) {
  const TShowCase& C = GetParam();
  StartProbe({"--show", C.Name});
  const TXProperty Hints = Session->Property(Window, "WM_HINTS");
  ASSERT_GE(Hints.Items.size(), 3u);
  EXPECT_TRUE(Hints.Items[0] & StateHint);
  EXPECT_TRUE(Hints.Items[0] & InputHint);
  EXPECT_EQ(Hints.Items[1], 1) << "the window takes the input focus";
  EXPECT_EQ(Hints.Items[2], C.InitialState);
  EXPECT_EQ(AtomNames(*Session, Session->Property(Window, "_NET_WM_STATE")), C.Net);
}

INSTANTIATE_TEST_SUITE_P(
    States, ProbeShowState,
    ::testing::Values(TShowCase{"normal", NormalState, {}}, TShowCase{"minimized", IconicState, {}},
                      TShowCase{"maximized",
                                NormalState,
                                {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

class ProbeDialog : public TProbeTest {};

TEST_F(ProbeDialog, IsTransientForItsOwnerAndTypedAsADialog) {
  StartProbe({"--dialog"});
  // The dialog is announced before the focus that StartProbe waits for.
  TXWindow Dialog = 0;
  for (const std::string& Line : Probe->Lines())
    if (Line.rfind("Dialog ", 0) == 0)
      Dialog = TXWindow(TProbeEvent::Parse(Line).Number("window"));
  ASSERT_NE(Dialog, 0u);
  Session->WaitForViewable(Dialog);
  const TXProperty Owner = Session->Property(Dialog, "WM_TRANSIENT_FOR");
  ASSERT_EQ(Owner.Items.size(), 1u);
  EXPECT_EQ(TXWindow(Owner.Items[0]), Window);
  EXPECT_EQ(AtomNames(*Session, Session->Property(Dialog, "_NET_WM_WINDOW_TYPE")),
            std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
  EXPECT_EQ(Session->ClientRect(Dialog), Bounds(520, 420, 120, 40));
}

// With a window manager the frame, not the client, has its outer corner at the position.
TEST(ProbeUnderWindowManager, FrameCornerIsAtThePosition) {
  if (!TXvfbSession::HasProgram("icewm"))
    GTEST_SKIP() << "icewm is not installed (Debian package icewm)";
  TXvfbSession Session;
  Session.StartIceWm();
  auto Probe = Session.Spawn({ProbePath()});
  const TXWindow Probed = TXWindow(
      TProbeEvent::Parse(Probe->WaitForLine("Ready ", std::chrono::seconds(10))).Number("window"));
  Probe->WaitForLine("FocusIn ", std::chrono::seconds(10));
  const TRect Frame = Session.FrameRect(Probed);
  EXPECT_EQ(Frame.Left, 483);
  EXPECT_EQ(Frame.Top, 341);
  const TRect Client = Session.ClientRect(Probed);
  EXPECT_EQ(Client.Width(), 268);
  EXPECT_EQ(Client.Height(), 62);
  EXPECT_GT(Client.Top, Frame.Top) << "the title bar is above the client area";
}

// A window the launcher starts minimised reaches the program as Minimized once the window
// manager has iconified it, and its return from the icon as Restored, under each window manager
// a test can run. (The dialog frame offers no minimise box, so the launcher's state is the way a
// user gets the window minimised.)
TEST(ProbeUnderWindowManager, ReportsMinimizedAndRestored) {
  for (const std::string Manager : {"icewm", "openbox"}) {
    SCOPED_TRACE(Manager);
    if (!TXvfbSession::HasProgram(Manager))
      GTEST_SKIP() << Manager << " is not installed (Debian package " << Manager << ")";
    TXvfbSession Session;
    if (Manager == "icewm")
      Session.StartIceWm();
    else
      Session.StartOpenbox();
    auto Probe = Session.Spawn({ProbePath(), "--show", "minimized"});
    const long Id =
        TProbeEvent::Parse(Probe->WaitForLine("Ready ", std::chrono::seconds(10))).Number("window");
    const std::string Minimized = Probe->WaitForLine("Minimized ", std::chrono::seconds(10));
    EXPECT_EQ(TProbeEvent::Parse(Minimized).Number("window"), Id);
    Session.XDoTool({"windowactivate", "--sync", std::to_string(Id)});
    const std::string Restored = Probe->WaitForLine("Restored ", std::chrono::seconds(10));
    EXPECT_EQ(TProbeEvent::Parse(Restored).Number("window"), Id);
  }
}

// What the accessibility bridge asks of the backend: where the client area is on the screen,
// after a move too, and the accessibility bus the root window announces.
TEST_F(ProbeWindow, ReportsItsScreenOriginAndTheRootWindowsBusAddress) {
  XDoTool({"windowmove", "%W", "100", "200"});
  ASSERT_TRUE(Eventually([&] { return Session->ClientRect(Window).Left == 100; }));
  auto SetProperty = Session->Spawn({"xprop", "-root", "-f", "AT_SPI_BUS", "8s", "-set",
                                     "AT_SPI_BUS", "unix:path=/tmp/at-spi bus"});
  ASSERT_EQ(SetProperty->Wait(std::chrono::seconds(10)), 0) << SetProperty->ErrorOutput();
  XDoTool({"key", "F3"});
  const TProbeEvent Origin = EventsUntil("Origin").back();
  const TRect Client = Session->ClientRect(Window);
  EXPECT_EQ(Origin.Number("known"), 1);
  EXPECT_EQ(Origin.Number("x"), Client.Left);
  EXPECT_EQ(Origin.Number("y"), Client.Top);
  EXPECT_EQ(Client.Top, 200);
  EXPECT_EQ(Origin.Field("atspibus"), "unix:path=/tmp/at-spi bus");
}
