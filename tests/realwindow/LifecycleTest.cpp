// How the probe starts without a display, idles, and ends: the close box and the session's
// termination signals each end it with exit code 0.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ProbeFixture.h"

namespace {

// The CPU time (user plus system, in clock ticks) the process has used so far.
long CpuTicks(pid_t Pid) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Text;
  std::getline(Stat, Text);
  // The command name, in parentheses, may hold spaces: count fields after its end.
  std::istringstream Fields(Text.substr(Text.rfind(')') + 2));
  std::string Field;
  long UserTime = 0, SystemTime = 0;
  for (int Index = 3; Fields >> Field; ++Index) {
    if (Index == 14)
      UserTime = std::stol(Field);
    if (Index == 15) {
      SystemTime = std::stol(Field);
      break;
    }
  }
  return UserTime + SystemTime;
}

// A display name that no server answers to.
std::string UnusedDisplay() {
  for (int N = 4000;; ++N) {
    struct stat S;
    const std::string Socket = "/tmp/.X11-unix/X" + std::to_string(N);
    const std::string Lock = "/tmp/.X" + std::to_string(N) + "-lock";
    if (stat(Socket.c_str(), &S) != 0 && stat(Lock.c_str(), &S) != 0)
      return ":" + std::to_string(N);
  }
}

} // namespace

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
  const long Before = CpuTicks(Probe->Pid());
  // Three seconds in which nothing happens: the probe must say nothing and spend nothing.
  const auto Line = Probe->ReadLine(std::chrono::seconds(3));
  EXPECT_FALSE(Line) << "unexpected event: " << *Line;
  const long After = CpuTicks(Probe->Pid());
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
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
                                     "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"},
                      TNoDisplayCase{"WaylandOnly",
                                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-7"}},
                                     "cannot open X display: DISPLAY is not set (WAYLAND_DISPLAY "
                                     "\"wayland-7\" needs Xwayland)"},
                      TNoDisplayCase{
                          "NoServer",
                          {{"DISPLAY", UnusedDisplay()}, {"WAYLAND_DISPLAY", std::nullopt}},
                          "cannot open X display \"" + UnusedDisplay() + "\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });
