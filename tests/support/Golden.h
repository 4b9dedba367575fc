#pragma once
#include <string>

#include "graphics/Bitmap.h"

// Compares a picture with the reference image tests/golden/<Name>.png, pixel for pixel.
// With PELKAROSH_UPDATE_GOLDEN=1 in the environment it rewrites the reference instead. On a
// mismatch it writes <Name>.actual.png and <Name>.diff.png (differing pixels in red on a dimmed
// copy of the reference) into the build's test-output folder and returns a description of the
// difference; an empty string means the picture matches.
std::string CompareWithGolden(const TBitmap& Actual, const std::string& Name);
