/*
 * Tests for the X11 backend's pixel-format code. ScaleChannel widens or narrows one 8-bit channel,
 * PixelFormatOf derives a layout from a visual's depth, masks and pixel size, and DevicePixel
 * packs a frame TPixel into that layout. ChooseVisual picks which of a screen's visuals to use.
 * The visuals are plain TVisualCandidate values built here, so no X display is needed; the last
 * test drives MagnifyRect with DevicePixel as its converter and checks a scaled 16-bit image
 * buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backend/Backend.h"
#include "backend/Magnify.h"
#include "backend/x11/X11PixelFormat.h"

using x11::ChooseVisual;
using x11::DevicePixel;
using x11::PixelFormatOf;
using x11::ScaleChannel;
using x11::TPixelFormat;
using x11::TVisualCandidate;

namespace {

// Fields in aggregate order: TrueColor flag, default-visual flag, depth, red, green and blue
// masks, bits per pixel.
TVisualCandidate TrueColor(int Depth, unsigned long Red, unsigned long Green, unsigned long Blue,
                           int BitsPerPixel, bool Default = false) {
  return {true, Default, Depth, Red, Green, Blue, BitsPerPixel};
}

const TVisualCandidate kRgb565 = TrueColor(16, 0xF800, 0x07E0, 0x001F, 16);
const TVisualCandidate kRgb555 = TrueColor(15, 0x7C00, 0x03E0, 0x001F, 16);
const TVisualCandidate kRgb888 = TrueColor(24, 0xFF0000, 0x00FF00, 0x0000FF, 32);
// Depth 32 with the same masks as kRgb888, so the top eight bits belong to no colour mask;
// DevicePixel fills them with 0xFF.
const TVisualCandidate kArgb = TrueColor(32, 0xFF0000, 0x00FF00, 0x0000FF, 32);
// Red sits in the low ten bits and blue in the high ten, the reverse of the other layouts.
const TVisualCandidate kBgr101010 = TrueColor(30, 0x3FF, 0xFFC00, 0x3FF00000, 32);
// The one non-TrueColor visual: in every case below it is either passed over or leads to the
// error.
const TVisualCandidate kPseudo8 = {false, true, 8, 0, 0, 0, 8};

TVisualCandidate AsDefault(TVisualCandidate V) {
  V.Default = true;
  return V;
}

} // namespace

// Fewer bits keep the top ones; more repeat them below, so black and full stay so.
TEST(X11PixelFormat, ChannelsScaleToTheVisualsBits) {
  struct Case {
    std::uint32_t Value;
    int Bits;
    std::uint32_t Expected;
  };
  // Narrowing keeps the top bits: 0xFF in 5 bits is 0xFF >> 3 = 0x1F. Widening repeats the value's
  // top bits below it: 0x80 in 10 bits is 0x200 | 0x80 >> 6 = 0x202, and 0xAB in 16 bits is
  // 0xABAB.
  const Case Cases[] = {
      {0xFF, 5, 0x1F},   {0x07, 5, 0x00}, {0x08, 5, 0x01},   {0xF8, 5, 0x1F},    {0x80, 6, 0x20},
      {0xFF, 8, 0xFF},   {0x5A, 8, 0x5A}, {0x00, 10, 0x000}, {0xFF, 10, 0x3FF},  {0x80, 10, 0x202},
      {0x40, 10, 0x101}, {0xFF, 1, 0x1},  {0x7F, 1, 0x0},    {0xAB, 16, 0xABAB}, {0xC0, 3, 0x6},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ScaleChannel(C.Value, C.Bits), C.Expected)
        << "0x" << std::hex << C.Value << " in " << std::dec << C.Bits << " bits";
}

TEST(X11PixelFormat, FramePixelsTakeTheVisualsLayout) {
  struct Case {
    const char* Name;
    TVisualCandidate Visual;
    TPixel Frame;
    std::uint32_t Expected;
  };
  // Frames are 0xRRGGBB, and each channel is scaled to its mask's width and shifted into place.
  // For 565, 0xABABAB gives red 0xAB >> 3 = 0x15 at bit 11 (0xA800), green 0xAB >> 2 = 0x2A at bit
  // 5 (0x540) and blue 0x15, totalling 0xAD55.
  const Case Cases[] = {
      {"565 white", kRgb565, 0xFFFFFF, 0xFFFF},
      {"565 clAppWorkSpace", kRgb565, 0xABABAB, 0xAD55},
      {"565 red, green, blue", kRgb565, 0xF80408, 0xF821},
      {"555 white", kRgb555, 0xFFFFFF, 0x7FFF},
      {"555 0x123456", kRgb555, 0x123456, 0x08CA},
      {"888 as it is", kRgb888, 0x123456, 0x123456},
      {"32-bit opaque", kArgb, 0x123456, 0xFF123456},
      {"101010 blue first", kBgr101010, 0xFF0080, 0x202003FF},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DevicePixel(C.Frame, PixelFormatOf(C.Visual)), C.Expected) << C.Name;
  // The 888 visual, whose case above maps 0x123456 to itself, is Direct; the 32-bit one differs in
  // its top byte and 565 in its packing.
  EXPECT_TRUE(PixelFormatOf(kRgb888).Direct());
  EXPECT_FALSE(PixelFormatOf(kArgb).Direct()) << "the alpha bits are set";
  EXPECT_FALSE(PixelFormatOf(kRgb565).Direct());
}

// Frames are shown exactly on a 24-bit visual wherever there is one; any other TrueColor
// visual comes after it, and a screen with none says so in one line.
TEST(X11PixelFormat, ChoosesTheVisualOrSaysThereIsNone) {
  struct Case {
    const char* Name;
    std::vector<TVisualCandidate> Visuals;
    std::size_t Expected;
    std::string Message; // of the error, when there is one
  };
  const std::string None = "X display \":9\" offers no TrueColor visual";
  const TVisualCandidate Packed = TrueColor(24, 0xFF0000, 0xFF00, 0xFF, 24);
  // From these cases: a default visual of depth 24 or 32 is kept. Otherwise a 24-bit one with
  // 32-bit pixels beats a 32-bit one, which beats the default. With neither, the default TrueColor
  // visual is used, or else the deepest TrueColor one. Packed 24-bit pixels are passed over, and
  // the error names the display that was given.
  const Case Cases[] = {
      {"the default 24-bit one", {kArgb, AsDefault(kRgb888)}, 1, ""},
      {"a default 32-bit one before a 24-bit one", {kRgb888, AsDefault(kArgb)}, 1, ""},
      {"24 bits before the default 16", {AsDefault(kRgb565), kArgb, kRgb888}, 2, ""},
      {"32 bits before the default 16", {AsDefault(kRgb565), kArgb}, 1, ""},
      {"the default 16 alone", {AsDefault(kRgb565), kPseudo8}, 0, ""},
      {"the default 15", {AsDefault(kRgb555)}, 0, ""},
      {"the default 30", {AsDefault(kBgr101010)}, 0, ""},
      {"the deepest when the default is no TrueColor", {kPseudo8, kRgb555, kRgb565}, 2, ""},
      {"packed 24-bit pixels are passed over", {AsDefault(Packed), kRgb565}, 1, ""},
      {"only PseudoColor", {kPseudo8}, 0, None},
      {"no visual at all", {}, 0, None},
      {"TrueColor in packed 24-bit pixels only",
       {kPseudo8, Packed},
       0,
       None + " with 8-, 16- or 32-bit pixels"},
  };
  // A case with a message must throw EBackendUnavailable with exactly that text; if nothing is
  // thrown, the second check fails for such a case. An unexpected throw fails by comparing its
  // text with the empty message.
  for (const Case& C : Cases) {
    try {
      EXPECT_EQ(ChooseVisual(C.Visuals, ":9"), C.Expected) << C.Name;
      EXPECT_EQ(C.Message, "") << C.Name << ": a visual was chosen";
    } catch (const EBackendUnavailable& E) {
      EXPECT_EQ(std::string(E.what()), C.Message) << C.Name;
    }
  }
}

// A 16-bit image: each device pixel converted once per block, the rows' padding untouched.
TEST(X11PixelFormat, SixteenBitImagesAreMagnifiedInTheDirtyPartOnly) {
  // Pixel n (1 to 6, row by row) is 0x102030 * n, so every pixel differs and converts to a
  // distinct 565 value.
  TBitmap Frame(3, 2);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      Frame.ScanLine(Y)[X] = TPixel(0x102030 * (Y * 3 + X + 1));
  const TPixelFormat Format = PixelFormatOf(kRgb565);
  const auto Convert = [&](TPixel P) { return DevicePixel(P, Format); };
  for (const int Scale : {1, 2, 3}) {
    // Rows padded to 32 bits, as Xlib lays out a 16-bit image, and a sentinel in every byte.
    const std::size_t Stride = (std::size_t(3 * Scale) * 2 + 3) / 4 * 4;
    std::vector<unsigned char> Image(Stride * 2 * Scale, 0xEE);
    // Frame columns 1 and 2 of both rows, so device columns Scale to 3 * Scale - 1 must change and
    // the first Scale columns must keep the sentinel.
    const TRect Dirty = Rect(1, 0, 3, 2);
    MagnifyRect<std::uint16_t>(Frame, Dirty, Scale, Image.data(), Stride, false, Convert);
    for (int Y = 0; Y < 2 * Scale; ++Y)
      for (std::size_t Byte = 0; Byte < Stride; Byte += 2) {
        const int X = int(Byte / 2);
        std::uint16_t Got = 0;
        // Reads the two bytes as one host-order 16-bit value, the form in which the converted
        // pixel is compared.
        std::memcpy(&Got, &Image[std::size_t(Y) * Stride + Byte], 2);
        const bool Inside = X >= Scale && X < 3 * Scale;
        const std::uint16_t Want =
            Inside ? std::uint16_t(Convert(Frame.PixelAt(X / Scale, Y / Scale))) : 0xEEEE;
        EXPECT_EQ(Got, Want) << "at " << Scale << "x, device pixel (" << X << ", " << Y << ")";
      }
  }
}
