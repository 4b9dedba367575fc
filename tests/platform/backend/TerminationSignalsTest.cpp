#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include "backend/TerminationSignals.h"

namespace {

bool Readable(int Fd) {
  pollfd P{Fd, POLLIN, 0};
  return poll(&P, 1, 0) == 1 && (P.revents & POLLIN);
}

void (*HandlerOf(int Signal))(int) {
  struct sigaction Action {};
  sigaction(Signal, nullptr, &Action);
  return Action.sa_handler;
}

extern "C" void OwnHandler(int) {}

} // namespace

// Each termination signal wakes the wait once, however often it came before the wait looked.
TEST(TerminationSignals, EachSignalMakesThePipeReadableUntilTaken) {
  TTerminationSignals Signals;
  for (int Signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(Signal);
    EXPECT_FALSE(Readable(Signals.Fd()));
    EXPECT_FALSE(Signals.Drain());
    raise(Signal);
    raise(Signal);
    EXPECT_TRUE(Readable(Signals.Fd()));
    EXPECT_TRUE(Signals.Drain());
    EXPECT_FALSE(Readable(Signals.Fd()));
    EXPECT_FALSE(Signals.Drain());
  }
}

// A signal ignored at start (nohup's SIGHUP) stays ignored, and the handlers there were before
// come back when the object goes.
TEST(TerminationSignals, IgnoredSignalsStayIgnoredAndOldHandlersComeBack) {
  signal(SIGHUP, SIG_IGN);
  signal(SIGTERM, OwnHandler);
  {
    TTerminationSignals Signals;
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    EXPECT_NE(HandlerOf(SIGTERM), OwnHandler);
    raise(SIGHUP);
    EXPECT_FALSE(Signals.Drain());
    raise(SIGTERM);
    EXPECT_TRUE(Signals.Drain());
  }
  EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
  EXPECT_EQ(HandlerOf(SIGTERM), OwnHandler);
  EXPECT_EQ(HandlerOf(SIGINT), SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
}
