// The program on a Wayland compositor: a private headless sway, the program and AppProbe (the
// same program printing its buttons' events) chosen onto it by the environment alone (DISPLAY
// unset, no PELKAROSH_BACKEND), real keys from wtype, a real pointer device moved by sway, and the
// window's pixels read back with grim and compared with tests/golden/.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backend/TitleBar.h"
#include "graphics/Bitmap.h"
#include "graphics/Color.h"
#include "graphics/PngFile.h"
#include "realwindow/OwnTitleBarLook.h"
#include "realwindow/SwaySession.h"
#include "support/Golden.h"
#include "support/SamePixels.h"
#include "support/TestName.h"

using namespace std::chrono_literals;

namespace {

enum class TApp { Program, Probe };

std::string AppPath(TApp App) {
  return App == TApp::Program ? PELKAROSH_PROGRAM : PELKAROSH_APP_PROBE;
}

// Places in the window, in design pixels: a point on each button, and one in the form between
// them (the buttons are 249 x 17 at (8, 16) and (8, 40)).
constexpr TPoint kOnUpper{200, 20};
constexpr TPoint kBelowWindow{100, 200};

class WaylandWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TSwaySession::Available())
      GTEST_SKIP() << "sway, grim or wtype is not installed (Debian packages sway, grim, wtype)";
  }

  // A session at Scale with the program (or the probe) on it, its window found; with the probe,
  // once the upper button has the focus.
  void Start(TApp App, int Scale = 1, TEnvironmentEdits Edits = {}) {
    Scale_ = Scale;
    Session = std::make_unique<TSwaySession>(Scale);
    Program = Session->Spawn({AppPath(App)}, Edits);
    const auto Found = Session->FindWindow(Program->Pid());
    ASSERT_TRUE(Found) << "no window; the program's standard error: " << Program->ErrorOutput();
    Window = *Found;
    if (App == TApp::Probe)
      AwaitLine("focus XPButton1");
  }

  void AwaitLine(const std::string& Line) {
    try {
      Program->WaitForLine(Line, 5s);
    } catch (const std::runtime_error& E) {
      FAIL() << E.what();
    }
  }

  // The window's client area as it is on the output, shrunk back to design pixels.
  TBitmap GrabClient() {
    const TBitmap Device = Session->Grab(Window.Client);
    if (Scale_ == 1)
      return Device;
    std::string Fault;
    TBitmap Design = ShrinkBlocks(Device, Scale_, Fault);
    return Fault.empty() ? Design : Device;
  }

  // Waits until the window shows tests/golden/<Golden>.png, but for Mask (in design pixels:
  // where the compositor draws its cursor); fails the test otherwise, writing the last picture.
  void ExpectLook(const std::string& Golden, std::optional<TRect> Mask = std::nullopt) {
    const TBitmap Want = LoadGolden(Golden);
    TBitmap Got;
    const auto Deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      Got = GrabClient();
      if (Mask && Got.Width() == Want.Width() && Got.Height() == Want.Height())
        for (int Y = std::max(0, Mask->Top); Y < std::min(Want.Height(), Mask->Bottom); ++Y)
          for (int X = std::max(0, Mask->Left); X < std::min(Want.Width(), Mask->Right); ++X)
            Got.ScanLine(Y)[X] = Want.PixelAt(X, Y);
      if (SamePixels(Got, Want) || std::chrono::steady_clock::now() > Deadline)
        break;
      std::this_thread::sleep_for(50ms);
    }
    const std::string Difference =
        CompareWithReference(Got, Golden, CurrentTestName() + "." + std::to_string(++Looks));
    EXPECT_EQ(Difference, "") << "the window does not look like " << Golden;
  }

  // Where the cursor shows with the pointer at P: its image hangs below and right of P.
  static TRect CursorAt(TPoint P) { return Rect(P.X - 8, P.Y - 8, P.X + 32, P.Y + 32); }

  void MovePointer(TPoint P) {
    Session->MovePointer(Window.Client.Left + P.X, Window.Client.Top + P.Y);
  }

  std::unique_ptr<TSwaySession> Session;
  std::unique_ptr<TChildProcess> Program;
  TSwayWindow Window;
  int Scale_ = 1;
  int Looks = 0;
};

