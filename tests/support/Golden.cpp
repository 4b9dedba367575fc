/*
 * Supports pixel tests by finding reference PNGs in the golden folder, comparing rendered bitmaps
 * with them, and leaving actual and diff images in the test-output folder when they disagree.
 * CompareWithGolden either rewrites the reference, when PELKAROSH_UPDATE_GOLDEN is "1", or hands
 * over to CompareWithReference, which checks the size first and then every pixel. ShrinkBlocks
 * undoes a Scale-fold magnification and refuses any block that is not one colour. AsShownAtDepth
 * cuts each channel to a TrueColor visual's bit count and scales it back to 8 bits.
 */
#include "support/Golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/PngFile.h"

namespace {

// Every reference path is built here, so GoldenPath, LoadGolden and both comparisons agree on
// "<dir>/<Name>.png".
std::filesystem::path GoldenFile(const std::string& Name) {
  return std::filesystem::path(PELKAROSH_GOLDEN_DIR) / (Name + ".png");
}

} // namespace

std::string TestOutputPath(const std::string& FileName) {
  const std::filesystem::path Out = std::filesystem::path(PELKAROSH_TEST_OUTPUT);
  // create_directories also succeeds when the folder already exists, so each call makes sure it is
  // there before anything is written into it.
  std::filesystem::create_directories(Out);
  return (Out / FileName).string();
}

std::string GoldenPath(const std::string& Name) {
  return GoldenFile(Name).string();
}

std::vector<std::string> GoldenNames() {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(PELKAROSH_GOLDEN_DIR))
    if (Entry.path().extension() == ".png")
      Names.push_back(Entry.path().stem().string());
  // directory_iterator yields entries in no set order, so the names are sorted to keep test lists
  // the same from run to run.
  std::sort(Names.begin(), Names.end());
  return Names;
}

TBitmap LoadGolden(const std::string& Name) {
  return LoadPngBitmap(GoldenFile(Name).string());
}

std::string CompareWithGolden(const TBitmap& Actual, const std::string& Name) {
  const char* Update = std::getenv("PELKAROSH_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the reference; any other value, or none, compares as usual.
  if (Update && std::string(Update) == "1") {
    SaveBitmapToPng(Actual, GoldenFile(Name).string());
    // A freshly written reference is reported as a match.
    return {};
  }
  const std::string Difference = CompareWithReference(Actual, Name, Name);
  return Difference.empty() ? Difference : Difference + " (to accept it: make golden)";
}

std::string CompareWithReference(const TBitmap& Actual, const std::string& Name,
                                 const std::string& OutputName) {
  namespace fs = std::filesystem;
  const fs::path Reference = GoldenFile(Name);
  const std::string ActualPath = TestOutputPath(OutputName + ".actual.png");
  // Every failure path goes through Fail, so each message names an actual image that has just been
  // saved.
  const auto Fail = [&](const std::string& Why) {
    SaveBitmapToPng(Actual, ActualPath);
    return Why + "; actual image: " + ActualPath;
  };
  if (!fs::exists(Reference))
    return Fail("no reference image " + Reference.string());
  const TBitmap Expected = LoadPngBitmap(Reference.string());
  // The size check comes first because the loop below reads Actual within Expected's bounds.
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
        // Equal pixels are kept at a quarter of their brightness; the mask drops bits shifted in
        // from the channel above, so 0xFFFFFF becomes 0x3F3F3F rather than 0x3FFFFF.
        Diff.ScanLine(Y)[X] = (E >> 2) & 0x3F3F3F;
        continue;
      }
      Diff.ScanLine(Y)[X] = 0xFF0000;
      // The first difference is counted in row order, so FirstX and FirstY are the topmost and
      // then leftmost mismatch.
      if (Differing++ == 0)
        FirstX = X, FirstY = Y;
    }
  if (Differing == 0)
    return {};
  // The diff image is written only when some pixel differs.
  const std::string DiffPath = TestOutputPath(OutputName + ".diff.png");
  SaveBitmapToPng(Diff, DiffPath);
  return Fail(std::to_string(Differing) + " pixels differ, the first at (" +
              std::to_string(FirstX) + ", " + std::to_string(FirstY) +
              "); differences in red: " + DiffPath);
}

