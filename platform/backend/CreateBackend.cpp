/*
 * Picks and constructs the window-system backend from the environment: an explicit
 * PELKAROSH_BACKEND choice, else Wayland when its socket is present, else X11 when DISPLAY is set,
 * joining the failure messages into one exception when nothing works.
 */
#include "backend/CreateBackend.h"

#include <cstdlib>
#include <string>

#include "backend/wayland/WaylandBackend.h"
#include "backend/x11/X11Backend.h"

namespace {

// An environment variable, "" when it is unset.
std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

} // namespace

std::unique_ptr<TBackend> CreateBackend() {
  const std::string Choice = Variable("PELKAROSH_BACKEND");
  if (Choice == "x11")
    return std::make_unique<TX11Backend>();
  if (Choice == "wayland")
    return std::make_unique<TWaylandBackend>();
  // Any other non-empty value is refused outright rather than falling back to choosing by the
  // environment.
  if (!Choice.empty())
    throw EBackendUnavailable("PELKAROSH_BACKEND is \"" + Choice + "\": it names wayland or x11");

  std::string WaylandFailure;
  if (WaylandSocketAvailable()) {
    try {
      return std::make_unique<TWaylandBackend>();
    } catch (const EBackendUnavailable& E) {
      WaylandFailure = E.what();
    }
  }
  if (!Variable("DISPLAY").empty()) {
    // With no Wayland failure to report, an X11 error propagates unchanged; otherwise messages A
    // and B become "A; B".
    if (WaylandFailure.empty())
      return std::make_unique<TX11Backend>();
    try {
      return std::make_unique<TX11Backend>();
    } catch (const EBackendUnavailable& E) {
      throw EBackendUnavailable(WaylandFailure + "; " + E.what());
    }
  }
  if (!WaylandFailure.empty())
    throw EBackendUnavailable(WaylandFailure + ", and DISPLAY is not set");
  throw EBackendUnavailable("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
}