// The window sway shows: a native Wayland client (DISPLAY, even one that names an X server that
// is not there, is not tried while a compositor answers), floating at its fixed size, with its
// title and app_id, focused, and the start look.
TEST_F(WaylandWindow, StartsWithItsTitleAppIdSizeAndLook) {
  Start(TApp::Program, 1, {{"DISPLAY", ":4999"}});
  EXPECT_EQ(Window.AppId, "pelkarosh");
  EXPECT_EQ(Window.Title, "Pelkarosh");
  EXPECT_EQ(Window.Client.Width(), 268);
  EXPECT_EQ(Window.Client.Height(), 62);
  EXPECT_TRUE(Window.Floating) << "a window of fixed size floats";
  EXPECT_TRUE(Window.Focused);
  EXPECT_TRUE(Program->Maps("libwayland-client"));
  ExpectLook("start");
  EXPECT_EQ(Program->ErrorOutput(), "");
}

// On Wayland the program maps nothing of X11: not libX11, nor the libraries it brings (libxcb,
// libXau, libXdmcp), nor the X extensions' libraries, even with DISPLAY set and once the first
// frame is shown (after which the X11 backend would open libXext and libSM).
TEST_F(WaylandWindow, LoadsNothingOfX11) {
  Start(TApp::Program, 1, {{"DISPLAY", ":4999"}});
  ExpectLook("start");
  for (const char* Library :
       {"libX11", "libxcb", "libXau", "libXdmcp", "libXext", "libSM", "libICE"})
    EXPECT_FALSE(Program->Maps(Library)) << Library << " is mapped";
  EXPECT_EQ(Program->ErrorOutput(), "");
}

// At scale 2 every design pixel is a 2 x 2 block of the output's pixels, and the blocks are the
// start look. The buffers are 536 x 124 from the first frame on (the protocol's log says so): the
// compositor does not magnify a smaller one.
TEST_F(WaylandWindow, AtScaleTwoEachPixelIsABlock) {
  Start(TApp::Program, 2, {{"WAYLAND_DEBUG", "1"}});
  EXPECT_EQ(Window.Client.Width(), 268) << "in logical pixels";
  const TBitmap Device = Session->Grab(Window.Client);
  ASSERT_EQ(Device.Width(), 536);
  ASSERT_EQ(Device.Height(), 124);
  std::string Fault;
  const TBitmap Design = ShrinkBlocks(Device, 2, Fault);
  EXPECT_EQ(Fault, "");
  if (Fault.empty()) {
    EXPECT_EQ(CompareWithReference(Design, "start", CurrentTestName()), "");
  }
  Program->Signal(SIGTERM);
  ASSERT_EQ(Program->Wait(10s), 0);
  const std::string Log = Program->ErrorOutput();
  EXPECT_NE(Log.find("create_buffer(new id wl_buffer@"), std::string::npos) << Log;
  for (std::size_t At = Log.find("create_buffer("); At != std::string::npos;
       At = Log.find("create_buffer(", At + 1)) {
    const std::string Call = Log.substr(At, Log.find('\n', At) - At);
    EXPECT_NE(Call.find(", 0, 536, 124, 2144, "), std::string::npos) << Call;
  }
  EXPECT_EQ(Log.find("set_buffer_scale(1)"), std::string::npos) << "a frame at scale 1";
}

// The pointer: over the upper button the orange frame, pressed the pressed face, released inside
// one click, and away again the start look. Over the window the pointer shows the theme's arrow,
// which the program sets (the protocol's log shows it).
TEST_F(WaylandWindow, HoverPressAndClickWithThePointer) {
  Start(TApp::Probe, 1, {{"WAYLAND_DEBUG", "1"}});
  Session->AddPointer();
  MovePointer(kOnUpper);
  AwaitLine("enter XPButton1");
  ExpectLook("hover-upper", CursorAt(kOnUpper));
  Session->PressButton();
  AwaitLine("mousedown XPButton1 button=left");
  ExpectLook("pressed-upper", CursorAt(kOnUpper));
  Session->ReleaseButton();
  AwaitLine("click XPButton1");
  ExpectLook("hover-upper", CursorAt(kOnUpper));
  MovePointer(kBelowWindow);
  AwaitLine("leave XPButton1");
  ExpectLook("start");
  const std::string Log = Program->ErrorOutput();
  EXPECT_NE(Log.find(".set_cursor("), std::string::npos) << "no cursor set on entry";
  EXPECT_EQ(Log.find("no cursor image"), std::string::npos) << Log;
}

