// The program end to end in a real window: started on a private Xvfb (and under icewm), driven
// with real input through xdotool, and read back from the screen. Every scenario is one row of
// one table: how the program starts, the steps taken, and the clicks the buttons must report;
// starting without a display, which needs no session, has a small table of its own. The pixels
// are compared with the reference images of tests/golden/, which the headless backend made:
// what the screen shows must be exactly what the platform painted.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "realwindow/AppFixture.h"
#include "support/Golden.h"
#include "support/SamePixels.h"

// X's names for the hint bits, after our headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// One thing a scenario does or checks, with the words that name it in a failure.
struct TStep {
  std::string Text;
  std::function<void(TAppTest&)> Run;
};

// Runs xdotool; "%W" is the window.
TStep Tool(std::vector<std::string> Args) {
  std::string Text = "xdotool";
  for (const std::string& A : Args)
    Text += " " + A;
  return {Text, [Args](TAppTest& T) { T.XDoTool(Args); }};
}

// Moves the pointer to (X, Y) of the client area.
TStep MoveTo(int X, int Y) {
  // On a magnified screen the design pixel's block starts at (X, Y) times the scale.
  return {"mousemove to design pixel (" + std::to_string(X) + ", " + std::to_string(Y) + ")",
          [X, Y](TAppTest& T) {
            T.XDoTool({"mousemove", "--window", "%W", std::to_string(X * T.Scale),
                       std::to_string(Y * T.Scale)});
          }};
}

// Moves the pointer to (10, 10) of the screen, outside the window.
TStep MoveOutside() {
  return Tool({"mousemove", "10", "10"});
}

TStep Look(const std::string& Golden) {
  return {"looks like " + Golden + ".png", [Golden](TAppTest& T) { T.ExpectLook(Golden); }};
}

TStep Await(const std::string& Line, int Count = 1) {
  return {"prints \"" + Line + "\"" + (Count > 1 ? " " + std::to_string(Count) + " times" : ""),
          [Line, Count](TAppTest& T) { T.AwaitLine(Line, Count); }};
}

// Waits until the program has dispatched everything sent so far.
TStep Settle() {
  return {"settles", [](TAppTest& T) { T.Settle(); }};
}

TStep Check(const std::string& Text, std::function<void(TAppTest&)> Run) {
  return {Text, std::move(Run)};
}

TStep Send(int Signal, const std::string& Name) {
  return {"gets " + Name, [Signal](TAppTest& T) { T.Program->Signal(Signal); }};
}

// The window manager activates a window of the session's own beside the program's.
TStep OtherWindowActive() {
  return {"another window is activated", [](TAppTest& T) {
            if (!T.Other)
              T.Other = T.Session->OpenWindow(Bounds(40, 40, 120, 60));
            T.Session->XDoTool({"windowactivate", "--sync", std::to_string(T.Other)});
          }};
}

// With no window manager, the keyboard goes to a window of the session's own, as
// `xdotool windowfocus` gives it: the program's window is no longer the active one.
TStep KeyboardToAnotherWindow() {
  return {"the keyboard goes to another window", [](TAppTest& T) {
            if (!T.Other)
              T.Other = T.Session->OpenWindow(Bounds(40, 40, 120, 60));
            T.Session->XDoTool({"windowfocus", "--sync", std::to_string(T.Other)});
          }};
}

// The keyboard has left with the pointer: the form is no longer active, so the Space press on
// the lower button has ended without its click (its key-up goes elsewhere).
void ExpectSpacePressEnded(TAppTest& T) {
  const TBitmap Held = LoadGolden("space-held-lower");
  const TBitmap Shown =
      T.Session->GrabUntil(T.Window, [&](const TBitmap& B) { return !SamePixels(B, Held); });
  EXPECT_FALSE(SamePixels(Shown, Held)) << "the lower button still shows the Space press";
}

// The upper button's focused look, pixel by pixel where it shows: the blue frame, the dots of
// the focus rectangle (the white face XOR the button's colour 0x808080) and the face between.
void ExpectUpperFocusLook(TAppTest& T) {
  const auto At = [](const TBitmap& B, int X, int Y) { return PixelToColor(B.PixelAt(X, Y)); };
  // The button is at (8, 16): its (1, 1) is the frame, its (3, 3) a dot, (4, 3) between two.
  const TBitmap Shown =
      T.Session->GrabUntil(T.Window, [&](const TBitmap& B) { return At(B, 11, 19) == 0x7F7F7F; });
  EXPECT_EQ(At(Shown, 9, 17), 0xFFE7CEu) << "the blue frame";
  EXPECT_EQ(At(Shown, 11, 19), 0x7F7F7Fu) << "a dot of the focus rectangle";
  EXPECT_EQ(At(Shown, 12, 19), 0xFFFFFFu) << "the face between two dots";
  EXPECT_EQ(At(Shown, 11, 43), At(Shown, 12, 43)) << "no dots on the lower button";
}

// Clicks the error box's OK once and expects the box gone at once, with no other input.
void DismissErrorBox(TAppTest& T) {
  const TXWindow Box = T.Session->FindWindow("Appprobe", 5s, false, T.Window);
  EXPECT_EQ(T.Session->Property(Box, "WM_NAME").Bytes, "Appprobe") << "the application title";
  const TRect R = T.Session->ClientRect(Box);
  // OK is 75 x 23 design pixels, centred, 11 above the bottom edge.
  T.Session->XDoTool({"mousemove", "--window", std::to_string(Box), std::to_string(R.Width() / 2),
                      std::to_string(R.Height() - (11 + 12) * T.Scale), "click", "1"});
  // Gone while nothing else happens: a loop that waits after its result would keep the box
  // until the next input, however long that takes. A second bounds the scheduling of a
  // loaded machine, not the program.
  const auto Deadline = std::chrono::steady_clock::now() + 1s;
  while (T.Session->Exists(Box) && std::chrono::steady_clock::now() < Deadline)
    poll(nullptr, 0, 5);
  EXPECT_FALSE(T.Session->Exists(Box)) << "the error box is still there after its OK";
}

