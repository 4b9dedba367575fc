#pragma once
#include <memory>

#include "backend/Backend.h"

// The window system the program runs on, chosen from the environment:
//   - PELKAROSH_BACKEND, when set, names it: "wayland" or "x11", and only that one is tried;
//   - otherwise a Wayland compositor, when WAYLAND_DISPLAY is set or XDG_RUNTIME_DIR holds
//     wayland-0, and it connects and offers wl_compositor, wl_shm and xdg_wm_base (as GTK, Qt,
//     SDL and FLTK choose);
//   - otherwise the X display named by DISPLAY.
// Raises EBackendUnavailable with one line saying what was tried when none can be reached. On a
// desktop without a Wayland socket, nothing of Wayland is loaded.
std::unique_ptr<TBackend> CreateBackend();