// The keyboard, through keyboards that come and go (each wtype run adds one): Tab and Shift+Tab
// move the focus, Space and Enter click, and Space held past the repeat delay clicks once.
TEST_F(WaylandWindow, TabShiftTabSpaceAndEnter) {
  Start(TApp::Probe);
  Session->Type({"-k", "Tab"});
  AwaitLine("focus XPButton2");
  ExpectLook("focused-lower");
  Session->Type({"-M", "shift", "-k", "Tab", "-m", "shift"});
  AwaitLine("focus XPButton1");
  ExpectLook("start");
  Session->Type({"-k", "space"});
  AwaitLine("click XPButton1");
  Session->Type({"-k", "Return"});
  AwaitLine("click XPButton1");
  Session->Type({"-P", "space", "-s", "1500", "-p", "space"});
  AwaitLine("click XPButton1");
  Session->Type({"-k", "Tab"});
  AwaitLine("focus XPButton2");
  int Clicks = 0, SpaceDowns = 0;
  for (const std::string& Line : Program->Lines()) {
    Clicks += Line.rfind("click ", 0) == 0;
    SpaceDowns += Line.rfind("keydown XPButton1 key=0x20 ", 0) == 0;
  }
  EXPECT_EQ(Clicks, 3) << "Space, Enter and the held Space: one click each";
  EXPECT_GT(SpaceDowns, 2) << "the held Space did not repeat";
}

// Another window taking the keyboard while Space holds the upper button down ends the press
// without a click (the inactive window shows no pressed face), and the release that follows goes
// to the other window; given the keyboard back, the window shows the start look.
TEST_F(WaylandWindow, AnotherWindowTakingTheKeyboardEndsAPressWithoutAClick) {
  Start(TApp::Probe);
  auto Held = Session->Spawn({"wtype", "-s", "50", "-P", "space", "-s", "2500", "-p", "space"});
  AwaitLine("keydown XPButton1 key=0x20");
  ExpectLook("pressed-upper");
  auto Other = Session->Spawn({AppPath(TApp::Program)});
  ASSERT_TRUE(Session->FindWindow(Other->Pid()));
  // sway centres both: the other one goes out of the way.
  Session->SwayMsg({"[pid=" + std::to_string(Other->Pid()) + "]", "move", "position", "0", "0"});
  ExpectLook("inactive-window");
  ASSERT_TRUE(Held->Wait(10s));
  Session->SwayMsg({"[pid=" + std::to_string(Program->Pid()) + "]", "focus"});
  ExpectLook("start");
  Session->Type({"-k", "Tab"});
  AwaitLine("focus XPButton2");
  for (const std::string& Line : Program->Lines())
    EXPECT_NE(Line.rfind("click ", 0), 0u) << Line;
}

// An error in a click's handler shows the error box as a second window, captioned with the
// application's title, floating, the main window its parent (the protocol's log shows it); Enter
// on its OK closes it at once, and the main window takes the keyboard again.
TEST_F(WaylandWindow, TheErrorBoxIsASecondWindowClosedByItsOk) {
  Start(TApp::Probe, 1, {{"PELKAROSH_PROBE_RAISE", "XPButton1"}, {"WAYLAND_DEBUG", "1"}});
  Session->Type({"-k", "space"});
  AwaitLine("click XPButton1");
  std::vector<TSwayWindow> Windows;
  for (auto Until = std::chrono::steady_clock::now() + 5s;
       Windows.size() < 2 && std::chrono::steady_clock::now() < Until;
       std::this_thread::sleep_for(50ms))
    Windows = Session->Windows(Program->Pid());
  ASSERT_EQ(Windows.size(), 2u) << "no error box";
  const TSwayWindow& Box = Windows[0].Title == "Pelkarosh" ? Windows[1] : Windows[0];
  EXPECT_EQ(Box.Title, "Appprobe");
  EXPECT_TRUE(Box.Floating);
  EXPECT_TRUE(Box.Focused);
  EXPECT_GE(Box.Client.Width(), 160) << "the box's least width";
  Session->Type({"-k", "Return"});
  for (auto Until = std::chrono::steady_clock::now() + 5s;
       Windows.size() > 1 && std::chrono::steady_clock::now() < Until;
       std::this_thread::sleep_for(50ms))
    Windows = Session->Windows(Program->Pid());
  EXPECT_EQ(Windows.size(), 1u) << "the error box is still there after its OK";
  Session->Type({"-k", "Tab"});
  AwaitLine("focus XPButton2");
  EXPECT_NE(Program->ErrorOutput().find(".set_parent(xdg_toplevel@"), std::string::npos)
      << "the box has no parent";
}

