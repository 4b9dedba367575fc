/*
 * Computes a control's rectangle in 64-bit arithmetic, so that scaling program pixels and adding
 * the window origin cannot overflow before the result is clamped back into int.
 */
#include "a11y/AccessibleExtents.h"

#include <algorithm>
#include <limits>

#include "a11y/AtSpiConstants.h"

namespace {

int Clamp(std::int64_t V) {
  return int(std::clamp<std::int64_t>(V, std::numeric_limits<int>::min(),
                                      std::numeric_limits<int>::max()));
}

} // namespace

TRect AccessibleExtents(const TAccessibleGeometry& G, std::uint32_t CoordType) {
  // A scale below 1 counts as 1 and a negative size as 0. For example, origin (10,5), size 20x8,
  // scale 2 and the window at (100,50) give the screen rectangle (120,60)-(160,76).
  const std::int64_t S = std::max(G.Scale, 1);
  std::int64_t Left = std::int64_t(G.ClientOrigin.X) * S;
  std::int64_t Top = std::int64_t(G.ClientOrigin.Y) * S;
  if (CoordType != AtSpi::CoordWindow) {
    Left += G.WindowOrigin.X;
    Top += G.WindowOrigin.Y;
  }
  const std::int64_t Right = Left + std::int64_t(std::max(G.Width, 0)) * S;
  const std::int64_t Bottom = Top + std::int64_t(std::max(G.Height, 0)) * S;
  return {Clamp(Left), Clamp(Top), Clamp(Right), Clamp(Bottom)};
}
