// An _XSETTINGS_SETTINGS property, as any settings manager may set it: the integer settings the
// program looks for are found or not, never read past the blob.
#include <string>

#include "FuzzTarget.h"
#include "backend/x11/X11Scale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // A copy of exactly the input's size, so that a read past it is one past the allocation.
  const std::string Blob(FuzzText(Data, Size));
  for (const char* Name : {"Gdk/WindowScalingFactor", "Xft/DPI", "Gdk/UnscaledDPI", ""}) {
    const std::optional<int> Value = x11::FindXSetting(Blob, Name);
    if (Value && *Name) {
      x11::TScaleSources Sources;
      Sources.WindowScalingFactor = *Value;
      const int Scale = x11::ChooseScale(Sources);
      FuzzCheck(Scale >= 1 && Scale <= x11::kMaxScale, "the scale is from 1 to kMaxScale");
    }
  }
  return 0;
}