// Accelerators: Alt with a caption's underlined letter clicks that button.
TEST_F(WaylandWindow, AltWithACaptionsLetterClicksItsButton) {
  Start(TApp::Probe, 1, {{"PELKAROSH_PROBE_CAPTIONS", "&Vo Veva|Z&ovovar"}});
  Session->Type({"-M", "alt", "-k", "o", "-m", "alt"});
  AwaitLine("click XPButton2");
  Session->Type({"-M", "alt", "-k", "v", "-m", "alt"});
  AwaitLine("click XPButton1");
}

// Compose sequences: a dead accent or the compose key (Multi_key) and a letter type the composed
// character, which reaches the form as the focused button's accelerator; a sequence that no
// table holds types nothing, not even its last letter. The table is en_US.UTF-8's, and no
// ~/.XCompose of the user's is read (HOME is an empty folder).
TEST_F(WaylandWindow, ComposedCharactersReachTheFormAndCancelledSequencesNothing) {
  Start(TApp::Probe, 1,
        {{"PELKAROSH_PROBE_CAPTIONS", "&\xc3\xa9"
                                      "clair|&Xylo"},
         {"LC_ALL", "en_US.UTF-8"},
         {"HOME", "/nonexistent"},
         {"XDG_CONFIG_HOME", "/nonexistent"},
         {"XCOMPOSEFILE", std::nullopt}});
  for (const std::vector<std::string>& Keys :
       {std::vector<std::string>{"-k", "dead_acute", "-k", "e"},
        std::vector<std::string>{"-k", "Multi_key", "-k", "apostrophe", "-k", "e"}}) {
    SCOPED_TRACE(Keys[1]);
    Session->Type(Keys);
    AwaitLine("click XPButton1");
  }
  Session->Type({"-M", "alt", "-k", "dead_acute", "-k", "x", "-m", "alt"});
  Session->Type({"-M", "alt", "-k", "x", "-m", "alt"});
  AwaitLine("click XPButton2");
  int Clicks = 0;
  for (const std::string& Line : Program->Lines())
    Clicks += Line == "click XPButton2";
  EXPECT_EQ(Clicks, 1) << "the cancelled sequence typed its x";
  EXPECT_EQ(Program->ErrorOutput(), "");
}

// Where the locale has no compose table, keys type what they type alone, and one line says so
// once, at the first dead key (the table is not looked for before: a start and other keys do
// not need it).
TEST_F(WaylandWindow, WithoutAComposeTableKeysTypeAloneAndOneLineSaysSo) {
  Start(TApp::Probe, 1,
        {{"PELKAROSH_PROBE_CAPTIONS", "&\xc3\xa9"
                                      "clair|&Xylo"},
         {"LC_ALL", "xx_XX.UTF-8"},
         {"HOME", "/nonexistent"},
         {"XDG_CONFIG_HOME", "/nonexistent"},
         {"XCOMPOSEFILE", std::nullopt}});
  Session->Type({"-M", "alt", "-k", "x", "-m", "alt"});
  AwaitLine("click XPButton2");
  EXPECT_EQ(Program->ErrorOutput(), "") << "the table was looked for before a dead key";
  for (int I = 0; I < 2; ++I) {
    Session->Type({"-M", "alt", "-k", "dead_acute", "-k", "x", "-m", "alt"});
    AwaitLine("click XPButton2");
  }
  EXPECT_EQ(Program->ErrorOutput(),
            "no compose sequences: no compose table for the locale \"xx_XX.UTF-8\"\n");
}

// A press dragged out of the button and released outside the window is no click: the pointer
// stays the window's while the button is held, and the release ends the press there.
TEST_F(WaylandWindow, APressDraggedOutIsNoClick) {
  Start(TApp::Probe);
  Session->AddPointer();
  MovePointer(kOnUpper);
  AwaitLine("enter XPButton1");
  Session->PressButton();
  AwaitLine("mousedown XPButton1 button=left");
  Session->MovePointerBy(0, kBelowWindow.Y - kOnUpper.Y);
  AwaitLine("leave XPButton1");
  Session->ReleaseButton();
  AwaitLine("mouseup XPButton1 button=left");
  ExpectLook("start");
  for (const std::string& Line : Program->Lines())
    EXPECT_NE(Line.rfind("click ", 0), 0u) << Line;
}

