// The program on screens of higher density: the window magnified by a whole number, each design
// pixel one block of device pixels, and the pointer still landing on the design pixel under it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <stdexcept>

#include "realwindow/AppFixture.h"
#include "realwindow/XvfbSession.h"
#include "support/Golden.h"
#include "support/SamePixels.h"

using namespace std::chrono_literals;

namespace {

// How a desktop says its density, and the magnification that follows.
struct TDensity {
  const char* Name;
  std::string Resources; // the server's resource database
  TEnvironmentEdits Environment;
  int Scale;
  // A Gdk/WindowScalingFactor that a settings manager (xsettingsd) serves; 0 for none.
  int WindowScalingFactor = 0;
};

// xsettingsd serving Gdk/WindowScalingFactor until it goes; waits until it owns the settings
// selection of screen 0.
std::unique_ptr<TChildProcess> StartSettingsManager(TXvfbSession& Session, int Factor) {
  const std::string Config = TestOutputPath("xsettingsd-" + std::to_string(Factor) + ".conf");
  if (std::FILE* F = std::fopen(Config.c_str(), "w")) {
    std::fprintf(F, "Net/ThemeName \"Adwaita\"\nGdk/WindowScalingFactor %d\n", Factor);
    std::fclose(F);
  }
  auto Manager = Session.Spawn({"xsettingsd", "-c", Config});
  const auto Deadline = std::chrono::steady_clock::now() + 10s;
  while (!Session.SelectionOwner("_XSETTINGS_S0") && std::chrono::steady_clock::now() < Deadline)
    poll(nullptr, 0, 10);
  if (!Session.SelectionOwner("_XSETTINGS_S0"))
    throw std::runtime_error("xsettingsd did not take _XSETTINGS_S0: " + Manager->ErrorOutput());
  return Manager;
}

// Waits until the window, shrunk by Scale, shows the reference image; fails naming the first
// block of more than one colour, or the difference with the reference.
void ExpectShrunkLook(TXvfbSession& Session, TXWindow Window, int Scale, const std::string& Golden,
                      const std::string& Case) {
  const TBitmap Expected = LoadGolden(Golden);
  std::string Fault;
  const TBitmap Shown = Session.GrabUntil(Window, [&](const TBitmap& Image) {
    return SamePixels(ShrinkBlocks(Image, Scale, Fault), Expected);
  });
  const TBitmap Shrunk = ShrinkBlocks(Shown, Scale, Fault);
  if (!Fault.empty()) {
    ADD_FAILURE() << "the window does not show whole blocks: " << Fault;
    return;
  }
  if (!SamePixels(Shrunk, Expected))
    ADD_FAILURE() << "the window shrunk by " << Scale << " does not show " << Golden
                  << ".png: " << CompareWithReference(Shrunk, Golden, Case + "-" + Golden);
}

// Reads the probe's lines until Line comes; fails with what it printed when it does not within
// 5 s.
void AwaitLine(TChildProcess& Probe, const std::string& Line) {
  std::string Seen;
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    const auto Next = Left.count() > 0 ? Probe.ReadLine(Left) : std::nullopt;
    if (!Next) {
      ADD_FAILURE() << "the program did not print \"" << Line << "\"; it printed:" << Seen;
      return;
    }
    if (*Next == Line)
      return;
    Seen += "\n  " + *Next;
  }
}

} // namespace

