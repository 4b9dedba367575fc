#pragma once
#include <string>
#include <vector>

#include "graphics/Bitmap.h"

// Writes the bitmap as an opaque 8-bit RGB PNG file; a transparent bitmap is written as RGBA with
// its transparent colour see-through. An empty bitmap, or a file that cannot be written, raises
// EInvalidGraphic naming the path and the reason.
void SaveBitmapToPng(const TBitmap& Bitmap, const std::string& Path);

// Reads a PNG file of any colour type and depth into a bitmap; transparency is composited onto
// white, since bitmaps have no alpha channel. A missing, truncated or corrupt file, or one
// whose size is beyond TPicture::MaxPixels or more than its image data can hold, raises
// EInvalidGraphic naming the path and the reason.
TBitmap LoadPngBitmap(const std::string& Path);
// The same from a PNG file's bytes; Name stands for the path in the messages.
TBitmap DecodePng(const std::vector<unsigned char>& Data, const std::string& Name);
