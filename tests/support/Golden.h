#pragma once
#include <string>
#include <vector>

#include "graphics/Bitmap.h"

// Compares a picture with the reference image tests/golden/<Name>.png, pixel for pixel.
// With PELKAROSH_UPDATE_GOLDEN=1 in the environment it rewrites the reference instead. On a
// mismatch it writes <Name>.actual.png and <Name>.diff.png (differing pixels in red on a dimmed
// copy of the reference) into the build's test-output folder and returns a description of the
// difference; an empty string means the picture matches.
std::string CompareWithGolden(const TBitmap& Actual, const std::string& Name);

// The same comparison for pictures that do not make references (a real window read back from
// the screen): it never rewrites the reference, and names its output files after OutputName.
std::string CompareWithReference(const TBitmap& Actual, const std::string& Name,
                                 const std::string& OutputName);

// The reference image tests/golden/<Name>.png, loaded; raises EInvalidGraphic when it is
// missing or unreadable.
TBitmap LoadGolden(const std::string& Name);

// The file of tests/golden/<Name>.png, and the names of every reference image there, sorted.
std::string GoldenPath(const std::string& Name);
std::vector<std::string> GoldenNames();

// The path of FileName in the build's test-output folder, which it creates.
std::string TestOutputPath(const std::string& FileName);

// A magnified picture shrunk back: each Scale x Scale block becomes one pixel. Every block must
// be one colour, and the picture's size a multiple of Scale; otherwise Fault names the first
// place that is not and the result is empty.
TBitmap ShrinkBlocks(const TBitmap& Magnified, int Scale, std::string& Fault);

// A picture as a TrueColor visual of Depth bits shows it, read back to 8-bit channels as the
// real-window tests read the screen: 3, 3 and 2 bits at depth 8, 5 bits a channel at 15, 5, 6
// and 5 at 16, 10 at 30, and 8 (the picture as it is) at 24 and 32.
TBitmap AsShownAtDepth(const TBitmap& Picture, int Depth);
