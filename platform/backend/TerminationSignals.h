#pragma once

// The session's requests to end (SIGTERM, SIGHUP, SIGINT) as a descriptor a backend's wait
// polls: the handler writes a byte into a pipe, the one thing a signal handler can safely do,
// and the backend turns what it finds there into a Terminate event. The handlers and the pipe
// are the system layer's (system/TerminateSignals.h): a program that caught the signals from
// its first constructor has them already, with whatever arrived before the backend started. A
// signal ignored at start stays ignored. The destructor puts the previous handlers back when no
// other user (the program, another backend) keeps them.
class TTerminationSignals {
public:
  // Raises EBackendUnavailable when the pipe cannot be made.
  TTerminationSignals();
  TTerminationSignals(const TTerminationSignals&) = delete;
  TTerminationSignals& operator=(const TTerminationSignals&) = delete;
  ~TTerminationSignals();

  // The descriptor that becomes readable when a signal came.
  int Fd() const;
  // Whether a signal came since the last call; empties the pipe.
  bool Drain();
};
