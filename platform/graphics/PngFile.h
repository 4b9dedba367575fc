#pragma once
#include <string>

#include "graphics/Bitmap.h"

// Writes the bitmap as an opaque 8-bit RGB PNG file; a transparent bitmap is written as RGBA with
// its transparent colour see-through. An empty bitmap, or a file that cannot be written, raises
// EInvalidGraphic naming the path and the reason.
void SaveBitmapToPng(const TBitmap& Bitmap, const std::string& Path);

// Reads a PNG file of any colour type and depth into a bitmap; transparency is composited onto
// white, since bitmaps have no alpha channel. A missing, truncated or corrupt file, or one
// whose size is beyond TBitmap::MaxPixels, raises EInvalidGraphic naming the path and the reason.
TBitmap LoadPngBitmap(const std::string& Path);