// Frames go into two buffers, each drawn again only once the compositor has released it, and a
// change damages only its part: the protocol's log of a run with keys that repaint the buttons.
TEST_F(WaylandWindow, FramesGoOnlyIntoReleasedBuffersAndDamageTheirChange) {
  Start(TApp::Probe, 1, {{"WAYLAND_DEBUG", "1"}});
  for (int I = 0; I < 3; ++I) {
    Session->Type({"-k", "Tab"});
    AwaitLine("focus XPButton2");
    Session->Type({"-k", "Tab"});
    AwaitLine("focus XPButton1");
  }
  ExpectLook("start");
  Program->Signal(SIGTERM);
  ASSERT_EQ(Program->Wait(10s), 0);
  std::istringstream Log(Program->ErrorOutput());
  std::set<std::string> Busy, Created;
  int Attaches = 0, WholeDamages = 0;
  for (std::string Line; std::getline(Log, Line);) {
    const auto Id = [&](std::size_t From) {
      const std::size_t At = Line.find("wl_buffer@", From);
      return At == std::string::npos ? std::string()
                                     : Line.substr(At, Line.find_first_of(",).", At) - At);
    };
    if (Line.find("create_buffer(new id ") != std::string::npos) {
      Created.insert(Id(Line.find("new id ")));
    } else if (Line.find(".release()") != std::string::npos) {
      Busy.erase(Id(0));
    } else if (Line.find("wl_surface@") != std::string::npos &&
               Line.find(".attach(wl_buffer@") != std::string::npos) {
      const std::string Buffer = Id(Line.find(".attach("));
      EXPECT_FALSE(Busy.count(Buffer)) << Buffer << " drawn while the compositor had it: " << Line;
      Busy.insert(Buffer);
      ++Attaches;
    } else if (Line.find(".damage_buffer(0, 0, 268, 62)") != std::string::npos) {
      ++WholeDamages;
    }
  }
  EXPECT_EQ(Created.size(), 2u) << "two buffers, reused";
  EXPECT_GE(Attaches, 7) << "a frame for each focus change";
  EXPECT_EQ(WholeDamages, 1) << "only the first frame damages the whole window";
}

// Idle after a held key, the program uses no processor time and gets no key events: the repeat
// timer runs only while the key is held (the keyboard that typed it stays on the seat meanwhile:
// wtype waits 5 s after the release).
TEST_F(WaylandWindow, IdleAfterAHeldKeyUsesNoCpu) {
  Start(TApp::Probe);
  auto Typing = Session->Spawn(
      {"wtype", "-s", "50", "-P", "space", "-s", "1000", "-p", "space", "-s", "5000"});
  AwaitLine("leave XPButton1"); // the release's last event: the hover Space set goes
  EXPECT_EQ(Program->ActivityWhileIdle(300ms, 3s), "") << "while idle";
  EXPECT_TRUE(Typing->Running()) << "the keyboard went before the idle time ended";
}

// sway's kill asks the window to close (xdg_toplevel.close): the program ends with 0.
TEST_F(WaylandWindow, ClosedByTheCompositorEndsWithZero) {
  Start(TApp::Program);
  Session->SwayMsg({"[pid=" + std::to_string(Program->Pid()) + "]", "kill"});
  const auto Code = Program->Wait(10s);
  ASSERT_TRUE(Code) << "the program is still running after the close";
  EXPECT_EQ(*Code, 0);
  EXPECT_EQ(Program->ErrorOutput(), "");
}

// A compositor that goes away ends the program with one line and exit code 1.
TEST_F(WaylandWindow, ACompositorThatGoesEndsTheProgramWithOneLine) {
  Start(TApp::Program);
  const std::string Socket = Session->Socket();
  Session->KillCompositor();
  const auto Code = Program->Wait(10s);
  ASSERT_TRUE(Code) << "the program is still running without its compositor";
  EXPECT_EQ(*Code, 1);
  EXPECT_EQ(Program->ErrorOutput(),
            "lost the connection to the Wayland compositor \"" + Socket + "\" (Broken pipe)\n");
}

