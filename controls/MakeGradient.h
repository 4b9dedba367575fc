#pragma once
#include <cstdint>

#include "graphics/Color.h"

class TBitmap;
class TCanvas;

// Fills Bitmap with a banded two-colour gradient whose band edges are softened by scattering
// pixels of the previous band's colour into each new band; the XP button prepares its cached
// faces with it.
//
// - Bitmap is resized to Width x Height and redrawn whole in place through its canvas; the
//   caller keeps owning it. The canvas's origin and clip are reset first, as a fresh drawing
//   context for the new size would have neither; its brush is left as it was.
// - Colors is the number of bands. Direction 0 or 2 runs the colour from left to right (bands
//   are columns), any other value from top to bottom (bands are rows); 2 and above reverses the
//   order, so the first band has EndColor. System colours are resolved first.
// - With Dither every band after the first gets speckles of the previous band's colour near its
//   start, drawn from the process-wide Random sequence on the first 16 lines across the axis;
//   that strip is then copied over the rest of the bitmap, so the pattern repeats every 16
//   pixels. The same number of draws is made whatever the bitmap's size, even when it is empty.
// - Colors 0 or 1 gives a bitmap filled with StartColor.
// - A negative size, or one whose pixel buffer would not fit, raises EInvalidGraphic before
//   anything is resized, drawn or drawn from the random sequence: the bitmap stays as it was.
void MakeGradient(int Width, int Height, TColor StartColor, TColor EndColor, std::uint8_t Colors,
                  std::uint8_t Direction, bool Dither, TBitmap& Bitmap);

// The number of Random draws MakeGradient makes with these arguments (for a size it accepts).
std::uint64_t GradientDraws(int Width, int Height, std::uint8_t Colors, std::uint8_t Direction,
                            bool Dither);
