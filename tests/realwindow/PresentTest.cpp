// What the probe presents is what the screen shows, pixel for pixel, through shared memory and
// without it, and the backend restores exposed parts from its copy of the last frame.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Color.h"
#include "realwindow/ProbeFixture.h"
#include "support/Golden.h"
#include "support/SamePixels.h"

namespace {

// The probe's --pattern: no two pixels alike, and red, green and blue all different.
TPixel PatternPixel(int X, int Y) {
  return TPixel((X & 0xFF) << 16 | (Y * 4 & 0xFF) << 8 | (X >> 8) * 0x80 | 0x11);
}

// Compares every pixel against Expected(X, Y), or red inside the Red rectangles, naming the
// first few that differ.
::testing::AssertionResult PixelsAre(const TBitmap& Image, TPixel (*Expected)(int, int),
                                     const std::vector<TRect>& Red = {}) {
  if (Image.Width() != 268 || Image.Height() != 62)
    return ::testing::AssertionFailure()
           << "the image is " << Image.Width() << " x " << Image.Height() << ", not 268 x 62";
  int Wrong = 0;
  std::ostringstream Report;
  for (int Y = 0; Y < Image.Height(); ++Y)
    for (int X = 0; X < Image.Width(); ++X) {
      const bool IsRed = std::any_of(Red.begin(), Red.end(), [&](const TRect& R) {
        return R.Contains({X, Y});
      });
      const TPixel Want = IsRed ? ColorToPixel(clRed) : Expected(X, Y);
      const TPixel Got = Image.PixelAt(X, Y);
      if (Got != Want && Wrong++ < 5)
        Report << "\n  (" << X << ", " << Y << ") is 0x" << std::hex << Got << ", not 0x" << Want
               << std::dec;
    }
  if (Wrong == 0)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Wrong << " pixels differ:" << Report.str();
}

TPixel Grey(int, int) {
  return ColorToPixel(clAppWorkSpace);
}

// The probe's --layers: the pattern in two places, grey elsewhere (and a red square, passed to
// PixelsAre, over the first place).
TPixel LayeredPixel(int X, int Y) {
  const bool InPattern =
      Rect(20, 10, 120, 40).Contains({X, Y}) || Rect(150, 30, 210, 50).Contains({X, Y});
  return InPattern ? PatternPixel(X, Y) : Grey(X, Y);
}

// The System V shared memory segments that Pid created and that still exist.
int SegmentsOf(pid_t Pid) {
  std::ifstream Table("/proc/sysvipc/shm");
  std::string Line;
  std::getline(Table, Line); // the column names
  int Count = 0;
  while (std::getline(Table, Line)) {
    std::istringstream Columns(Line);
    long Key = 0, Id = 0, Perms = 0, Size = 0, Creator = 0;
    Columns >> Key >> Id >> Perms >> Size >> Creator;
    if (Creator == Pid)
      ++Count;
  }
  return Count;
}

} // namespace

// Each case runs on a server with MIT-SHM and on one started without it.
class ProbePresent : public TProbeTest, public ::testing::WithParamInterface<bool> {
protected:
  // A server with MIT-SHM, or one started without it.
  TXvfbSession::TOptions ServerOptions() const {
    TXvfbSession::TOptions Options;
    if (!GetParam())
      Options.ServerArgs = {"-extension", "MIT-SHM"};
    return Options;
  }
  void Start(std::vector<std::string> Args = {}) {
    StartProbe(Args, ServerOptions());
    ASSERT_EQ(SharedMemory, GetParam()) << "the backend chose the wrong way to present";
  }
  // Starts the probe with Args and a pause of 4 s after its Ready line, before it reads its
  // first event: what shows in that time went without one. Returns the Ready line.
  TProbeEvent StartPaused(std::vector<std::string> Args) {
    Session = std::make_unique<TXvfbSession>(ServerOptions());
    Args.insert(Args.begin(), ProbePath());
    Args.insert(Args.end(), {"--pause", "4000"});
    Probe = Session->Spawn(Args);
    const TProbeEvent Ready =
        TProbeEvent::Parse(Probe->WaitForLine("Ready ", std::chrono::seconds(10)));
    Window = TXWindow(Ready.Number("window"));
    EXPECT_EQ(Ready.Number("shm") != 0, GetParam());
    return Ready;
  }
};

