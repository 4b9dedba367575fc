// The program on the tests' own compositor (realwindow/wayland/TestCompositor.cpp), for what sway
// 1.7 cannot show: fractional scales through wp_fractional_scale_v1 and wp_viewporter, a
// compositor with no xdg-decoration at all (the window's own title bar from the start, as on
// weston or mutter), and keymaps a hostile compositor hands over. The compositor keeps the
// pixels of every commit; they are compared with tests/golden/, magnified S x S.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/TitleBar.h"
#include "graphics/Bitmap.h"
#include "realwindow/CompositorSession.h"
#include "realwindow/OwnTitleBarLook.h"
#include "support/Golden.h"
#include "support/SamePixels.h"
#include "support/TestName.h"

using namespace std::chrono_literals;

namespace {

constexpr int kBar = kTitleBarStyle.Height;

class WaylandTestCompositor : public ::testing::Test {
protected:
  void Start(const TCompositorOffer& Offer, const std::string& App = PELKAROSH_PROGRAM) {
    Compositor = std::make_unique<TCompositorSession>(Offer);
    Program = Compositor->Spawn({App});
  }

  // The first commit of Width x Height buffer pixels, or the test fails.
  TSurfaceCommit AwaitBuffer(int Width, int Height) {
    try {
      return Compositor->AwaitCommit([&](const TSurfaceCommit& C) {
        return C.BufferWidth == Width && C.BufferHeight == Height;
      });
    } catch (const std::runtime_error& E) {
      ADD_FAILURE() << E.what() << "\nthe program's standard error: " << Program->ErrorOutput();
      return {};
    }
  }

  // The window's last commit, shrunk back from Scale x Scale blocks to design pixels, once Shows
  // holds for it (the first frames may come before the buttons' own), or after 5 s.
  TBitmap AwaitPicture(int Scale, const std::function<bool(const TBitmap&)>& Shows) {
    TBitmap Design;
    std::string Fault;
    for (const auto Until = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < Until; std::this_thread::sleep_for(20ms)) {
      const TBitmap Device = Compositor->Snapshot();
      Fault.clear();
      Design = Scale == 1 ? Device : ShrinkBlocks(Device, Scale, Fault);
      if (Fault.empty() && Shows(Design))
        break;
    }
    EXPECT_EQ(Fault, "") << "the buffer is not made of " << Scale << " x " << Scale << " blocks";
    return Design;
  }

  // Waits until the window's last commit shows tests/golden/<Golden>.png magnified Scale x
  // Scale; fails the test otherwise.
  void ExpectLook(int Scale, const std::string& Golden) {
    const TBitmap Want = LoadGolden(Golden);
    const TBitmap Got =
        AwaitPicture(Scale, [&](const TBitmap& Picture) { return SamePixels(Picture, Want); });
    EXPECT_EQ(CompareWithReference(Got, Golden, CurrentTestName() + "." + std::to_string(++Looks)),
              "");
  }

  // The compositor's close request ends the program with 0.
  void ExpectCloseEndsItWithZero() {
    Compositor->Command("close");
    const auto Code = Program->Wait(10s);
    ASSERT_TRUE(Code) << "the program is still running after the close";
    EXPECT_EQ(*Code, 0);
  }

