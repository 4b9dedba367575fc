/*
 * Wraps the system layer's terminate-signal pipe as an object a backend owns: construction
 * installs or joins the handlers, destruction releases them, and Fd and Drain forward to the pipe.
 */
#include "backend/TerminationSignals.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "backend/Backend.h"
#include "system/TerminateSignals.h"

TTerminationSignals::TTerminationSignals() {
  if (!CatchTerminateSignals())
    throw EBackendUnavailable(std::string("cannot create the signal pipe: ") +
                              std::strerror(errno));
}

TTerminationSignals::~TTerminationSignals() {
  ReleaseTerminateSignals();
}

int TTerminationSignals::Fd() const {
  return TerminateSignalDescriptor();
}

bool TTerminationSignals::Drain() {
  return TakeTerminateRequests();
}
