#pragma once
#include <initializer_list>
#include <string>
#include <utility>

#include "graphics/Bitmap.h"

// A bitmap drawn as text for pixel tests: one line per row, one character per pixel, taken from
// the legend's colour-to-character pairs ('?' for a colour the legend does not name).
inline std::string PixelPicture(const TBitmap& Bmp,
                                std::initializer_list<std::pair<TColor, char>> Legend) {
  std::string S;
  for (int Y = 0; Y < Bmp.Height(); ++Y) {
    for (int X = 0; X < Bmp.Width(); ++X) {
      const TColor P = PixelToColor(Bmp.PixelAt(X, Y));
      char Ch = '?';
      for (const auto& [Color, Mark] : Legend)
        if (ColorToRGB(Color) == P) {
          Ch = Mark;
          break;
        }
      S += Ch;
    }
    S += '\n';
  }
  return S;
}
