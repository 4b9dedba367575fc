#include <gtest/gtest.h>

#include <csignal>

#include "system/TerminateSignals.h"

namespace {

// The current action of a signal.
void (*ActionOf(int Signal))(int) {
  struct sigaction Current {};
  sigaction(Signal, nullptr, &Current);
  return Current.sa_handler;
}

} // namespace

// A request becomes a byte on the pipe, a signal ignored before stays ignored, and the actions
// come back with the last release (a program's early catch and its window system's are two).
TEST(TerminateSignals, RequestsArePipedIgnoredSignalsStayIgnoredAndTheLastReleaseRestores) {
  signal(SIGHUP, SIG_IGN);
  ASSERT_EQ(TerminateSignalDescriptor(), -1);
  EXPECT_FALSE(TakeTerminateRequests());
  ASSERT_TRUE(CatchTerminateSignals());
  ASSERT_TRUE(CatchTerminateSignals());
  EXPECT_GE(TerminateSignalDescriptor(), 0);
  EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);

  EXPECT_FALSE(TakeTerminateRequests());
  raise(SIGTERM);
  raise(SIGINT);
  EXPECT_TRUE(TakeTerminateRequests());
  EXPECT_FALSE(TakeTerminateRequests()) << "taken once";
  raise(SIGHUP); // ignored: no request, and the test lives on
  EXPECT_FALSE(TakeTerminateRequests());

  ReleaseTerminateSignals();
  EXPECT_GE(TerminateSignalDescriptor(), 0) << "one user is left";
  EXPECT_NE(ActionOf(SIGTERM), SIG_DFL);
  ReleaseTerminateSignals();
  EXPECT_EQ(TerminateSignalDescriptor(), -1);
  EXPECT_EQ(ActionOf(SIGTERM), SIG_DFL);
  EXPECT_EQ(ActionOf(SIGINT), SIG_DFL);
  EXPECT_EQ(ActionOf(SIGHUP), SIG_IGN);
  ReleaseTerminateSignals(); // one too many does nothing
  signal(SIGHUP, SIG_DFL);
}