// One server for every density: the resource database changes between the programs it starts,
// which read it when they connect. The screen holds the window at 3x whole (804 x 186 at 1449,
// 1023), as reading a window back needs. No window manager, so the window's place is exactly
// the one it asks for.
TEST(HiDpi, TheWindowIsMagnifiedByTheDesktopsScale) {
  TXvfbSession::TOptions Options;
  Options.Width = 2560;
  Options.Height = 2048;
  Options.ServerArgs = {"-noreset"};
  TXvfbSession Session(Options);

  const TEnvironmentEdits NoScale = {{"GDK_SCALE", std::nullopt}};
  const TDensity Densities[] = {
      {"dpi96", "Xft.dpi:\t96\n", NoScale, 1},
      {"dpi144", "Xft.antialias:\t1\nXft.dpi:\t144\n", NoScale, 1},
      {"dpi192", "Xft.dpi:\t192\n", NoScale, 2},
      {"gdkscale2", "Xft.dpi:\t288\n", {{"GDK_SCALE", "2"}}, 2}, // the variable comes first
      {"dpi288", "Xft.dpi:\t288\n", NoScale, 3},
      {"xsettings2", "Xft.dpi:\t288\n", NoScale, 2, 2}, // the settings manager before Xft.dpi
  };
  for (const TDensity& D : Densities) {
    SCOPED_TRACE(D.Name);
    const int S = D.Scale;
    Session.SetResources(D.Resources);
    std::unique_ptr<TChildProcess> Manager;
    if (D.WindowScalingFactor)
      Manager = StartSettingsManager(Session, D.WindowScalingFactor);
    auto Program = Session.Spawn({AppPath(TApp::Probe)}, D.Environment);
    const TXWindow Window = Session.FindWindow("pelkarosh");
    // With no window manager the program gives itself the focus when its window maps; the
    // start look has the focused button.
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (Session.FocusWindow() != Window && std::chrono::steady_clock::now() < Deadline)
      poll(nullptr, 0, 10);

    const TRect Client = Session.ClientRect(Window);
    EXPECT_EQ(Client.Left, 483 * S);
    EXPECT_EQ(Client.Top, 341 * S);
    EXPECT_EQ(Client.Width(), 268 * S);
    EXPECT_EQ(Client.Height(), 62 * S);
    const TXSizeHints Hints = Session.NormalHints(Window);
    EXPECT_EQ(Hints.X, 483 * S);
    EXPECT_EQ(Hints.MinWidth, 268 * S);
    EXPECT_EQ(Hints.MaxHeight, 62 * S);

    // The icon at 32 x 32, and magnified after it on a magnified screen.
    const TXProperty Icon = Session.PropertyOnceSet(Window, "_NET_WM_ICON");
    const std::size_t One = 2 + 32 * 32;
    ASSERT_EQ(Icon.Items.size(), S == 1 ? One : One + 2 + std::size_t(32 * S * 32 * S));
    EXPECT_EQ(Icon.Items[0], 32);
    if (S > 1) {
      EXPECT_EQ(Icon.Items[One], 32 * S);
      EXPECT_EQ(Icon.Items[One + 1], 32 * S);
      // Pixel (15, 9) of the icon is the block at (15S, 9S) to its far corner.
      const long Pixel = Icon.Items[2 + 9 * 32 + 15];
      EXPECT_EQ(Icon.Items[One + 2 + std::size_t(9 * S) * 32 * S + 15 * S], Pixel);
      EXPECT_EQ(Icon.Items[One + 2 + std::size_t(9 * S + S - 1) * 32 * S + 15 * S + S - 1], Pixel);
    }

    ExpectShrunkLook(Session, Window, S, "start", D.Name);
    // The pointer on the last device pixel of design pixel (100, 24), inside the upper button,
    // then pressing there.
    const int X = Client.Left + 100 * S + S - 1;
    const int Y = Client.Top + 24 * S + S - 1;
    Session.XDoTool({"mousemove", std::to_string(X), std::to_string(Y)});
    ExpectShrunkLook(Session, Window, S, "hover-upper", D.Name);
    Session.XDoTool({"mousedown", "1"});
    ExpectShrunkLook(Session, Window, S, "pressed-upper", D.Name);
    // The button at (8, 16) is told of the press at its design pixel (92, 8).
    AwaitLine(*Program, "mousedown XPButton1 button=left x=92 y=8 shift=0x8");
    Session.XDoTool({"mouseup", "1"});
    AwaitLine(*Program, "click XPButton1");
    // Far from the window again for the next program.
    Session.XDoTool({"mousemove", "5", "5"});

    Session.SendDeleteWindow(Window);
    EXPECT_EQ(Program->Wait(5s), 0) << Program->ErrorOutput();
  }
}
