// The Xft.dpi line of a resource string, and the scale chosen from it: whatever the server's
// RESOURCE_MANAGER holds.
#include <string>

#include "FuzzTarget.h"
#include "backend/x11/X11Scale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Resources(FuzzText(Data, Size));
  const std::optional<std::string> Dpi = x11::FindXftDpi(Resources);
  if (Dpi)
    FuzzCheck(Resources.find(*Dpi) != std::string::npos, "the value found is in the resources");
  x11::TScaleSources Sources;
  Sources.Resources = Resources.c_str();
  const int Scale = x11::ChooseScale(Sources);
  FuzzCheck(Scale >= 1 && Scale <= x11::kMaxScale, "the scale is from 1 to kMaxScale");
  if (!Dpi)
    FuzzCheck(Scale == 1, "resources without Xft.dpi give scale 1");
  // The same text as GDK_SCALE, which must be a whole number to count.
  Sources.GdkScale = Resources.c_str();
  const int FromGdk = x11::ChooseScale(Sources);
  FuzzCheck(FromGdk >= 1 && FromGdk <= x11::kMaxScale, "GDK_SCALE gives a scale from 1 to 8");
  return 0;
}