TEST_P(ProbePresent, SolidFrameReadsBackExactly) {
  Start();
  EXPECT_TRUE(PixelsAre(Session->Grab(Window), Grey));
}

TEST_P(ProbePresent, EveryPixelLandsInItsPlace) {
  Start({"--pattern"});
  EXPECT_TRUE(PixelsAre(Session->Grab(Window), PatternPixel));
}

TEST_P(ProbePresent, ExposedPartIsRestoredWithoutARepaint) {
  Start({"--pattern"});
  // A green window over the middle, then gone: the server leaves green until the backend
  // puts its copy of the frame back (the window has no background to clear to).
  Session->Cover(Bounds(483 + 40, 341 + 10, 100, 30), 0x00FF00);
  const TBitmap Image =
      Session->GrabUntil(Window, [](const TBitmap& B) { return bool(PixelsAre(B, PatternPixel)); });
  EXPECT_TRUE(PixelsAre(Image, PatternPixel));
}

// A frame presented before the window is shown (as a form presents its first one) shows as
// soon as the window maps: it goes behind the map, not after the exposure's round trip. The
// probe reads no event for a while after it says Ready, so what shows then went without one;
// the exposures that come later still restore it.
TEST_P(ProbePresent, FramePresentedBeforeTheMapShowsWithoutItsExposure) {
  StartPaused({"--pattern", "--present-first"});
  const auto Matches = [](const TBitmap& B) { return bool(PixelsAre(B, PatternPixel)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Matches, std::chrono::seconds(2)), PatternPixel))
      << "the frame did not show before the program read its events";
  EventsUntil("FocusIn", {{"window", std::to_string(Window)}});
  Session->Cover(Bounds(483 + 40, 341 + 10, 100, 30), 0x00FF00);
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Matches), PatternPixel));
}

// A first frame given as its parts (the background and bitmaps placed on it, as a form gives
// its controls' buffers) shows before the program reads any event, each part in its place with
// the later ones over the earlier; exposures restore the frame put together from them, and a
// later frame's dirty part shows beside it.
TEST_P(ProbePresent, FrameOfPartsShowsAsOneAndIsRestoredWhole) {
  ASSERT_EQ(StartPaused({"--layers"}).Number("layers"), 1)
      << "the backend did not take the frame's parts";
  const std::vector<TRect> Square = {Rect(110, 35, 120, 45)};
  const auto Matches = [&](const TBitmap& B) { return bool(PixelsAre(B, LayeredPixel, Square)); };
  EXPECT_TRUE(
      PixelsAre(Session->GrabUntil(Window, Matches, std::chrono::seconds(2)), LayeredPixel, Square))
      << "the frame did not show before the program read its events";
  EventsUntil("FocusIn", {{"window", std::to_string(Window)}});
  Session->Cover(Bounds(483 + 10, 341 + 5, 220, 50), 0x00FF00);
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Matches), LayeredPixel, Square));

  XDoTool({"mousemove", "--window", "%W", "240", "20", "click", "1"});
  EventsUntil("ButtonUp");
  const std::vector<TRect> Both = {Square[0], Bounds(238, 18, 4, 4)};
  const auto BothPainted = [&](const TBitmap& B) { return bool(PixelsAre(B, LayeredPixel, Both)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, BothPainted), LayeredPixel, Both));
}

// A first frame of no parts but the background shows, and is restored, as a solid frame.
TEST_P(ProbePresent, FrameOfTheBackgroundAloneShows) {
  ASSERT_EQ(StartPaused({"--no-layers"}).Number("layers"), 1);
  const auto Matches = [](const TBitmap& B) { return bool(PixelsAre(B, Grey)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Matches, std::chrono::seconds(2)), Grey));
  EventsUntil("FocusIn", {{"window", std::to_string(Window)}});
  Session->Cover(Bounds(483 + 40, 341 + 10, 100, 30), 0x00FF00);
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Matches), Grey));
}

// A frame after a first frame of parts, presented before the program has asked the server
// anything, shows whole and is restored whole.
TEST_P(ProbePresent, FrameRightAfterAFrameOfPartsReplacesIt) {
  Start({"--layers", "--early-square"});
  const std::vector<TRect> Red = {Rect(110, 35, 120, 45), Bounds(98, 28, 4, 4)};
  auto Painted = [&](const TBitmap& B) { return bool(PixelsAre(B, LayeredPixel, Red)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Painted), LayeredPixel, Red));
  Session->Cover(Bounds(483 + 80, 341 + 20, 60, 30), 0x00FF00);
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Painted), LayeredPixel, Red));
}

// A second frame presented before the program has asked the server anything (the first one's
// pixels shown as they are, without a copy of their own): its dirty part shows beside the first
// frame, and exposures restore both.
TEST_P(ProbePresent, FrameBeforeTheStartUpIsFinishedKeepsTheFirstOne) {
  Start({"--pattern", "--present-first", "--early-square"});
  const std::vector<TRect> Square = {Bounds(98, 28, 4, 4)};
  auto Painted = [&](const TBitmap& B) { return bool(PixelsAre(B, PatternPixel, Square)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Painted), PatternPixel, Square));
  Session->Cover(Bounds(483 + 80, 341 + 20, 60, 30), 0x00FF00);
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Painted), PatternPixel, Square));
}

TEST_P(ProbePresent, DirtyRectangleAloneIsSent) {
  Start({"--pattern"});
  // The probe paints a 4 x 4 red square around each press and presents just that square.
  XDoTool({"mousemove", "--window", "%W", "100", "30", "click", "1"});
  EventsUntil("ButtonUp");
  const std::vector<TRect> Square = {Bounds(98, 28, 4, 4)};
  auto Painted = [&](const TBitmap& B) { return bool(PixelsAre(B, PatternPixel, Square)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, Painted), PatternPixel, Square));
  // A second press, and the first square is still there.
  XDoTool({"mousemove", "--window", "%W", "10", "50", "click", "1"});
  EventsUntil("ButtonUp");
  const std::vector<TRect> Both = {Square[0], Bounds(8, 48, 4, 4)};
  auto BothPainted = [&](const TBitmap& B) { return bool(PixelsAre(B, PatternPixel, Both)); };
  EXPECT_TRUE(PixelsAre(Session->GrabUntil(Window, BothPainted), PatternPixel, Both));
}

TEST_P(ProbePresent, SharedMemoryIsGoneWhenTheProgramEnds) {
  Start();
  const pid_t Pid = Probe->Pid();
  EXPECT_EQ(SegmentsOf(Pid), GetParam() ? 1 : 0);
  Probe->Signal(SIGTERM);
  EXPECT_EQ(WaitForExit(), 0);
  // The server lets go of a segment when its client goes; give it that moment.
  EXPECT_TRUE(Eventually([&] { return SegmentsOf(Pid) == 0; })) << SegmentsOf(Pid) << " left";
}

INSTANTIATE_TEST_SUITE_P(Transport, ProbePresent, ::testing::Values(true, false),
                         [](const auto& Info) {
                           return std::string(Info.param ? "SharedMemory" : "Requests");
                         });

// A program in an IPC namespace other than the server's (as in a container that shares only
// the X socket) makes segments the server cannot see, or sees as another client's segment with
// the same id: it must notice and send its pixels in the requests instead.
TEST(ProbeSeparateIpc, FallsBackToRequests) {
  if (TChildProcess({"unshare", "--ipc", "true"}).Wait(std::chrono::seconds(10)) != 0)
    GTEST_SKIP() << "unshare --ipc is not permitted here";
  // The server in a namespace of its own, and a first probe beside it whose segment gets
  // the first id there: the id the second probe's segment gets in its own namespace.
  TXvfbSession::TOptions Options;
  Options.Launcher = {"unshare", "--ipc"};
  TXvfbSession Session(Options);
  auto First = Session.Spawn(
      {"nsenter", "--ipc=/proc/" + std::to_string(Session.ServerPid()) + "/ns/ipc", ProbePath()});
  EXPECT_EQ(
      TProbeEvent::Parse(First->WaitForLine("Ready ", std::chrono::seconds(10))).Number("shm"), 1);
  First->WaitForLine("FocusIn ", std::chrono::seconds(10));

  auto Second = Session.Spawn({"unshare", "--ipc", ProbePath(), "--pattern"});
  const TProbeEvent Ready =
      TProbeEvent::Parse(Second->WaitForLine("Ready ", std::chrono::seconds(10)));
  Second->WaitForLine("FocusIn ", std::chrono::seconds(10));
  EXPECT_EQ(Ready.Number("shm"), 0);
  EXPECT_TRUE(PixelsAre(Session.Grab(TXWindow(Ready.Number("window"))), PatternPixel));
  EXPECT_EQ(Second->ErrorOutput(), "");
}