// A size the compositor imposes is obeyed: the window takes it, its frame at the top left and the
// rest in the form's colour. (sway's size is the container's, its title bar and borders included.)
TEST_F(WaylandWindow, AForcedSizeIsObeyedTheRestInTheFormsColour) {
  Start(TApp::Program);
  ExpectLook("start");
  Session->SwayMsg({"[pid=" + std::to_string(Program->Pid()) + "]", "resize", "set", "400", "200"});
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  while (Window.Client.Width() == 268 && std::chrono::steady_clock::now() < Deadline) {
    std::this_thread::sleep_for(50ms);
    Window = *Session->FindWindow(Program->Pid());
  }
  ASSERT_GT(Window.Client.Width(), 268);
  ASSERT_GT(Window.Client.Height(), 62);
  const TBitmap Start = LoadGolden("start");
  const TPixel Grey = ColorToPixel(clAppWorkSpace);
  std::string Fault = "not looked at";
  for (auto Until = std::chrono::steady_clock::now() + 5s;
       !Fault.empty() && std::chrono::steady_clock::now() < Until;) {
    const TBitmap Got = GrabClient();
    Fault.clear();
    for (int Y = 0; Y < Got.Height() && Fault.empty(); ++Y)
      for (int X = 0; X < Got.Width() && Fault.empty(); ++X) {
        const bool InFrame = X < Start.Width() && Y < Start.Height();
        const TPixel Want = InFrame ? Start.PixelAt(X, Y) : Grey;
        if ((Got.PixelAt(X, Y) & 0xFFFFFF) != (Want & 0xFFFFFF))
          Fault = "pixel (" + std::to_string(X) + ", " + std::to_string(Y) + ")";
      }
  }
  EXPECT_EQ(Fault, "") << "the forced size does not show the frame and the form's colour";
}

// A compositor that leaves the decorations to the window: sway's `border csd` sends
// xdg-decoration's client-side mode, and the window draws its own title bar above the client
// area in the same surface.
class WaylandOwnTitleBar : public WaylandWindow {
protected:
  static constexpr int kBar = kTitleBarStyle.Height;

  // The window started, then told to draw its decorations; Window is then the whole surface.
  void StartWithOwnBar(TApp App, int Scale = 1, TEnvironmentEdits Edits = {}) {
    Start(App, Scale, Edits);
    if (HasFatalFailure())
      return;
    Session->SwayMsg({"[pid=" + std::to_string(Program->Pid()) + "]", "border", "csd"});
    for (auto Until = std::chrono::steady_clock::now() + 5s;
         Window.Client.Height() != 62 + kBar && std::chrono::steady_clock::now() < Until;
         std::this_thread::sleep_for(50ms))
      Window = *Session->FindWindow(Program->Pid());
    ASSERT_EQ(Window.Client.Height(), 62 + kBar) << "the window did not grow by its title bar";
    ASSERT_EQ(Window.Client.Width(), 268);
  }

  // Points of the surface: on the caption, on the close box, and a point of the client area.
  TPoint OnCaption() const { return {100, kBar / 2}; }
  TPoint OnCloseBox() const {
    const TRect Box = TitleBarCloseBox(268);
    return {(Box.Left + Box.Right) / 2, (Box.Top + Box.Bottom) / 2};
  }
  static TPoint InClient(TPoint P) { return {P.X, P.Y + kBar}; }

  // The program's standard error once it holds What (a request in the protocol's log), or after
  // 5 s.
  std::string AwaitLog(const std::string& What) {
    std::string Log;
    for (auto Until = std::chrono::steady_clock::now() + 5s;
         Log.find(What) == std::string::npos && std::chrono::steady_clock::now() < Until;
         std::this_thread::sleep_for(20ms))
      Log = Program->ErrorOutput();
    return Log;
  }

