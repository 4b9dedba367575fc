#pragma once
#include <memory>

#include "backend/Backend.h"

// The window system the program runs on, chosen from the environment: the X display named by
// DISPLAY. Raises EBackendUnavailable with one line saying what was tried when none can be
// reached (for a Wayland session without DISPLAY, that it needs Xwayland).
std::unique_ptr<TBackend> CreateBackend();
