#pragma once
#include "graphics/Bitmap.h"

// Draws the application icon MAINICON: 32 x 32 pixels in 16 colours, transparent where it shows
// the colour of its bottom-left pixel.
void DrawMainIcon(TBitmap& Icon);