  std::unique_ptr<TCompositorSession> Compositor;
  std::unique_ptr<TChildProcess> Program;
  int Looks = 0;
};

// With fractional scales offered, the window draws at the next whole scale above the preferred
// one (every design pixel an S x S block) and its viewport gives the surface its size in logical
// pixels, so the compositor shows it at the fractional size; each new preferred scale is
// followed. The buffer scale stays 1 (the viewport says the size).
TEST_F(WaylandTestCompositor, AFractionalScaleIsDrawnAtTheNextWholeScaleThroughTheViewport) {
  Start({.Fractional120 = 180, .ServerDecorations = true});
  struct TCase {
    int Preferred120;
    int Scale;
  };
  for (const TCase& Case : {TCase{180, 2}, TCase{270, 3}, TCase{120, 1}, TCase{130, 2}}) {
    SCOPED_TRACE("preferred scale " + std::to_string(Case.Preferred120) + " / 120");
    if (Case.Preferred120 != 180)
      Compositor->Command("scale " + std::to_string(Case.Preferred120));
    const TSurfaceCommit C = AwaitBuffer(268 * Case.Scale, 62 * Case.Scale);
    if (HasFailure())
      return;
    EXPECT_EQ(C.DestinationWidth, 268);
    EXPECT_EQ(C.DestinationHeight, 62);
    EXPECT_EQ(C.Scale, 1);
    ExpectLook(Case.Scale, "start");
  }
  ExpectCloseEndsItWithZero();
  EXPECT_EQ(Program->ErrorOutput(), "");
}

// Without fractional scales offered, the output's integer scale is the buffer scale, as before,
// and no viewport is asked for.
TEST_F(WaylandTestCompositor, WithoutFractionalScalesTheOutputsScaleIsTheBufferScale) {
  Start({.OutputScale = 2, .ServerDecorations = true});
  const TSurfaceCommit C = AwaitBuffer(536, 124);
  if (HasFailure())
    return;
  EXPECT_EQ(C.Scale, 2);
  EXPECT_EQ(C.DestinationWidth, -1) << "a viewport where none is offered";
  ExpectLook(2, "start");
  ExpectCloseEndsItWithZero();
}

// A compositor that offers no xdg-decoration at all (weston, mutter) draws no decorations: the
// window has its own title bar from its first frame, its caption and close box above the client
// area, at an integer and a fractional scale. The fixed size asked for is the bar's taller. A
// left press on the caption asks the compositor to move the window; a click on the close box
// ends the program with 0.
TEST_F(WaylandTestCompositor, WithoutXdgDecorationTheOwnTitleBarIsThereFromTheStart) {
  struct TCase {
    const char* Name;
    TCompositorOffer Offer;
    int Scale;
  };
  const TCase Cases[] = {{"scale 1", {}, 1},
                         {"output scale 2", {.OutputScale = 2}, 2},
                         {"fractional 1.5", {.Fractional120 = 180}, 2}};
  const TRect Box = TitleBarCloseBox(268);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Start(Case.Offer);
    const TSurfaceCommit C = AwaitBuffer(268 * Case.Scale, (62 + kBar) * Case.Scale);
    if (HasFailure())
      return;
    EXPECT_EQ(C.MinWidth, 268);
    EXPECT_EQ(C.MinHeight, 62 + kBar);
    EXPECT_EQ(C.MaxHeight, 62 + kBar);
    if (Case.Offer.Fractional120) {
      EXPECT_EQ(C.DestinationWidth, 268);
      EXPECT_EQ(C.DestinationHeight, 62 + kBar);
    }
    const TBitmap Picture = AwaitPicture(Case.Scale, ShowsOwnBarAboveStart);
    EXPECT_EQ(OwnBarAboveStartFault(Picture, CurrentTestName() + "." + std::to_string(++Looks)),
              "");

    Compositor->Command("pointer 100 " + std::to_string(kBar / 2));
    Compositor->Command("button " + std::to_string(BTN_LEFT) + " down");
    EXPECT_NO_THROW(Compositor->AwaitLine("move")) << "a press on the caption did not move";
    Compositor->Command("button " + std::to_string(BTN_LEFT) + " up");
    Compositor->Command("pointer " + std::to_string((Box.Left + Box.Right) / 2) + " " +
                        std::to_string((Box.Top + Box.Bottom) / 2));
    Compositor->Command("button " + std::to_string(BTN_LEFT) + " down");
    Compositor->Command("button " + std::to_string(BTN_LEFT) + " up");
    const auto Code = Program->Wait(10s);
    ASSERT_TRUE(Code) << "the program is still running after a click on its close box";
    EXPECT_EQ(*Code, 0);
    EXPECT_EQ(Program->ErrorOutput(), "");
    Program.reset();
    Compositor.reset();
  }
}

