#pragma once
#include <signal.h>

// The session's requests to end (SIGTERM, SIGHUP, SIGINT) as a descriptor a backend's wait
// polls: the handler writes a byte into a pipe, the one thing a signal handler can safely do,
// and the backend turns what it finds there into a Terminate event. A signal ignored at start
// stays ignored: nohup ignores SIGHUP so that the program outlives its terminal, and a shell
// ignores SIGINT for a program it starts in the background. The destructor puts the previous
// handlers back. One set of handlers is in force at a time: the latest one installed.
class TTerminationSignals {
public:
  // Raises EBackendUnavailable when the pipe cannot be made.
  TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;
  ~TTerminationSignals();

  // The descriptor that becomes readable when a signal came.
  int Fd() const { return FPipe[0]; }
  // Whether a signal came since the last call; empties the pipe.
  bool Drain();

private:
  int FPipe[2] = {-1, -1};
  int FPreviousWriteFd = -1;
  struct sigaction FPreviousActions[3] = {};
};