TBitmap ShrinkBlocks(const TBitmap& Magnified, int Scale, std::string& Fault) {
  Fault.clear();
  // Checking Scale < 1 first keeps the modulo and division away from zero.
  if (Scale < 1 || Magnified.Width() % Scale != 0 || Magnified.Height() % Scale != 0) {
    Fault = "a picture of " + std::to_string(Magnified.Width()) + " x " +
            std::to_string(Magnified.Height()) + " is no whole number of " + std::to_string(Scale) +
            " x " + std::to_string(Scale) + " blocks";
    return TBitmap();
  }
  TBitmap Shrunk;
  Shrunk.SetSize(Magnified.Width() / Scale, Magnified.Height() / Scale);
  for (int Y = 0; Y < Shrunk.Height(); ++Y) {
    TPixel* Out = Shrunk.ScanLine(Y);
    for (int X = 0; X < Shrunk.Width(); ++X) {
      // The block's top-left pixel sets its colour; with Scale 3, shrunk column 2 covers columns 6
      // to 8.
      const TPixel P = Magnified.PixelAt(X * Scale, Y * Scale);
      for (int DY = 0; DY < Scale; ++DY)
        for (int DX = 0; DX < Scale; ++DX)
          if (Magnified.PixelAt(X * Scale + DX, Y * Scale + DY) != P) {
            char Text[160];
            std::snprintf(Text, sizeof Text,
                          "the block at (%d, %d) is not one colour: %06X at its corner, %06X at "
                          "(%d, %d)",
                          X * Scale, Y * Scale, unsigned(P & 0xFFFFFF),
                          unsigned(Magnified.PixelAt(X * Scale + DX, Y * Scale + DY) & 0xFFFFFF),
                          X * Scale + DX, Y * Scale + DY);
            Fault = Text;
            return TBitmap();
          }
      Out[X] = P;
    }
  }
  return Shrunk;
}

namespace {

// An 8-bit channel value as a visual of Bits bits holds it (its top bits, or for more than 8
// its bits repeated below themselves), read back to 8 bits as the tests read the screen.
unsigned OnVisual(unsigned Value, int Bits) {
  // With 5 bits, 200 becomes 25 and reads back as 25 * 255 / 31 = 205; with 10 bits it becomes 800
  // | 3 = 803 and reads back as 200.
  const unsigned Device =
      Bits <= 8 ? Value >> (8 - Bits) : (Value << (Bits - 8)) | (Value >> (16 - Bits));
  return Device * 255 / ((1u << Bits) - 1);
}

} // namespace

TBitmap AsShownAtDepth(const TBitmap& Picture, int Depth) {
  // Depths other than 8, 15, 16 and 30 use 8 bits, where OnVisual returns each value unchanged.
  const int Red = Depth == 8 ? 3 : Depth == 15 || Depth == 16 ? 5 : Depth == 30 ? 10 : 8;
  const int Green = Depth == 16 ? 6 : Red;
  const int Blue = Depth == 8 ? 2 : Red;
  TBitmap Result(Picture.Width(), Picture.Height());
  for (int Y = 0; Y < Picture.Height(); ++Y)
    for (int X = 0; X < Picture.Width(); ++X) {
      const TPixel P = Picture.PixelAt(X, Y);
      Result.ScanLine(Y)[X] =
          TPixel(OnVisual((P >> 16) & 0xFF, Red) << 16 | OnVisual((P >> 8) & 0xFF, Green) << 8 |
                 OnVisual(P & 0xFF, Blue));
    }
  return Result;
}
