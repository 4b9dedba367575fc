#include "backend/CreateBackend.h"

#include <cstdlib>
#include <string>

#include "backend/x11/X11Backend.h"

namespace {

// An environment variable, "" when it is unset.
std::string Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

} // namespace

std::unique_ptr<TBackend> CreateBackend() {
  if (!Variable("DISPLAY").empty())
    return std::make_unique<TX11Backend>();
  const std::string Wayland = Variable("WAYLAND_DISPLAY");
  if (Wayland.empty())
    throw EBackendUnavailable("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  // Xwayland sets DISPLAY; without it there is no X server to speak to.
  throw EBackendUnavailable("cannot open X display: DISPLAY is not set (WAYLAND_DISPLAY \"" +
                            Wayland + "\" needs Xwayland)");
}