// A hostile compositor's keymap: the program says one line naming what is wrong with it, keeps
// its window, and its keys do nothing until a keymap that loads comes (AppProbe prints the focus:
// Tab moves it with a good keymap, and must not with the bad one).
TEST_F(WaylandTestCompositor, AHostileKeymapIsRefusedWithOneLineAndTheProgramRuns) {
  struct TCase {
    const char* Kind;
    const char* Line; // how the program's one line starts
  };
  const TCase Cases[] = {
      {"short", "keyboard ignored: the compositor's keymap file holds "},
      {"garbage", "keyboard ignored: the compositor's keymap is not one xkbcommon can compile"},
      {"zero", "keyboard ignored: the compositor's keymap is empty"},
      {"huge", "keyboard ignored: the compositor's keymap is said to be 1073741824 bytes"},
      {"pipe", "keyboard ignored: the compositor's keymap is not in a file"},
      {"format", "keyboard ignored: the compositor's keymap is of format 7, not xkb v1"},
  };
  const std::string Tab = "key " + std::to_string(KEY_TAB);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    Start({.ServerDecorations = true}, PELKAROSH_APP_PROBE);
    AwaitBuffer(268, 62);
    if (HasFailure())
      return;
    ASSERT_NO_THROW(Program->WaitForLine("focus XPButton1", 5s));
    Compositor->Command(Tab);
    ASSERT_NO_THROW(Program->WaitForLine("focus XPButton2", 5s)) << "the good keymap has no Tab";
    Compositor->Command(std::string("keymap ") + Case.Kind);
    Compositor->Command(Tab);
    Compositor->Command("keymap good");
    Compositor->Command(Tab);
    ASSERT_NO_THROW(Program->WaitForLine("focus XPButton1", 5s))
        << "the keys did not come back with a good keymap";
    ExpectCloseEndsItWithZero();
    while (Program->ReadLine(100ms)) {
    }
    std::vector<std::string> Focus;
    for (const std::string& Line : Program->Lines())
      if (Line.rfind("focus ", 0) == 0)
        Focus.push_back(Line);
    EXPECT_EQ(Focus,
              (std::vector<std::string>{"focus XPButton1", "focus XPButton2", "focus XPButton1"}))
        << "the Tab after the bad keymap moved the focus";
    const std::string Errors = Program->ErrorOutput();
    EXPECT_EQ(Errors.rfind(Case.Line, 0), 0u) << Errors;
    EXPECT_EQ(std::count(Errors.begin(), Errors.end(), '\n'), 1) << Errors;
    Program.reset();
    Compositor.reset();
  }
}

// A bad keymap that comes while a key repeats ends the repeat: no more key events, and no
// processor time while the key stays down (the repeat timer is not left running).
TEST_F(WaylandTestCompositor, AHostileKeymapWhileAKeyRepeatsEndsTheRepeat) {
  Start({.ServerDecorations = true}, PELKAROSH_APP_PROBE);
  AwaitBuffer(268, 62);
  if (HasFailure())
    return;
  ASSERT_NO_THROW(Program->WaitForLine("focus XPButton1", 5s));
  Compositor->Command("repeat 50 100");
  const std::string Space = std::to_string(KEY_SPACE);
  Compositor->Command("press " + Space);
  for (int I = 0; I < 3; ++I)
    ASSERT_NO_THROW(Program->WaitForLine("keydown XPButton1 key=0x20", 5s)) << "no repeat";
  Compositor->Command("keymap garbage");
  EXPECT_EQ(Program->ActivityWhileIdle(300ms, 2s), "") << "with the key down after the keymap";
  Compositor->Command("release " + Space);
  ExpectCloseEndsItWithZero();
}

} // namespace