// The error box of a magnified program is magnified too: whole blocks, centred over the main
// window in device pixels as in design pixels.
void ExpectMagnifiedErrorBox(TAppTest& T) {
  const int Scale = T.Scale;
  const TXWindow Box = T.Session->FindWindow("Appprobe", 5s, false, T.Window);
  const TRect R = T.Session->ClientRect(Box);
  const TRect Main = T.Session->ClientRect(T.Window);
  EXPECT_EQ(R.Width() % Scale, 0);
  EXPECT_EQ(R.Height() % Scale, 0);
  EXPECT_GE(R.Width(), 160 * Scale) << "the box's least width";
  EXPECT_EQ(std::abs((R.Left + R.Right) - (Main.Left + Main.Right)), 0) << "centred across";
  std::string Fault;
  const TBitmap Shown = T.Session->GrabUntil(
      Box, [&](const TBitmap& Image) { return !ShrinkBlocks(Image, Scale, Fault).Empty(); });
  ShrinkBlocks(Shown, Scale, Fault);
  EXPECT_EQ(Fault, "") << "the error box";
}

// Ends within a few seconds with Code and nothing on standard error.
TStep Exits(int Code) {
  return {"exits with code " + std::to_string(Code), [Code](TAppTest& T) {
            const auto Got = T.Program->Wait(5s);
            ASSERT_TRUE(Got) << "the program is still running 5 s later";
            EXPECT_EQ(*Got, Code);
            EXPECT_EQ(T.Program->ErrorOutput(), "");
            while (const auto Line = T.Program->ReadLine(0ms))
              T.Lines.push_back(*Line);
          }};
}

// The client area sits at the form's position without a window manager, fixed in size, named
// and classed as the program, with its icon and a dialog frame's hints, and the keyboard focus.
void ExpectStartWindow(TAppTest& T) {
  TXvfbSession& S = *T.Session;
  EXPECT_EQ(S.ClientRect(T.Window), Bounds(483, 341, 268, 62));
  EXPECT_EQ(S.FrameRect(T.Window), Bounds(483, 341, 268, 62));
  EXPECT_EQ(S.Property(T.Window, "WM_NAME").Bytes, "Pelkarosh");
  const TXProperty NetName = S.Property(T.Window, "_NET_WM_NAME");
  EXPECT_EQ(NetName.Type, "UTF8_STRING");
  EXPECT_EQ(NetName.Bytes, "Pelkarosh");
  const std::string Class = S.Property(T.Window, "WM_CLASS").Bytes;
  EXPECT_EQ(Class.substr(0, Class.find('\0')), "pelkarosh") << "the instance part of WM_CLASS";

  const TXProperty Icon = S.PropertyOnceSet(T.Window, "_NET_WM_ICON");
  ASSERT_EQ(Icon.Items.size(), 2u + 32 * 32) << "one 32 x 32 image";
  EXPECT_EQ(Icon.Items[0], 32);
  EXPECT_EQ(Icon.Items[1], 32);
  const auto IconPixel = [&](int X, int Y) {
    return static_cast<unsigned long>(Icon.Items[2 + Y * 32 + X]) & 0xFFFFFFFFul;
  };
  EXPECT_EQ(IconPixel(0, 0), 0u) << "the icon's corner is transparent";
  EXPECT_EQ(IconPixel(3, 5), 0xFF000080u) << "the navy outline of the icon";

  const TXSizeHints Hints = S.NormalHints(T.Window);
  EXPECT_TRUE((Hints.Flags & PMinSize) && (Hints.Flags & PMaxSize)) << std::hex << Hints.Flags;
  EXPECT_EQ(Hints.MinWidth, 268);
  EXPECT_EQ(Hints.MaxWidth, 268);
  EXPECT_EQ(Hints.MinHeight, 62);
  EXPECT_EQ(Hints.MaxHeight, 62);
  // Functions: move and close; decorations: border and title. No minimise, maximise or resize.
  EXPECT_EQ(S.Property(T.Window, "_MOTIF_WM_HINTS").Items,
            (std::vector<long>{0x3, 0x4 | 0x20, 0x2 | 0x8, 0, 0}));
  EXPECT_EQ(S.FocusWindow(), T.Window);
  // No window of its own beside it: each child of the root wakes every client that follows
  // them, a window manager first.
  EXPECT_EQ(S.RootWindowsOfClient(T.Window), std::vector<TXWindow>{T.Window});
}

// Under a window manager its frame's outer corner is at the form's position.
void ExpectFramedWindow(TAppTest& T) {
  const TRect Frame = T.Session->FrameRect(T.Window);
  const TRect Client = T.Session->ClientRect(T.Window);
  EXPECT_EQ(Frame.Left, 483);
  EXPECT_EQ(Frame.Top, 341);
  EXPECT_EQ(Client.Width(), 268);
  EXPECT_EQ(Client.Height(), 62);
  EXPECT_GT(Client.Top, Frame.Top) << "a title bar above the client area";
  EXPECT_EQ(T.Session->FocusWindow(), T.Window);
}

std::vector<std::string> AtomNames(TAppTest& T, const std::string& Property) {
  std::vector<std::string> Names;
  for (long A : T.Session->Property(T.Window, Property).Items)
    Names.push_back(T.Session->AtomName(A));
  return Names;
}

bool HasAtom(TAppTest& T, const std::string& Property, const std::string& Name) {
  const auto Names = AtomNames(T, Property);
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

// Waits until Condition holds; X tells other clients of no property change on the window.
bool Eventually(const std::function<bool()>& Condition) {
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  while (!Condition())
    if (std::chrono::steady_clock::now() >= Deadline)
      return false;
    else
      poll(nullptr, 0, 10);
  return true;
}

// Whether the program itself has the keyboard focus, within a few seconds.
void ExpectKeyboardFocus(TAppTest& T) {
  EXPECT_TRUE(Eventually([&] { return T.Session->FocusWindow() == T.Window; }))
      << "the keyboard focus is on window " << T.Session->FocusWindow();
}

// With no window manager, a second instance opens over the first, takes the keyboard and ends:
// the server gives the focus back to the root window, where keys go to the window under the
// pointer, and it tells nobody.
TStep SecondInstanceEnded() {
  return {"a second instance opens over it and ends", [](TAppTest& T) {
            auto Second = T.Session->Spawn({AppPath(TApp::Program)});
            const TXWindow Over = T.Session->FindWindow("pelkarosh", 10s, false, T.Window);
            ASSERT_TRUE(Eventually([&] { return T.Session->FocusWindow() == Over; }))
                << "the second instance does not have the keyboard";
            Second->Signal(SIGTERM);
            ASSERT_EQ(Second->Wait(5s), 0);
            EXPECT_TRUE(Eventually([&] {
              const TXWindow Focus = T.Session->FocusWindow();
              return Focus != Over && Focus != T.Window && Focus != TXvfbSession::FocusPointerRoot;
            })) << "the keyboard focus is on window "
                << T.Session->FocusWindow() << ", not on the root";
          }};
}

// The keyboard focus goes to the pointer root while the pointer is outside the window.
TStep FocusToPointerRoot() {
  return {"the keyboard focus goes to the pointer root",
          [](TAppTest& T) { T.Session->SetFocus(TXvfbSession::FocusPointerRoot); }};
}

// Compares the window's pixels with Expected(X, Y) until they match or 5 s pass; on a mismatch
// fails naming the number of differing pixels and the first of them.
void ExpectPixels(TAppTest& T, const std::string& What,
                  const std::function<bool(int PX, int PY, TPixel Got, TPixel& Want)>& Expected) {
  std::string Report;
  const auto Matches = [&](const TBitmap& Image) {
    const TRect Client = T.Session->ClientRect(T.Window);
    std::ostringstream Out;
    if (Image.Width() != Client.Width() || Image.Height() != Client.Height()) {
      Out << "the grab is " << Image.Width() << " x " << Image.Height() << ", the window "
          << Client.Width() << " x " << Client.Height();
      Report = Out.str();
      return false;
    }
    int Wrong = 0;
    for (int PY = 0; PY < Image.Height(); ++PY)
      for (int PX = 0; PX < Image.Width(); ++PX) {
        TPixel Want = 0;
        if (!Expected(PX, PY, Image.PixelAt(PX, PY), Want) && Wrong++ == 0)
          Out << "first at (" << PX << ", " << PY << "): 0x" << std::hex << Image.PixelAt(PX, PY)
              << ", not 0x" << Want << std::dec;
      }
    Report = std::to_string(Wrong) + " pixels differ; " + Out.str();
    return Wrong == 0;
  };
  if (!Matches(T.Session->GrabUntil(T.Window, Matches)))
    ADD_FAILURE() << "the window does not show " << What << ": " << Report;
}

// Maximised at the launcher's request, the window fills the work area: the client area shows
// the form grown, the start look in its top-left corner and the form's colour around it. On a
// magnified screen the form grows by whole design pixels, each of them a block; a strip of less
// than one block left at the right or bottom shows the form's colour too.
void ExpectMaximizedWindow(TAppTest& T) {
  const int Scale = T.Scale;
  TXvfbSession& S = *T.Session;
  // The frame covers the work area (a window manager may put its borders beyond the screen),
  // and the client area takes all of it that the title bar leaves.
  const TRect Area = S.WorkArea();
  const auto Fills = [&] {
    const TRect Client = S.ClientRect(T.Window);
    return IntersectRect(S.FrameRect(T.Window), Area) == Area &&
           IntersectRect(Client, Area) == Client && Client.Width() == Area.Width() &&
           Client.Bottom == Area.Bottom;
  };
  EXPECT_TRUE(Eventually(Fills));
  const TRect Client = S.ClientRect(T.Window);
  ASSERT_TRUE(Fills()) << "the client area is " << Client.Width() << " x " << Client.Height()
                       << " at (" << Client.Left << ", " << Client.Top << "), the work area "
                       << Area.Width() << " x " << Area.Height();
  const TBitmap Start = LoadGolden("start");
  const TPixel Grey = ColorToPixel(clAppWorkSpace);
  ExpectPixels(T, "the grown form", [&](int PX, int PY, TPixel Got, TPixel& Want) {
    Want = PX / Scale < Start.Width() && PY / Scale < Start.Height()
               ? Start.PixelAt(PX / Scale, PY / Scale)
               : Grey;
    return Got == Want;
  });
}

// A task bar's restore brings the window back to its size and place, and it cannot be maximised
// again: a second maximise request is done with when the harmless request sent after it is.
void ExpectRestoredWindow(TAppTest& T) {
  TXvfbSession& S = *T.Session;
  const int Scale = T.Scale;
  S.RequestState(T.Window, false, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  EXPECT_TRUE(Eventually([&] {
    const TRect Client = S.ClientRect(T.Window);
    return Client.Width() == 268 * Scale && Client.Height() == 62 * Scale;
  }));
  const TRect Frame = S.FrameRect(T.Window);
  EXPECT_EQ(Frame.Left, 483 * Scale);
  EXPECT_EQ(Frame.Top, 341 * Scale);
  // The window manager restores the size by itself; the program then fixes it again in its size
  // hints, and only from then on is a second maximise refused (on a busy machine the request
  // below could otherwise come first).
  EXPECT_TRUE(Eventually([&] {
    const TXSizeHints Hints = S.NormalHints(T.Window);
    return (Hints.Flags & PMaxSize) && Hints.MaxWidth == 268 * Scale &&
           Hints.MaxHeight == 62 * Scale;
  })) << "the size hints do not hold the restored window at its size";
  S.RequestState(T.Window, true, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
  S.RequestState(T.Window, true, {"_NET_WM_STATE_ABOVE"});
  ASSERT_TRUE(Eventually([&] { return HasAtom(T, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"); }));
  const TRect Client = S.ClientRect(T.Window);
  EXPECT_EQ(Client.Width(), 268 * Scale) << "maximised again";
  EXPECT_EQ(Client.Height(), 62 * Scale) << "maximised again";
}

// The upper button, given smaller bounds by the lower one's click (PELKAROSH_PROBE_BOUNDS) while
// nothing else of it changes, leaves the form's colour where it was, on the screen and again
// when the window is exposed.
const TRect kUpperButton = Bounds(8, 16, 249, 17), kUpperShrunk = Bounds(8, 20, 120, 10);

void ExpectUpperButtonPlaceLeft(TAppTest& T) {
  const TPixel Grey = ColorToPixel(clAppWorkSpace);
  const auto Left = [&](int PX, int PY, TPixel Got, TPixel& Want) {
    const TPoint P{PX / T.Scale, PY / T.Scale};
    Want = Grey;
    return !kUpperButton.Contains(P) || kUpperShrunk.Contains(P) || Got == Want;
  };
  ExpectPixels(T, "the form's colour where the upper button was", Left);
  T.Session->Cover(T.Session->ClientRect(T.Window), 0x0000FF);
  ExpectPixels(T, "the form's colour where the upper button was, once exposed", Left);
}

// The program's standard error so far, once it has settled.
std::string ErrorLines(TAppTest& T) {
  T.Settle();
  return T.Program->ErrorOutput();
}

struct TScenario {
  const char* Name;
  TAppStart Start;
  std::vector<TStep> Steps;
  // Every "click" line the probe prints over the whole scenario, in order; a row that runs
  // the program itself leaves it empty (the program prints nothing).
  std::vector<std::string> Clicks;
  friend void PrintTo(const TScenario& S, std::ostream* Os) { *Os << S.Name; }
};

TAppStart Started(TApp App, TWindowManager WindowManager = TWindowManager::Off) {
  TAppStart Start;
  Start.App = App;
  Start.WindowManager = WindowManager;
  return Start;
}

const TAppStart kProbe = Started(TApp::Probe);
const TAppStart kProgram = Started(TApp::Program);
const TAppStart kProbeUnderWm = Started(TApp::Probe, TWindowManager::IceWm);
const TAppStart kProgramUnderWm = Started(TApp::Program, TWindowManager::IceWm);
const TAppStart kProgramUnderOpenbox = Started(TApp::Program, TWindowManager::Openbox);

TAppStart With(TAppStart Start, TEnvironmentEdits Environment) {
  Start.Environment = std::move(Environment);
  return Start;
}

TAppStart Through(TAppStart Start, std::vector<std::string> Launcher) {
  Start.Launcher = std::move(Launcher);
  return Start;
}

// No font at all: the classic bitmap files hidden under an empty file system, and fontconfig
// given a configuration without fonts, in a mount namespace of the program's own:
//   unshare -rm sh -c 'mount -t tmpfs none /usr/share/wine/fonts &&
//     echo "<fontconfig/>" >/usr/share/wine/fonts/none.conf &&
//     FONTCONFIG_FILE=/usr/share/wine/fonts/none.conf exec pelkarosh'
TAppStart WithoutFonts(TAppStart Start) {
  Start.SkipUnless = {"unshare", "-rm", "true"};
  return Through(Start, {"unshare", "-rm", "sh", "-c",
                         "mount -t tmpfs none /usr/share/wine/fonts && "
                         "echo '<fontconfig/>' >/usr/share/wine/fonts/none.conf && "
                         "FONTCONFIG_FILE=/usr/share/wine/fonts/none.conf exec \"$0\" \"$@\""});
}

TAppStart WithCaptions(const std::string& Captions) {
  return With(kProbe, {{"PELKAROSH_PROBE_CAPTIONS", Captions}});
}

TAppStart Raising(const std::string& Button) {
  TAppStart Start;
  Start.Environment = {{"PELKAROSH_PROBE_RAISE", Button}};
  return Start;
}

// The program at GDK_SCALE=Scale, on a screen that holds its magnified window.
TAppStart Magnified(TAppStart Start, int Scale) {
  Start.Environment.push_back({"GDK_SCALE", std::to_string(Scale)});
  Start.Scale = Scale;
  Start.ScreenWidth = 2560;
  Start.ScreenHeight = 2048;
  return Start;
}

TAppStart Launched(TAppStart Start, const std::string& Option, bool Active) {
  Start.Args = {Option};
  Start.Active = Active;
  return Start;
}

constexpr int X = 100, Upper = 24, Lower = 48, Between = 5;
const std::string Click1 = "click XPButton1", Click2 = "click XPButton2";

// A key that moves the focus, once (to the lower button, forwards or round from the upper
// one) and again (back to the upper one).
TScenario FocusMove(const char* Name, const std::string& Key) {
  return {Name,
          kProbe,
          {Tool({"key", Key}), Await("focus XPButton2"), Look("focused-lower"), Tool({"key", Key}),
           Await("focus XPButton1"), Look("start")},
          {}};
}

// The focus goes to the root or the pointer root by FocusAway, with the pointer outside: moving
// in, the keys reach the window (Tab moves the focus), and moving out again they leave (a
// Space press ends, its key-up going elsewhere), with no FocusIn or FocusOut to say so. A click
// then takes the keyboard for good, and clicks.
TScenario KeyboardWithThePointer(const char* Name, TStep FocusAway) {
  return {Name,
          kProbe,
          {FocusAway, MoveTo(X, Between), Tool({"key", "Tab"}), Await("focus XPButton2"),
           Look("focused-lower"), Tool({"keydown", "space"}), Await("enter XPButton2"),
           Look("space-held-lower"), MoveOutside(), Check("the press ends", ExpectSpacePressEnded),
           Tool({"keyup", "space"}), MoveTo(X, Upper), Tool({"click", "1"}), Await(Click1),
           MoveOutside(), Check("has the keyboard focus", ExpectKeyboardFocus),
           Tool({"key", "Tab"}), Await("focus XPButton2")},
          {Click1}};
}

// The program on a screen of Depth bits whose only visuals are of that depth: it starts, and
// shows the start, hover and pressed looks in the visual's bits.
TScenario OnDepth(const char* Name, int Depth) {
  TAppStart Start = kProbe;
  Start.Depth = Depth;
  Start.ServerArgs = {"-extension", "Composite"};
  return {Name,
          Start,
          {Look("start"), MoveTo(X, Upper), Look("hover-upper"), Tool({"mousedown", "1"}),
           Look("pressed-upper"), Tool({"mouseup", "1"}), Await(Click1), MoveOutside(),
           Look("start")},
          {Click1}};
}

// The window ends, with exit code 0, on each way a session or a user closes it.
TScenario Ending(const char* Name, TAppStart Start, TStep Close) {
  return {Name, Start, {Close, Exits(0)}, {}};
}

const TScenario Scenarios[] = {
    // Start-up.
    {"start",
     kProgram,
     {Check("has its place, names and hints", ExpectStartWindow), Look("start"),
      Check("opens no session management library without a session manager",
            [](TAppTest& T) {
              EXPECT_FALSE(T.Program->Maps("libSM"));
              EXPECT_FALSE(T.Program->Maps("libICE"));
            })},
     {}},
    {"probe-start",
     kProbe,
     {Check("has its place, names and hints", ExpectStartWindow), Look("start")},
     {}},
    {"idle",
     kProgram,
     {Look("start"), Settle(),
      Check("spends no CPU time in 3 s without input",
            [](TAppTest& T) {
              const long Before = T.Program->CpuTicks();
              ASSERT_GE(Before, 0);
              poll(nullptr, 0, 3000); // the span measured: nothing happens in it
              EXPECT_EQ(T.Program->CpuTicks(), Before) << "CPU ticks spent while idle";
            })},
     {}},

    // The mouse.
    {"hover",
     kProbe,
     {MoveTo(X, Upper), Await("enter XPButton1"), Look("hover-upper"), MoveTo(X, Lower),
      Await("leave XPButton1"), Await("enter XPButton2"), Look("hover-lower"), MoveOutside(),
      Await("leave XPButton2"), Look("start")},
     {}},
    {"press-and-release-inside",
     kProbe,
     {MoveTo(X, Upper), Tool({"mousedown", "1"}),
      Await("mousedown XPButton1 button=left x=92 "
            "y=8 shift=0x8"),
      Look("pressed-upper"), Tool({"mouseup", "1"}), Await(Click1), Look("hover-upper")},
     {Click1}},
    {"press-move-out-and-back",
     kProbe,
     {MoveTo(X, Lower), Tool({"mousedown", "1"}), Await("focus XPButton2"), Look("pressed-lower"),
      MoveTo(X, Between), Await("leave XPButton2"), Look("pressed-lower-pointer-outside"),
      MoveTo(X, Lower), Await("enter XPButton2"), Look("pressed-lower"), Tool({"mouseup", "1"}),
      Await(Click2)},
     {Click2}},
    {"release-beside-the-button",
     kProbe,
     {MoveTo(X, Lower), Tool({"mousedown", "1"}), MoveTo(X, Between), Await("leave XPButton2"),
      Tool({"mouseup", "1"}), Await("mouseup XPButton2 button=left x=92 y=-35 shift=0x0"),
      Look("focused-lower")},
     {}},
    {"release-outside-the-window",
     kProbe,
     {MoveTo(X, Lower), Tool({"mousedown", "1"}), MoveOutside(), Await("leave XPButton2"),
      Tool({"mouseup", "1"}), Settle(), Look("focused-lower")},
     {}},
    {"right-release-ends-a-left-press",
     kProbe,
     {MoveTo(X, Upper), Tool({"mousedown", "1"}), Look("pressed-upper"), Tool({"mousedown", "3"}),
      Tool({"mouseup", "3"}), Await(Click1), Look("hover-upper"), Tool({"mouseup", "1"}),
      Await("mouseup XPButton1 button=left x=92 y=8 shift=0x0")},
     {Click1}},
    {"right-click-alone",
     kProbe,
     {MoveTo(X, Lower), Tool({"click", "3"}),
      Await("mouseup XPButton2 button=right x=92 y=8 "
            "shift=0x0"),
      Look("hover-lower")},
     {}},
    {"double-click",
     kProbe,
     {MoveTo(X, Upper), Tool({"click", "--repeat", "2", "--delay", "80", "1"}), Await(Click1, 2),
      Check("the second press is a double click",
            [](TAppTest& T) {
              EXPECT_EQ(T.LinesStartingWith("mousedown XPButton1"),
                        (std::vector<std::string>{
                            "mousedown XPButton1 button=left x=92 y=8 shift=0x8",
                            "mousedown XPButton1 button=left x=92 y=8 shift=0x48"}));
            }),
      Look("hover-upper")},
     {Click1, Click1}},

    // The keyboard.
    {"space", kProbe, {Tool({"key", "space"}), Await(Click1), Look("start")}, {Click1}},
    {"space-under-the-pointer",
     kProbe,
     // The release clears the hover look although the pointer stays over the button.
     {MoveTo(X, Upper), Await("enter XPButton1"), Tool({"key", "space"}), Await(Click1),
      Await("leave XPButton1"), Look("start")},
     {Click1}},
    {"any-key-release-ends-a-mouse-press",
     kProbe,
     {MoveTo(X, Upper), Tool({"mousedown", "1"}), Look("pressed-upper"), Tool({"key", "a"}),
      Await("keyup XPButton1 key=0x41 shift=0x0"), Tool({"mouseup", "1"}), Settle(), Look("start")},
     {Click1}},
    {"space-held",
     kProbe,
     {Tool({"key", "Tab"}), Await("focus XPButton2"), Tool({"keydown", "space"}),
      Await("enter XPButton2"), Look("space-held-lower"), Tool({"keyup", "space"}), Await(Click2),
      Await("leave XPButton2"), Look("focused-lower")},
     {Click2}},
    {"a-button-that-shrinks-leaves-no-pixels-behind",
     With(kProbe, {{"PELKAROSH_PROBE_BOUNDS", "8,20,120,10"}}),
     {Tool({"key", "Tab"}), Await("focus XPButton2"), Settle(), Tool({"key", "space"}),
      Await(Click2), Settle(),
      Check("shows the form where the upper button was", ExpectUpperButtonPlaceLeft)},
     {Click2}},
    {"space-with-a-modifier-does-nothing",
     kProbe,
     {Tool({"key", "shift+space"}), Tool({"key", "ctrl+space"}), Tool({"key", "alt+space"}),
      Settle(), Look("start")},
     {}},
    {"space-auto-repeat-clicks-once-on-release",
     kProbe,
     {Check("X repeats held keys", [](TAppTest& T) { T.Session->SetAutoRepeat(200, 30); }),
      Tool({"keydown", "space"}),
      // Five key-downs: the press and four repeats, each pressing the button again.
      Await("keydown XPButton1 key=0x20 shift=0x0", 5), Look("pressed-upper"),
      Check("no click while held",
            [](TAppTest& T) { EXPECT_TRUE(T.LinesStartingWith("click ").empty()); }),
      Tool({"keyup", "space"}), Await(Click1), Look("start")},
     {Click1}},
    // XKB_DISABLE=1 pelkarosh: Xlib leaves the keyboard extension out, so the server has no
    // detectable auto-repeat for the program and sends each repeat as a release and a press
    // with one time stamp.
    {"space-auto-repeat-without-detectable-repeat",
     With(kProbe, {{"XKB_DISABLE", "1"}}),
     {Check("X repeats held keys", [](TAppTest& T) { T.Session->SetAutoRepeat(200, 30); }),
      Tool({"keydown", "space"}), Await("keydown XPButton1 key=0x20 shift=0x0", 12),
      Look("pressed-upper"),
      Check("no release and no click while held",
            [](TAppTest& T) {
              EXPECT_TRUE(T.LinesStartingWith("keyup ").empty());
              EXPECT_TRUE(T.LinesStartingWith("click ").empty());
            }),
      Tool({"keyup", "space"}), Await(Click1), Look("start")},
     {Click1}},
    FocusMove("tab", "Tab"),
    FocusMove("shift-tab", "shift+Tab"),
    FocusMove("down", "Down"),
    FocusMove("right", "Right"),
    FocusMove("up", "Up"),
    FocusMove("left", "Left"),
    {"enter",
     kProbe,
     {Tool({"key", "Return"}), Await(Click1), Tool({"key", "Tab"}), Await("focus XPButton2"),
      Tool({"key", "Return"}), Tool({"key", "KP_Enter"}), Await(Click2, 2), Look("focused-lower")},
     {Click1, Click2, Click2}},
    {"accelerators",
     WithCaptions("&Vo Veva|Z&ovovar"),
     {Tool({"key", "alt+v"}), Await(Click1), Tool({"key", "alt+o"}), Await(Click2),
      // Without Alt only the focused button's own letter clicks.
      Tool({"key", "o"}), Tool({"key", "v"}), Await(Click1), Settle(),
      Check("the focus stays",
            [](TAppTest& T) { EXPECT_TRUE(T.LinesStartingWith("focus XPButton2").empty()); })},
     {Click1, Click2, Click1}},
    {"accelerator-look",
     WithCaptions("Vo Veva|&Zovovar"),
     {Look("accelerator-lower"), Tool({"key", "alt+z"}), Await(Click2), Tool({"key", "alt+v"}),
      Settle(), Look("accelerator-lower")},
     {Click2}},

    // The keyboard focus with no window manager.
    {"click-takes-the-keyboard",
     kProbe,
     {KeyboardToAnotherWindow(), Look("inactive-window"), MoveTo(X, Between), Tool({"click", "1"}),
      Look("start"), Check("has the keyboard focus", ExpectKeyboardFocus), Tool({"key", "Tab"}),
      Await("focus XPButton2"), Look("focused-lower")},
     {}},
    // The keyboard focus goes to the pointer root with the pointer over the window, as when a
    // window manager crashes (XSetInputFocus(PointerRoot)): keys go to the window under the
    // pointer, which is told so by a focus-in with pointer detail.
    {"pointer-root-focus",
     kProbe,
     {MoveTo(X, Between),
      Check("the keyboard focus follows the pointer",
            [](TAppTest& T) { T.Session->SetFocus(TXvfbSession::FocusPointerRoot); }),
      Tool({"key", "Tab"}), Await("focus XPButton2"), Look("focused-lower")},
     {}},

    // The focus on the root (the focused window has gone) or on the pointer root: the pointer's
    // entry and leaving activate and deactivate the window.
    KeyboardWithThePointer("focus-reverts-to-the-root", SecondInstanceEnded()),
    KeyboardWithThePointer("pointer-root-focus-then-entered", FocusToPointerRoot()),

    // Its names: the title bar shows the caption, the task bar the application's title, which
    // comes from the file name (run as Pelkärosh here).
    {"icon-name-is-the-title",
     [] {
       TAppStart Start = kProgram;
       Start.ExecutableName = "Pelk\xc3\xa4rosh";
       return Start;
     }(),
     {Check("xprop shows them",
            [](TAppTest& T) {
              auto Xprop = T.Session->Spawn({"xprop", "-id", std::to_string(T.Window), "WM_NAME",
                                             "_NET_WM_NAME", "WM_ICON_NAME", "_NET_WM_ICON_NAME"},
                                            {{"LC_ALL", "C.UTF-8"}});
              ASSERT_EQ(Xprop->Wait(10s), 0) << Xprop->ErrorOutput();
              std::vector<std::string> Lines;
              while (const auto Line = Xprop->ReadLine(0ms))
                Lines.push_back(*Line);
              EXPECT_EQ(Lines, (std::vector<std::string>{
                                   "WM_NAME(STRING) = \"Pelkarosh\"",
                                   "_NET_WM_NAME(UTF8_STRING) = \"Pelkarosh\"",
                                   "WM_ICON_NAME(STRING) = \"Pelk\xc3\xa4rosh\"",
                                   "_NET_WM_ICON_NAME(UTF8_STRING) = \"Pelk\xc3\xa4rosh\""}));
            })},
     {}},

    // Started through a symbolic link of another name, its title is still its file's name, as
    // a desktop's launcher or a shortcut leaves it.
    {"title-through-a-link",
     [] {
       TAppStart Start = kProgram;
       Start.ExecutableName = "Alias";
       Start.ThroughLink = true;
       return Start;
     }(),
     {Check("the icon name is the file's",
            [](TAppTest& T) {
              EXPECT_EQ(T.Session->Property(T.Window, "WM_ICON_NAME").Bytes, "pelkarosh");
            })},
     {}},

    // Odd servers and systems.
    // Xvfb -extension MIT-SHM: a server without shared memory, and not a word about it.
    {"without-mit-shm",
     [] {
       TAppStart Start = kProgram;
       Start.ServerArgs = {"-extension", "MIT-SHM"};
       return Start;
     }(),
     {Look("start"),
      Check("loads nothing for shared memory",
            [](TAppTest& T) { EXPECT_FALSE(T.Program->Maps("libXext")); }),
      // The frames after the first, in the requests too.
      MoveTo(X, Upper), Look("hover-upper"), MoveOutside(), Look("start"), Send(SIGTERM, "SIGTERM"),
      Exits(0)},
     {}},
    // Depths 15 and 16 without the Composite extension: no 24- or 32-bit visual at all.
    OnDepth("depth-15", 15),
    OnDepth("depth-16", 16),
    {"no-font-at-all",
     WithoutFonts(kProbe),
     {Check("draws everything but the captions",
            [](TAppTest& T) {
              const TBitmap Start = LoadGolden("start");
              // Only the captions' places, the middle of each face, may differ from the start.
              const auto Caption = [](int PX, int PY) {
                return PX >= 60 && PX < 200 && ((PY >= 18 && PY < 31) || (PY >= 42 && PY < 55));
              };
              ExpectPixels(T, "the start look without captions",
                           [&](int PX, int PY, TPixel Got, TPixel& Want) {
                             Want = Start.PixelAt(PX, PY);
                             return Got == Want || (Caption(PX, PY) && Got != 0);
                           });
            }),
      MoveTo(X, Upper), Await("enter XPButton1"), MoveTo(X, Lower), Await("enter XPButton2"),
      MoveOutside(), Await("leave XPButton2"),
      Check("says so once, naming the font",
            [](TAppTest& T) {
              EXPECT_EQ(ErrorLines(T), "AppProbe: No font on this system can show \"MS Sans "
                                       "Serif\"; its text is left out\n");
            })},
     {}},

    // Activation moving away, with no window manager.
    {"keyboard-to-another-window",
     kProbe,
     {Look("start"), KeyboardToAnotherWindow(),
      Check("keeps the upper button's blue frame and dots", ExpectUpperFocusLook),
      Look("inactive-window"), Tool({"windowfocus", "--sync", "%W"}), Settle(), Look("start")},
     {}},
    {"space-held-across-a-switch",
     kProbe,
     {Tool({"keydown", "space"}), Await("enter XPButton1"), Look("pressed-upper"),
      // The press ends as its key-up would, without the click: the hover Space set goes with
      // it, so the button keeps only its focused look (the blue frame, no orange one).
      KeyboardToAnotherWindow(), Await("leave XPButton1"), Look("inactive-window"),
      Tool({"keyup", "space"}), Tool({"windowfocus", "--sync", "%W"}), Settle(),
      Check("no release reached the button, and it left once",
            [](TAppTest& T) {
              EXPECT_TRUE(T.LinesStartingWith("keyup ").empty());
              EXPECT_EQ(T.LinesStartingWith("leave ").size(), 1u);
            }),
      Look("start")},
     {}},

    // An error in a handler: the platform's error box, closed with one click.
    {"error-box-closes-at-once",
     Raising("XPButton1"),
     {MoveTo(X, Upper), Tool({"click", "1"}), Await(Click1),
      Check("one click on OK closes the box", DismissErrorBox), MoveTo(X, Lower),
      Tool({"click", "1"}), Await(Click2)},
     {Click1, Click2}},
    {"error-box-2x",
     Magnified(Raising("XPButton1"), 2),
     {MoveTo(X, Upper), Tool({"click", "1"}), Await(Click1),
      Check("the error box is magnified", ExpectMagnifiedErrorBox),
      Check("one click on OK closes the box", DismissErrorBox), MoveTo(X, Lower),
      Tool({"click", "1"}), Await(Click2)},
     {Click1, Click2}},

    // Ending.
    Ending("sigterm", kProgram, Send(SIGTERM, "SIGTERM")),
    Ending("sigint", kProgram, Send(SIGINT, "SIGINT")),
    Ending("sighup", kProgram, Send(SIGHUP, "SIGHUP")),
    // nohup pelkarosh: the terminal's SIGHUP is ignored, the session's SIGTERM still ends it.
    {"nohup",
     Through(kProgram, {"nohup"}),
     {Send(SIGHUP, "SIGHUP"), Settle(), Look("start"), Send(SIGTERM, "SIGTERM"), Exits(0)},
     {}},
    // env --ignore-signal=INT pelkarosh, as a shell starts a program in the background.
    {"sigint-ignored-at-start",
     Through(kProgram, {"env", "--ignore-signal=INT"}),
     {Send(SIGINT, "SIGINT"), Settle(), Look("start"), Send(SIGTERM, "SIGTERM"), Exits(0)},
     {}},
    // A session manager that cannot be reached: one line says so, and the program runs on.
    {"unreachable-session-manager",
     With(kProgram, {{"SESSION_MANAGER", "local/nowhere:@/tmp/.ICE-unix/0,unix/nowhere:/tmp/"
                                         ".ICE-unix/0"}}),
     {Look("start"), Settle(),
      Check("says it cannot connect",
            [](TAppTest& T) {
              EXPECT_NE(T.Program->ErrorOutput().find("X session management: cannot connect to "
                                                      "the session manager at \"local/nowhere:"),
                        std::string::npos)
                  << T.Program->ErrorOutput();
            }),
      Check("closes with its close box",
            [](TAppTest& T) {
              T.Session->SendDeleteWindow(T.Window);
              EXPECT_EQ(T.Program->Wait(5s), 0);
            })},
     {}},
    Ending("wm-delete-window", kProgram,
           Check("WM_DELETE_WINDOW", [](TAppTest& T) { T.Session->SendDeleteWindow(T.Window); })),
    Ending("alt-f4", kProgram, Tool({"key", "alt+F4"})),

    // The launcher's show state, with no window manager to act on it.
    {"iconic",
     Launched(kProgram, "-iconic", false),
     {Check("asks to start iconified",
            [](TAppTest& T) {
              T.Session->WaitForViewable(T.Window); // nobody keeps it iconified here
              const TXProperty Hints = T.Session->Property(T.Window, "WM_HINTS");
              ASSERT_GE(Hints.Items.size(), 3u);
              EXPECT_TRUE(Hints.Items[0] & StateHint);
              EXPECT_EQ(Hints.Items[2], IconicState);
            })},
     {}},
    {"maximized",
     Launched(kProgram, "-maximized", true),
     {Check("asks to start maximised",
            [](TAppTest& T) {
              EXPECT_EQ(AtomNames(T, "_NET_WM_STATE"),
                        (std::vector<std::string>{"_NET_WM_STATE_MAXIMIZED_VERT",
                                                  "_NET_WM_STATE_MAXIMIZED_HORZ"}));
              EXPECT_EQ(T.Session->ClientRect(T.Window), Bounds(483, 341, 268, 62))
                  << "nobody maximises it";
            }),
      Look("start")},
     {}},

    // Under a window manager.
    {"wm-start",
     kProgramUnderWm,
     {Check("sits in its frame", ExpectFramedWindow), Look("start")},
     {}},
    {"wm-activation",
     kProbeUnderWm,
     {Look("start"), OtherWindowActive(), Look("inactive-window"),
      Tool({"windowactivate", "--sync", "%W"}), Look("start"), Tool({"key", "Tab"}),
      Await("focus XPButton2"), Look("focused-lower"), OtherWindowActive(), Settle(),
      Tool({"windowactivate", "--sync", "%W"}), Look("focused-lower")},
     {}},
    Ending(
        "wm-close", kProgramUnderWm,
        Check("_NET_CLOSE_WINDOW", [](TAppTest& T) { T.Session->RequestCloseWindow(T.Window); })),
    {"wm-alt-f4",
     kProbeUnderWm,
     {Tool({"key", "alt+F4"}), Exits(0),
      Check("the window manager took the key",
            [](TAppTest& T) {
              EXPECT_TRUE(T.LinesStartingWith("keydown XPButton1 key=0x73").empty());
            })},
     {}},
    {"wm-iconic",
     Launched(kProgramUnderWm, "-iconic", false),
     {Check("starts iconified",
            [](TAppTest& T) {
              EXPECT_TRUE(Eventually([&] {
                const TXProperty State = T.Session->Property(T.Window, "WM_STATE");
                return !State.Items.empty() && State.Items[0] == IconicState;
              })) << "WM_STATE is not IconicState";
            }),
      Tool({"windowactivate", "--sync", "%W"}),
      Check("is restored", [](TAppTest& T) { T.Session->WaitForViewable(T.Window); }),
      Look("start")},
     {}},
    {"wm-maximized",
     Launched(kProgramUnderWm, "-maximized", true),
     {Check("fills the work area", ExpectMaximizedWindow),
      Check("is restored to its size and place", ExpectRestoredWindow), Look("start")},
     {}},
    {"openbox-maximized",
     Launched(kProgramUnderOpenbox, "-maximized", true),
     {Check("fills the work area", ExpectMaximizedWindow),
      Check("is restored to its size and place", ExpectRestoredWindow), Look("start")},
     {}},
    // The form is told of its maximised and restored sizes in design pixels.
    {"openbox-maximized-2x",
     Launched(Magnified(kProgramUnderOpenbox, 2), "-maximized", true),
     {Check("fills the work area", ExpectMaximizedWindow),
      Check("is restored to its size and place", ExpectRestoredWindow), Look("start")},
     {}},
};

class AppWindow : public TAppTest, public ::testing::WithParamInterface<TScenario> {};

TEST_P(AppWindow, Scenario) {
  const TScenario& S = GetParam();
  Start(S.Start);
  if (IsSkipped())
    return;
  int Number = 0;
  for (const TStep& Step : S.Steps) {
    SCOPED_TRACE("step " + std::to_string(++Number) + ": " + Step.Text);
    try {
      Step.Run(*this);
    } catch (const std::exception& E) {
      ADD_FAILURE() << E.what();
    }
    // Later steps build on this one: stop at its first failure.
    if (HasFailure())
      return;
  }
  if (Program->Running()) {
    EXPECT_TRUE(Session->Exists(Window)) << "the window closed";
    if (App == TApp::Probe)
      Settle();
  }
  if (App == TApp::Probe) {
    EXPECT_EQ(LinesStartingWith("click "), S.Clicks);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AppWindow, ::testing::ValuesIn(Scenarios),
                         [](const auto& Info) {
                           std::string Name = Info.param.Name;
                           for (char& C : Name)
                             if (C == '-')
                               C = '_';
                           return Name;
                         });

// Without a display to open the program says so in one line and ends at once.
struct TNoDisplay {
  const char* Name;
  TEnvironmentEdits Environment;
  std::string Message;
  friend void PrintTo(const TNoDisplay& C, std::ostream* Os) { *Os << C.Name; }
};

class AppWithoutDisplay : public ::testing::TestWithParam<TNoDisplay> {};

TEST_P(AppWithoutDisplay, SaysWhatItTriedAndExits) {
  const TNoDisplay& C = GetParam();
  TChildProcess Child({AppPath(TApp::Program)}, C.Environment);
  // A generous bound that only a hang exceeds: the connection fails at once.
  const auto Code = Child.Wait(3s);
  ASSERT_TRUE(Code) << "the program hangs without a display";
  EXPECT_EQ(*Code, 1);
  EXPECT_EQ(Child.ErrorOutput(), "pelkarosh: " + C.Message + "\n");
  EXPECT_FALSE(Child.ReadLine(0ms));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppWithoutDisplay,
    ::testing::Values(TNoDisplay{"Unset",
                                 {{"DISPLAY", std::nullopt},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"XDG_RUNTIME_DIR", "/nonexistent"},
                                  {"PELKAROSH_BACKEND", std::nullopt}},
                                 "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      TNoDisplay{"NoServer",
                                 {{"DISPLAY", TXvfbSession::UnusedDisplayName()},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"XDG_RUNTIME_DIR", "/nonexistent"},
                                  {"PELKAROSH_BACKEND", std::nullopt}},
                                 "cannot open X display \"" + TXvfbSession::UnusedDisplayName() +
                                     "\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// libX11 is opened only when the X11 backend is chosen: one that does not open (here an empty
// file found first through LD_LIBRARY_PATH) is told in the one line of a display that does not
// open, with the dynamic loader's reason, and the program exits with 1.
TEST(AppWithoutXlib, SaysWhyInOneLineAndExits) {
  char Template[] = "/tmp/pelkarosh-noxlib-XXXXXX";
  ASSERT_TRUE(mkdtemp(Template));
  const std::string Folder = Template;
  const std::string Broken = Folder + "/libX11.so.6";
  std::FILE* Empty = std::fopen(Broken.c_str(), "w");
  ASSERT_TRUE(Empty);
  std::fclose(Empty);
  const std::string Display = TXvfbSession::UnusedDisplayName();
  TChildProcess Child({AppPath(TApp::Program)}, {{"DISPLAY", Display},
                                                 {"WAYLAND_DISPLAY", std::nullopt},
                                                 {"XDG_RUNTIME_DIR", "/nonexistent"},
                                                 {"PELKAROSH_BACKEND", "x11"},
                                                 {"LD_LIBRARY_PATH", Folder}});
  const auto Code = Child.Wait(3s);
  std::filesystem::remove_all(Folder);
  ASSERT_TRUE(Code) << "the program hangs without libX11";
  EXPECT_EQ(*Code, 1);
  const std::string Output = Child.ErrorOutput();
  EXPECT_EQ(Output.rfind("pelkarosh: cannot open X display \"" + Display + "\": " + Broken, 0), 0u)
      << Output;
  EXPECT_EQ(std::count(Output.begin(), Output.end(), '\n'), 1) << Output;
}

// The moment between the start and the display's answer: the X server is stopped (kill -STOP)
// while the program connects, so a SIGTERM reaches it there, and then goes on.
bool Connecting(pid_t Pid) {
  std::error_code Error;
  for (const auto& Entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error)) {
    std::error_code Ignored;
    if (std::filesystem::read_symlink(Entry.path(), Ignored).string().rfind("socket:", 0) == 0)
      return true;
  }
  return false;
}

class AppEarlySignal : public TAppTest {};

TEST_F(AppEarlySignal, SigtermWhileTheDisplayOpensEndsTheProgramWithZero) {
  Session = std::make_unique<TXvfbSession>();
  ASSERT_EQ(kill(Session->ServerPid(), SIGSTOP), 0);
  Program = Session->Spawn({AppPath(TApp::Program)});
  const bool Connected = Eventually([&] { return Connecting(Program->Pid()); });
  Program->Signal(SIGTERM);
  kill(Session->ServerPid(), SIGCONT);
  ASSERT_TRUE(Connected) << "the program did not connect to the display";
  const auto Code = Program->Wait(10s);
  ASSERT_TRUE(Code) << "the program is still running 10 s after SIGTERM";
  EXPECT_EQ(*Code, 0);
  EXPECT_EQ(Program->ErrorOutput(), "");
}

} // namespace

namespace {

// Where no Wayland socket is there to try, the program on X11 loads nothing of Wayland: neither
// the client library nor the keyboard map library is mapped.
class AppOnX11 : public TAppTest {};

TEST_F(AppOnX11, LoadsNothingOfWayland) {
  TAppStart How;
  How.App = TApp::Program;
  How.Environment = {{"PELKAROSH_BACKEND", std::nullopt}, {"XDG_RUNTIME_DIR", "/nonexistent"}};
  Start(How);
  Settle();
  EXPECT_FALSE(Program->Maps("libwayland-client"));
  EXPECT_FALSE(Program->Maps("libxkbcommon"));
}

} // namespace
