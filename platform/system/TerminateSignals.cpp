/*
 * Turns three signals into bytes on a non-blocking pipe, with nested callers counted. The first
 * catch makes the pipe and installs the handler, the last release undoes both, and callers watch
 * the reading end and drain it.
 */
#include "system/TerminateSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// Read by the handler, which may run at any moment: set before the handlers are installed and
// cleared after they are gone.
std::atomic<int> gWriteFd{-1};
int gReadFd = -1;
int gUsers = 0;
struct sigaction gPrevious[kSignalCount];

extern "C" void OnTerminateSignal(int) {
  // The handler makes only a write call and leaves errno as it found it.
  const int SavedErrno = errno;
  const char Byte = 1;
  const ssize_t Written = write(gWriteFd.load(std::memory_order_relaxed), &Byte, 1);
  (void)Written; // a full pipe already holds a pending request
  errno = SavedErrno;
}

} // namespace

bool CatchTerminateSignals() {
  if (gUsers > 0) {
    ++gUsers;
    return true;
  }
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return false;
  gReadFd = Pipe[0];
  gWriteFd.store(Pipe[1]);
  struct sigaction Action {};
  Action.sa_handler = OnTerminateSignal;
  sigemptyset(&Action.sa_mask);
  // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
  // EINTR.
  Action.sa_flags = SA_RESTART;
  for (int I = 0; I < kSignalCount; ++I) {
    // The previous action is saved for every signal, an ignored one too, so the release restores
    // each.
    sigaction(kSignals[I], nullptr, &gPrevious[I]);
    if (gPrevious[I].sa_handler != SIG_IGN)
      sigaction(kSignals[I], &Action, nullptr);
  }
  gUsers = 1;
  return true;
}

void ReleaseTerminateSignals() {
  if (gUsers == 0 || --gUsers > 0)
    return;
  for (int I = 0; I < kSignalCount; ++I)
    sigaction(kSignals[I], &gPrevious[I], nullptr);
  close(gReadFd);
  close(gWriteFd.exchange(-1));
  gReadFd = -1;
}

int TerminateSignalDescriptor() {
  return gReadFd;
}

bool TakeTerminateRequests() {
  if (gReadFd < 0)
    return false;
  char Bytes[64];
  bool Any = false;
  // The pipe is non-blocking, so the loop ends once it is empty; many signals collapse into one
  // true.
  while (read(gReadFd, Bytes, sizeof Bytes) > 0)
    Any = true;
  return Any;
}
