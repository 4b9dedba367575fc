#pragma once
#include <cstdint>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Rect.h"

class TBitmap;

// The ink of a line of text as one mask over the box it covers, so that drawing it is one
// select per pixel with no branch on the shape of the letters (small faces ink runs of one to
// three pixels, which cost more in loop control than in stores). Positions are relative to the
// line's origin. Built by adding spans, then drawn as often as wanted.
class TInkMask {
public:
  // The largest box a mask is made for; a line whose ink spans more is drawn run by run.
  static constexpr std::int64_t MaxPixels = 1 << 16;

  // Starts a mask over Box (empty for no ink). False, leaving the mask empty, when the box is
  // larger than MaxPixels.
  bool Reset(const TRect& Box);
  // Marks the pixels X0 .. X1 - 1 of row Y, which lie in the box.
  void AddSpan(int Y, int X0, int X1);
  // Sets the marked pixels to Ink, with the mask's origin at device (X, Y), inside Clip (a
  // rectangle within the bitmap).
  void Draw(TBitmap& Target, const TRect& Clip, int X, int Y, TPixel Ink) const;

private:
  TRect FBox;
  std::vector<TPixel> FBits; // FBox's pixels row by row: all ones where ink, zero elsewhere
};
