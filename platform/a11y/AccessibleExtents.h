#pragma once
#include <cstdint>

#include "graphics/Rect.h"

// Where a control is for an assistive technology, which counts in screen pixels: the program's
// own pixels (a control's place in its form and its size) times the backend's scale, from the
// screen position of the window's client area. Results are clamped to the range of int.
struct TAccessibleGeometry {
  TPoint WindowOrigin; // the client area's top-left pixel on the screen, in screen pixels
  TPoint ClientOrigin; // the control's top-left corner in its form, in program pixels
  int Width = 0;       // in program pixels
  int Height = 0;
  int Scale = 1;
};

// The control's rectangle in screen coordinates (CoordType AtSpi::CoordScreen) or from the
// window's client area (AtSpi::CoordWindow); any other type counts as the screen.
TRect AccessibleExtents(const TAccessibleGeometry& G, std::uint32_t CoordType);
