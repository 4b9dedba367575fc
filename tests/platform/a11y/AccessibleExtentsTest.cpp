// Where a screen reader (or a magnifier following the focus) thinks a control is: screen pixels
// at the display's magnification, from the window's place on the screen.
#include <gtest/gtest.h>

#include <limits>

#include "a11y/AccessibleExtents.h"
#include "a11y/AtSpiConstants.h"

namespace {

std::string Text(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) +
         "x" + std::to_string(R.Height());
}

} // namespace

// The program's lower button (40, 30, 75 x 23 in the form) on a window whose client area
// starts at (491, 357) on the screen, at each magnification.
TEST(AccessibleExtents, ScreenAndWindowCoordinatesAtEachScale) {
  const struct {
    int Scale;
    std::uint32_t Type;
    const char* Expected;
  } Cases[] = {
      {1, AtSpi::CoordScreen, "531,387 75x23"},
      {1, AtSpi::CoordWindow, "40,30 75x23"},
      {2, AtSpi::CoordScreen, "571,417 150x46"},
      {2, AtSpi::CoordWindow, "80,60 150x46"},
      {3, AtSpi::CoordScreen, "611,447 225x69"},
      {3, AtSpi::CoordWindow, "120,90 225x69"},
      // A parent-relative request is answered in screen coordinates, as for an unknown type.
      {2, 2, "571,417 150x46"},
  };
  for (const auto& C : Cases) {
    const TAccessibleGeometry G{{491, 357}, {40, 30}, 75, 23, C.Scale};
    EXPECT_EQ(Text(AccessibleExtents(G, C.Type)), C.Expected)
        << "scale " << C.Scale << ", type " << C.Type;
  }
}

TEST(AccessibleExtents, AWindowLeftOfOrAboveTheScreenGivesNegativePlaces) {
  const TAccessibleGeometry G{{-300, -20}, {10, 5}, 20, 10, 2};
  EXPECT_EQ(Text(AccessibleExtents(G, AtSpi::CoordScreen)), "-280,-10 40x20");
}

// A form far out at the end of int, magnified, must not wrap around to the other side.
TEST(AccessibleExtents, PlacesPastTheRangeOfIntAreClampedNotWrapped) {
  constexpr int Max = std::numeric_limits<int>::max();
  const TAccessibleGeometry G{{Max - 10, 0}, {Max / 2, 0}, Max, 4, 3};
  const TRect R = AccessibleExtents(G, AtSpi::CoordScreen);
  EXPECT_EQ(R.Left, Max);
  EXPECT_EQ(R.Right, Max);
  EXPECT_EQ(R.Bottom, 12);
}

TEST(AccessibleExtents, ANegativeSizeCountsAsNothing) {
  const TAccessibleGeometry G{{100, 100}, {0, 0}, -5, -1, 2};
  EXPECT_EQ(Text(AccessibleExtents(G, AtSpi::CoordScreen)), "100,100 0x0");
}
