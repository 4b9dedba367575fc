// How the probe starts without a display, idles, and ends: the close box and the session's
// termination signals each end it with exit code 0.
#include <signal.h>

#include <string>

#include "realwindow/ProbeFixture.h"

class ProbeLifecycle : public TProbeTest {};

TEST_F(ProbeLifecycle, CloseBoxEndsTheProgramCleanly) {
  StartProbe();
  Session->SendDeleteWindow(Window);
  const auto Events = EventsUntil("CloseRequest");
  EXPECT_EQ(Events.back().Number("window"), long(Window));
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(Probe->ErrorOutput(), "");
}

TEST_F(ProbeLifecycle, WindowDestroyedByAnotherClientEndsTheProgramCleanly) {
  StartProbe();
  Session->DestroyWindow(Window);
  // The probe presents again after a click; on a destroyed window that would be an X error.
  XDoTool({"mousemove", "640", "380", "click", "1"});
  const auto Events = EventsUntil("CloseRequest");
  EXPECT_EQ(Events.back().Number("window"), long(Window));
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(Probe->ErrorOutput(), "");
}

class ProbeSignal : public TProbeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ProbeSignal, EndsTheProgramCleanly) {
  StartProbe();
  Probe->Signal(GetParam());
  EventsUntil("Terminate");
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(Probe->ErrorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, ProbeSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& Info) {
                           return std::string(Info.param == SIGTERM  ? "SIGTERM"
                                              : Info.param == SIGHUP ? "SIGHUP"
                                                                     : "SIGINT");
                         });

TEST_F(ProbeLifecycle, IdleProgramUsesNoCpu) {
  StartProbe();
  // The ping is answered only from the event loop, once the start-up work that follows the
  // first frame (opening the input method) is done.
  ASSERT_TRUE(Session->Ping(Window));
  const long Before = Probe->CpuTicks();
  // Three seconds in which nothing happens: the probe must say nothing and spend nothing.
  const auto Line = Probe->ReadLine(std::chrono::seconds(3));
  EXPECT_FALSE(Line) << "unexpected event: " << *Line;
  const long After = Probe->CpuTicks();
  // A program that polls spends hundreds of ticks in three seconds; one tick is the
  // granularity of the count.
  EXPECT_LE(After - Before, 1) << "CPU ticks while idle";
}

// Starting without a reachable display fails at once with one line naming what was tried.
struct TNoDisplayCase {
  const char* Name;
  TEnvironmentEdits Environment;
  std::string Message;
  friend void PrintTo(const TNoDisplayCase& C, std::ostream* Os) { *Os << C.Name; }
};

class ProbeWithoutDisplay : public ::testing::TestWithParam<TNoDisplayCase> {};

TEST_P(ProbeWithoutDisplay, SaysSoInOneLine) {
  const TNoDisplayCase& C = GetParam();
  TChildProcess Probe({ProbePath()}, C.Environment);
  const auto Code = Probe.Wait(std::chrono::seconds(10));
  ASSERT_TRUE(Code) << "the probe hangs without a display";
  EXPECT_EQ(*Code, 1);
  EXPECT_EQ(Probe.ErrorOutput(), C.Message + "\n");
  EXPECT_FALSE(Probe.ReadLine(std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeWithoutDisplay,
    ::testing::Values(TNoDisplayCase{"Unset",
                                     {{"DISPLAY", std::nullopt},
                                      {"WAYLAND_DISPLAY", std::nullopt},
                                      {"XDG_RUNTIME_DIR", "/nonexistent"},
                                      {"PELKAROSH_BACKEND", std::nullopt}},
                                     "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      TNoDisplayCase{"WaylandOnly",
                                     {{"DISPLAY", std::nullopt},
                                      {"WAYLAND_DISPLAY", "wayland-7"},
                                      {"XDG_RUNTIME_DIR", "/nonexistent"},
                                      {"PELKAROSH_BACKEND", std::nullopt}},
                                     "cannot connect to the Wayland compositor \"wayland-7\" (No "
                                     "such file or directory), and DISPLAY is not set"},
                      TNoDisplayCase{"NoServer",
                                     {{"DISPLAY", TXvfbSession::UnusedDisplayName()},
                                      {"WAYLAND_DISPLAY", std::nullopt},
                                      {"XDG_RUNTIME_DIR", "/nonexistent"},
                                      {"PELKAROSH_BACKEND", std::nullopt}},
                                     "cannot open X display \"" +
                                         TXvfbSession::UnusedDisplayName() + "\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });
