// The session's signals in the program's first milliseconds, before its window system has
// started: SIGTERM, SIGHUP and SIGINT end it as cleanly as they do later (with 0, as the close
// box does), and a SIGHUP ignored by the launcher stays ignored. The signals are sent by a
// preloaded library (SignalsBeforeMain.cpp) from inside the program, after its constructors
// and before its main runs, so each run hits that moment exactly.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "realwindow/AppFixture.h"
#include "realwindow/XvfbSession.h"

namespace {

using namespace std::chrono_literals;

// The environment that makes the program send itself Signals before its main runs.
TEnvironmentEdits SignalsBeforeMain(const std::vector<int>& Signals) {
  std::string List;
  for (const int S : Signals)
    List += (List.empty() ? "" : ",") + std::to_string(S);
  return {{"LD_PRELOAD", std::string(PELKAROSH_SIGNALS_BEFORE_MAIN_LIB)},
          {"PELKAROSH_SIGNALS_BEFORE_MAIN", List},
          {"PELKAROSH_SIGNALS_PROGRAM", "pelkarosh"}};
}

// A line of /proc/PID/status ("SigCgt", "SigIgn") as a mask of signals, bit N-1 for signal N.
std::uint64_t SignalMask(pid_t Pid, const std::string& Field) {
  std::ifstream Status("/proc/" + std::to_string(Pid) + "/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind(Field + ":", 0) == 0)
      return std::stoull(Line.substr(Field.size() + 1), nullptr, 16);
  return 0;
}

bool Has(std::uint64_t Mask, int Signal) {
  return (Mask >> (Signal - 1)) & 1;
}

std::vector<int> Repeated(std::vector<int> Signals, int Times) {
  std::vector<int> All;
  for (int I = 0; I < Times; ++I)
    All.insert(All.end(), Signals.begin(), Signals.end());
  return All;
}

} // namespace

TEST(AppEarlySignals, EachEndsTheProgramWithZeroBeforeItsWindowSystemStarts) {
  struct Case {
    const char* Name;
    std::vector<int> Signals;
  };
  const Case Cases[] = {
      {"SIGTERM", {SIGTERM}},
      {"SIGHUP", {SIGHUP}},
      {"SIGINT", {SIGINT}},
      {"forty SIGTERMs and SIGHUPs", Repeated({SIGTERM, SIGHUP}, 20)},
  };
  TXvfbSession Session;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Program = Session.Spawn({AppPath(TApp::Program)}, SignalsBeforeMain(C.Signals));
    const auto Code = Program->Wait(10s);
    ASSERT_TRUE(Code) << "still running 10 s after the signals";
    EXPECT_EQ(*Code, 0) << "ended by the signal's default action (128 + the signal) or a fault";
    EXPECT_EQ(Program->ErrorOutput(), "");
  }
}

// Started with SIGHUP ignored (env --ignore-signal=HUP, as nohup does), the program keeps it
// ignored from its first instant: SIGHUPs before its main leave it running and showing its
// window, and SIGTERM still ends it with 0.
TEST(AppEarlySignals, ASighupIgnoredAtStartStaysIgnored) {
  TXvfbSession Session;
  auto Program = Session.Spawn({"env", "--ignore-signal=HUP", AppPath(TApp::Program)},
                               SignalsBeforeMain(Repeated({SIGHUP}, 5)));
  Session.FindWindow("Pelkarosh");
  EXPECT_TRUE(Program->Running());
  EXPECT_TRUE(Has(SignalMask(Program->Pid(), "SigIgn"), SIGHUP));
  EXPECT_FALSE(Has(SignalMask(Program->Pid(), "SigCgt"), SIGHUP));
  EXPECT_TRUE(Has(SignalMask(Program->Pid(), "SigCgt"), SIGTERM));
  Program->Signal(SIGTERM);
  const auto Code = Program->Wait(10s);
  ASSERT_TRUE(Code) << "still running 10 s after SIGTERM";
  EXPECT_EQ(*Code, 0);
  EXPECT_EQ(Program->ErrorOutput(), "");
}