  // Waits until the surface shows the bar in State above the client area's reference image
  // Golden, but for Mask (the surface's coordinates: where the compositor draws its cursor);
  // fails the test otherwise, writing the last bar seen.
  void ExpectBarAbove(TTitleBarState State, const std::string& Golden = "start",
                      std::optional<TRect> Mask = std::nullopt) {
    const TBitmap Bar = ExpectedOwnTitleBar(State);
    const TBitmap Client = LoadGolden(Golden);
    TBitmap Got, GotBar;
    for (auto Until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < Until; std::this_thread::sleep_for(50ms)) {
      Got = GrabClient();
      if (Got.Height() != 62 + kBar)
        continue;
      if (Mask)
        for (int Y = std::max(0, Mask->Top); Y < std::min(Got.Height(), Mask->Bottom); ++Y)
          for (int X = std::max(0, Mask->Left); X < std::min(Got.Width(), Mask->Right); ++X)
            Got.ScanLine(Y)[X] = Y < kBar ? Bar.PixelAt(X, Y) : Client.PixelAt(X, Y - kBar);
      GotBar = PictureRows(Got, 0, kBar);
      if (SamePixels(GotBar, Bar) && SamePixels(PictureRows(Got, kBar, 62), Client))
        break;
    }
    ASSERT_EQ(Got.Height(), 62 + kBar);
    const std::string Output = CurrentTestName() + "." + std::to_string(++Looks);
    if (!SamePixels(GotBar, Bar))
      SaveBitmapToPng(GotBar, TestOutputPath(Output + ".bar.png"));
    EXPECT_EQ(PixelDifference(GotBar, Bar), "")
        << "the title bar is not the bar's look (" << Output << ".bar.png)";
    EXPECT_EQ(CompareWithReference(PictureRows(Got, kBar, 62), Golden, Output), "")
        << "the client area below the bar is not " << Golden;
  }
  void ExpectBarAboveStart() { ExpectBarAbove({}); }
};

// The bar above the start look at scale 1 and 2 (every design pixel a block).
TEST_F(WaylandOwnTitleBar, ShowsTheCaptionAndACloseBoxAboveTheUnchangedClientArea) {
  for (const int Scale : {1, 2}) {
    SCOPED_TRACE("scale " + std::to_string(Scale));
    StartWithOwnBar(TApp::Program, Scale);
    if (HasFatalFailure())
      return;
    ExpectBarAboveStart();
    EXPECT_EQ(Program->ErrorOutput(), "");
    Program.reset();
    Session.reset();
  }
}

// The pointer in the client area is the form's, offset by the bar: the upper button's hover,
// press and click. On the bar it is not: the form sees the pointer leave, and a press there is
// no press of the form's.
TEST_F(WaylandOwnTitleBar, ThePointerBelowTheBarIsTheFormsInItsOwnCoordinates) {
  StartWithOwnBar(TApp::Probe);
  if (HasFatalFailure())
    return;
  Session->AddPointer();
  MovePointer(InClient(kOnUpper));
  AwaitLine("enter XPButton1");
  Session->PressButton();
  AwaitLine("mousedown XPButton1 button=left");
  Session->ReleaseButton();
  AwaitLine("click XPButton1");
  // Just above the button's top (16) in the client area, and then on the bar above it, where
  // the surface's coordinates would be the button's if they reached the form unchanged.
  MovePointer(InClient({kOnUpper.X, 15}));
  AwaitLine("leave XPButton1");
  MovePointer(InClient(kOnUpper));
  AwaitLine("enter XPButton1");
  MovePointer({kOnUpper.X, kBar - 1});
  AwaitLine("leave XPButton1");
  Session->PressButton("button3");
  Session->ReleaseButton("button3");
  MovePointer(InClient(kOnUpper));
  AwaitLine("enter XPButton1");
  for (const std::string& Line : Program->Lines())
    EXPECT_EQ(Line.find("button=right"), std::string::npos) << "the bar's press reached the form";
}

// A press on the caption and a drag move the window (xdg_toplevel.move): sway's tree shows it
// at its new place, and the window looks as before. (The drag waits for the program's request,
// which the protocol's log shows: sway moves the window only from then on.)
TEST_F(WaylandOwnTitleBar, ADragOnTheBarMovesTheWindow) {
  StartWithOwnBar(TApp::Program, 1, {{"WAYLAND_DEBUG", "1"}});
  if (HasFatalFailure())
    return;
  const TRect Before = Window.Client;
  Session->AddPointer();
  MovePointer(OnCaption());
  Session->PressButton();
  AwaitLog(".move(wl_seat@");
  Session->MovePointerBy(-150, -120);
  Session->ReleaseButton();
  for (auto Until = std::chrono::steady_clock::now() + 5s;
       Window.Client == Before && std::chrono::steady_clock::now() < Until;
       std::this_thread::sleep_for(50ms))
    Window = *Session->FindWindow(Program->Pid());
  EXPECT_EQ(Window.Client.Left, Before.Left - 150);
  EXPECT_EQ(Window.Client.Top, Before.Top - 120);
  EXPECT_EQ(Window.Client.Width(), 268);
  EXPECT_EQ(Window.Client.Height(), 62 + kBar);
  Session->MovePointer(0, 0); // the cursor away from the picture
  ExpectBarAboveStart();
  EXPECT_TRUE(Program->Running());
}

// A right click on the bar asks for the compositor's window menu (sway has none: the protocol's
// log is the witness), and the window stays.
TEST_F(WaylandOwnTitleBar, ARightClickOnTheBarAsksForTheWindowMenu) {
  StartWithOwnBar(TApp::Program, 1, {{"WAYLAND_DEBUG", "1"}});
  if (HasFatalFailure())
    return;
  Session->AddPointer();
  MovePointer(OnCaption());
  Session->PressButton("button3");
  Session->ReleaseButton("button3");
  const std::string Log = AwaitLog(".show_window_menu(wl_seat@");
  EXPECT_NE(Log.find(".show_window_menu(wl_seat@"), std::string::npos) << "no window menu asked";
  EXPECT_EQ(Log.find(".move(wl_seat@"), std::string::npos) << "a right click moved the window";
  EXPECT_TRUE(Program->Running());
}

// Another window taking the keyboard dims the bar and its caption (and the client area shows the
// form's inactive look); given the keyboard back, the bar is the active one again.
TEST_F(WaylandOwnTitleBar, ItsBarIsDimmerWhileAnotherWindowHasTheKeyboard) {
  StartWithOwnBar(TApp::Program);
  if (HasFatalFailure())
    return;
  ExpectBarAbove({true});
  auto Other = Session->Spawn({AppPath(TApp::Program)});
  ASSERT_TRUE(Session->FindWindow(Other->Pid()));
  // sway centres both: the other one goes out of the way.
  Session->SwayMsg({"[pid=" + std::to_string(Other->Pid()) + "]", "move", "position", "0", "0"});
  Session->SwayMsg({"[pid=" + std::to_string(Other->Pid()) + "]", "focus"});
  ExpectBarAbove({false}, "inactive-window");
  Session->SwayMsg({"[pid=" + std::to_string(Program->Pid()) + "]", "focus"});
  ExpectBarAbove({true});
  EXPECT_EQ(Program->ErrorOutput(), "");
}

// The close box: lighter under the pointer, darker with its cross a step down while pressed,
// and normal while the held button is off it; a press on it released elsewhere closes nothing;
// pressed and released on it, the window closes as its close box would, and the program ends
// with 0. (The pointer is near the box's lower right corner, so that the cursor's image, which
// hangs below and right of it, leaves most of the box to be seen.)
TEST_F(WaylandOwnTitleBar, ItsCloseBoxShowsThePointerAndEndsTheProgramWithZero) {
  StartWithOwnBar(TApp::Program);
  if (HasFatalFailure())
    return;
  const TRect Box = TitleBarCloseBox(268);
  const TPoint OnBox = {Box.Right - 3, Box.Bottom - 3};
  const TPoint BelowBox = InClient({OnBox.X, 30});
  Session->AddPointer();
  MovePointer(OnBox);
  ExpectBarAbove({true, TCloseBoxState::Hot}, "start", CursorAt(OnBox));
  Session->PressButton();
  ExpectBarAbove({true, TCloseBoxState::Pressed}, "start", CursorAt(OnBox));
  // A held button's grab follows motion, not a warp.
  Session->MovePointerBy(0, BelowBox.Y - OnBox.Y);
  ExpectBarAbove({true, TCloseBoxState::Normal}, "start", CursorAt(BelowBox));
  Session->MovePointerBy(0, OnBox.Y - BelowBox.Y);
  ExpectBarAbove({true, TCloseBoxState::Pressed}, "start", CursorAt(OnBox));
  Session->MovePointerBy(0, BelowBox.Y - OnBox.Y);
  Session->ReleaseButton();
  ExpectBarAbove({true, TCloseBoxState::Normal}, "start", CursorAt(BelowBox));
  ASSERT_TRUE(Program->Running()) << "a press on the close box released elsewhere closed it";
  MovePointer(OnCaption());
  ExpectBarAbove({true, TCloseBoxState::Normal}, "start", CursorAt(OnCaption()));
  MovePointer(OnCloseBox());
  Session->PressButton();
  Session->ReleaseButton();
  const auto Code = Program->Wait(10s);
  ASSERT_TRUE(Code) << "the program is still running after a click on its close box";
  EXPECT_EQ(*Code, 0);
  EXPECT_EQ(Program->ErrorOutput(), "");
}

} // namespace
