#include "backend/TerminationSignals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "backend/Backend.h"

namespace {

int gSignalWriteFd = -1;

extern "C" void OnTerminateSignal(int) {
  const int SavedErrno = errno;
  const char Byte = 1;
  const ssize_t Written = write(gSignalWriteFd, &Byte, 1);
  (void)Written; // a full pipe already holds a pending Terminate
  errno = SavedErrno;
}

constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP, SIGINT};

} // namespace

TTerminationSignals::TTerminationSignals() {
  if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EBackendUnavailable(std::string("cannot create the signal pipe: ") +
                              std::strerror(errno));
  FPreviousWriteFd = gSignalWriteFd;
  gSignalWriteFd = FPipe[1];
  struct sigaction Action {};
  Action.sa_handler = OnTerminateSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (int I = 0; I < 3; ++I) {
    sigaction(kTerminateSignals[I], nullptr, &FPreviousActions[I]);
    if (FPreviousActions[I].sa_handler != SIG_IGN)
      sigaction(kTerminateSignals[I], &Action, nullptr);
  }
}

TTerminationSignals::~TTerminationSignals() {
  for (int I = 0; I < 3; ++I)
    sigaction(kTerminateSignals[I], &FPreviousActions[I], nullptr);
  gSignalWriteFd = FPreviousWriteFd;
  close(FPipe[0]);
  close(FPipe[1]);
}

bool TTerminationSignals::Drain() {
  char Bytes[64];
  bool Any = false;
  while (read(FPipe[0], Bytes, sizeof Bytes) > 0)
    Any = true;
  return Any;
}
