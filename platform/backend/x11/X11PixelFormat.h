#pragma once
// Pixels of any TrueColor visual, and which visual the backend draws on. Only the X11 backend
// and its tests include this; it names no X type, so the choice is tested without a server.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/ChannelMask.h"
#include "graphics/Color.h"

namespace x11 {

// How a TrueColor visual lays out its pixels: each channel's mask, the size of a pixel in an
// image (8, 16 or 32 bits), and the bits set in every pixel (an alpha channel, opaque).
struct TPixelFormat {
  TChannelMask Red, Green, Blue;
  int BitsPerPixel = 32;
  unsigned long AlphaBits = 0;
  // Whether a frame pixel (0x00RRGGBB) is this visual's pixel as it is.
  bool Direct() const {
    return BitsPerPixel == 32 && Red.Mask == 0xFF0000 && Green.Mask == 0x00FF00 &&
           Blue.Mask == 0x0000FF && AlphaBits == 0;
  }
};

// An 8-bit channel value in Bits bits (1 to 16): its top bits for fewer than 8, so that each of
// the visual's levels stands for the 8-bit values that begin with it; for more than 8 its bits
// repeated below themselves, so that 0 and 255 stay black and full.
constexpr std::uint32_t ScaleChannel(std::uint32_t Value, int Bits) {
  if (Bits <= 8)
    return Value >> (8 - Bits);
  std::uint32_t Result = 0;
  int Left = Bits;
  while (Left >= 8) {
    Left -= 8;
    Result |= Value << Left;
  }
  return Result | (Value >> (8 - Left));
}

// A frame pixel in the visual's layout, in the low BitsPerPixel bits.
constexpr std::uint32_t DevicePixel(TPixel P, const TPixelFormat& F) {
  return std::uint32_t(ScaleChannel((P >> 16) & 0xFF, F.Red.Bits) << F.Red.Shift |
                       ScaleChannel((P >> 8) & 0xFF, F.Green.Bits) << F.Green.Shift |
                       ScaleChannel(P & 0xFF, F.Blue.Bits) << F.Blue.Shift | F.AlphaBits);
}

// One visual of the screen as the server describes it, with the pixel size of its depth's
// image format.
struct TVisualCandidate {
  bool TrueColor = false;
  bool Default = false; // the screen's default visual
  int Depth = 0;
  unsigned long RedMask = 0, GreenMask = 0, BlueMask = 0;
  int BitsPerPixel = 0;
};

// Which visual frames go to, by its index in Visuals: the default visual when it is TrueColor of
// depth 24 or 32, else a 24-bit then a 32-bit TrueColor visual (frames are 8-bit channels, and
// these show them exactly), else the default visual when it is TrueColor, else the deepest
// TrueColor visual; only visuals whose pixels come in 8, 16 or 32 bits count. Raises
// EBackendUnavailable naming Display when there is none.
std::size_t ChooseVisual(const std::vector<TVisualCandidate>& Visuals, const std::string& Display);

// The pixel format of a visual ChooseVisual took.
TPixelFormat PixelFormatOf(const TVisualCandidate& Visual);

} // namespace x11
