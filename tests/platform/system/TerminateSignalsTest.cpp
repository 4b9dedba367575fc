#include <gtest/gtest.h>

#include <csignal>

#include "system/TerminateSignals.h"

namespace {

void (*HandlerOf(int Signal))(int) {
  struct sigaction Current {};
  sigaction(Signal, nullptr, &Current);
  return Current.sa_handler;
}

} // namespace

// The program catches the signals in its first constructor and its window system catches them
// again when it starts: a request that came between the two is still there for the window
// system, and the handlers stay until the last of the two lets them go. (The backend's own suite
// tests the pipe and the ignored signals through TTerminationSignals.)
TEST(TerminateSignals, ARequestBeforeTheWindowSystemStartsWaitsForItAndTheLastReleaseRestores) {
  ASSERT_EQ(TerminateSignalDescriptor(), -1);
  EXPECT_FALSE(TakeTerminateRequests());
  ASSERT_TRUE(CatchTerminateSignals()); // the program's first constructor
  raise(SIGTERM);
  ASSERT_TRUE(CatchTerminateSignals()); // the window system, later
  EXPECT_TRUE(TakeTerminateRequests());
  EXPECT_FALSE(TakeTerminateRequests()) << "taken once";

  ReleaseTerminateSignals(); // the window system closes
  EXPECT_GE(TerminateSignalDescriptor(), 0);
  EXPECT_NE(HandlerOf(SIGTERM), SIG_DFL);
  raise(SIGHUP);
  EXPECT_TRUE(TakeTerminateRequests());
  ReleaseTerminateSignals();
  EXPECT_EQ(TerminateSignalDescriptor(), -1);
  for (int Signal : {SIGTERM, SIGHUP, SIGINT})
    EXPECT_EQ(HandlerOf(Signal), SIG_DFL) << Signal;
  ReleaseTerminateSignals(); // one too many changes nothing
  EXPECT_EQ(TerminateSignalDescriptor(), -1);
}