// On a screen whose default visual is not 24-bit the backend takes the server's 24-bit
// TrueColor visual (with a colormap of its own), and the pixels are still exact.
class ProbeScreenDepth : public TProbeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProbeScreenDepth, WindowGetsA24BitVisual) {
  TXvfbSession::TOptions Options;
  Options.Depth = GetParam();
  StartProbe({"--pattern"}, Options);
  EXPECT_TRUE(PixelsAre(Session->Grab(Window), PatternPixel));
}

INSTANTIATE_TEST_SUITE_P(Depths, ProbeScreenDepth, ::testing::Values(16, 30),
                         [](const auto& Info) { return "Depth" + std::to_string(Info.param); });

// A screen whose only TrueColor visuals have other channels than a frame's 8 bits: Xvfb at
// depth 8 (its TrueColor visual beside the default PseudoColor one), 15, 16 or 30 without the
// Composite extension (which would add a 32-bit visual). The window shows every reference image
// reduced to the visual's bits, at 1x and magnified, and a frame presented in part (the probe's
// red square) too.
struct TVisualDepth {
  int Depth;
  int Scale;
  friend void PrintTo(const TVisualDepth& D, std::ostream* Os) {
    *Os << D.Depth << " bits at " << D.Scale << "x";
  }
};

class ProbeVisualDepth : public TProbeTest, public ::testing::WithParamInterface<TVisualDepth> {
protected:
  // The window's pixels, each block shrunk back to one pixel, once they are Expected (or after
  // a few seconds, as they are).
  TBitmap Shown(const TBitmap& Expected) {
    const int Scale = GetParam().Scale;
    std::string Fault;
    const auto Shrunk = [&](const TBitmap& B) {
      return Scale == 1 ? B : ShrinkBlocks(B, Scale, Fault);
    };
    return Shrunk(Session->GrabUntil(
        Window, [&](const TBitmap& B) { return SamePixels(Shrunk(B), Expected); }));
  }
};

TEST_P(ProbeVisualDepth, ShowsEveryReferenceReducedToTheVisualsBits) {
  const TVisualDepth& D = GetParam();
  TXvfbSession::TOptions Options;
  Options.Depth = D.Depth;
  Options.ServerArgs = {"-extension", "Composite"};
  Options.Width = 2560;
  Options.Height = 2048;
  Session = std::make_unique<TXvfbSession>(Options);
  for (const std::string& Name : GoldenNames()) {
    SCOPED_TRACE(Name + ".png");
    Probe = Session->Spawn({ProbePath(), "--picture", GoldenPath(Name)},
                           {{"GDK_SCALE", std::to_string(D.Scale)}});
    const TProbeEvent Ready =
        TProbeEvent::Parse(Probe->WaitForLine("Ready ", std::chrono::seconds(10)));
    Window = TXWindow(Ready.Number("window"));
    EventsUntil("FocusIn", {{"window", std::to_string(Window)}});
    TBitmap Picture = LoadGolden(Name);
    EXPECT_EQ(
        PixelDifference(Shown(AsShownAtDepth(Picture, D.Depth)), AsShownAtDepth(Picture, D.Depth)),
        "");
    if (Name == "start") {
      // A click paints a red square around it and presents just that.
      XDoTool({"mousemove", "--window", "%W", std::to_string(100 * D.Scale),
               std::to_string(30 * D.Scale), "click", "1"});
      EventsUntil("ButtonDown");
      Picture.Canvas().Brush().Color = clRed;
      Picture.Canvas().FillRect(Bounds(98, 28, 4, 4));
      EXPECT_EQ(PixelDifference(Shown(AsShownAtDepth(Picture, D.Depth)),
                                AsShownAtDepth(Picture, D.Depth)),
                "")
          << "after the red square";
    }
    Probe->Signal(SIGTERM);
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(Probe->ErrorOutput(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, ProbeVisualDepth,
                         ::testing::Values(TVisualDepth{8, 1}, TVisualDepth{15, 1},
                                           TVisualDepth{16, 1}, TVisualDepth{16, 2},
                                           TVisualDepth{30, 1}),
                         [](const auto& Info) {
                           return "Depth" + std::to_string(Info.param.Depth) + "At" +
                                  std::to_string(Info.param.Scale) + "x";
                         });
