#include "Golden.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/Canvas.h"
#include "graphics/PngFile.h"

std::string CompareWithGolden(const TBitmap& Actual, const std::string& Name) {
  namespace fs = std::filesystem;
  const fs::path Reference = fs::path(PELKAROSH_GOLDEN_DIR) / (Name + ".png");
  const char* Update = std::getenv("PELKAROSH_UPDATE_GOLDEN");
  if (Update && std::string(Update) == "1") {
    SaveBitmapToPng(Actual, Reference.string());
    return {};
  }
  const fs::path Out = fs::path(PELKAROSH_TEST_OUTPUT);
  fs::create_directories(Out);
  const auto Fail = [&](const std::string& Why) {
    SaveBitmapToPng(Actual, (Out / (Name + ".actual.png")).string());
    return Why + " (actual image: " + (Out / (Name + ".actual.png")).string() +
           "; to accept it: make golden)";
  };
  if (!fs::exists(Reference))
    return Fail("no reference image " + Reference.string());
  const TBitmap Expected = LoadPngBitmap(Reference.string());
  if (Expected.Width() != Actual.Width() || Expected.Height() != Actual.Height())
    return Fail("size " + std::to_string(Actual.Width()) + "x" + std::to_string(Actual.Height()) +
                " differs from the reference's " + std::to_string(Expected.Width()) + "x" +
                std::to_string(Expected.Height()));
  TBitmap Diff(Expected.Width(), Expected.Height());
  int Differing = 0;
  int FirstX = -1, FirstY = -1;
  for (int Y = 0; Y < Expected.Height(); ++Y)
    for (int X = 0; X < Expected.Width(); ++X) {
      const TPixel E = Expected.PixelAt(X, Y), A = Actual.PixelAt(X, Y);
      if (E == A) {
        Diff.ScanLine(Y)[X] = (E >> 2) & 0x3F3F3F;
        continue;
      }
      Diff.ScanLine(Y)[X] = 0xFF0000;
      if (Differing++ == 0)
        FirstX = X, FirstY = Y;
    }
  if (Differing == 0)
    return {};
  SaveBitmapToPng(Diff, (Out / (Name + ".diff.png")).string());
  return Fail(std::to_string(Differing) + " pixels differ, the first at (" +
              std::to_string(FirstX) + ", " + std::to_string(FirstY) + ")");
}
