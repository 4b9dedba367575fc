#pragma once
#include <optional>
#include <string>
#include <string_view>

// How many device pixels each design pixel of a window becomes on a high-density screen. The
// choice is pure, so that it can be checked without a display; X11Display.cpp gathers its inputs.
// It names no X type, so tests include it without Xlib.

namespace x11 {

// The largest magnification; a larger value, zero or a negative one means 1.
constexpr int kMaxScale = 8;

// The inputs of the choice, in the order they are asked.
struct TScaleSources {
  // GDK_SCALE from the environment; null when it is not set.
  const char* GdkScale = nullptr;
  // The XSETTINGS value Gdk/WindowScalingFactor; empty when no settings manager runs or it
  // does not have the setting.
  std::optional<int> WindowScalingFactor;
  // The server's resource string (RESOURCE_MANAGER, as xrdb loads it); null when there is none.
  const char* Resources = nullptr;
};

// The first source that is present decides: GDK_SCALE (a whole number), then
// Gdk/WindowScalingFactor, then Xft.dpi divided by 96 and rounded to the nearest whole number,
// with .5 rounded down (144 is 1, 192 is 2, 288 is 3); 1 when none is present. A value that is
// not a whole number from 1 to kMaxScale gives 1, without a message: a desktop that sets
// something strange still gets a window that works.
int ChooseScale(const TScaleSources& Sources);

// The Xft.dpi line of a resource string ("Xft.dpi:\t192\n"), as written; empty when there is
// none. Only this one resource is read, so the resource manager (and the locale it loads) is
// never needed.
std::optional<std::string> FindXftDpi(std::string_view Resources);

// The integer setting Name of an _XSETTINGS_SETTINGS property, in either byte order; empty when
// the blob does not hold it as an integer, or is cut short or malformed anywhere before it.
std::optional<int> FindXSetting(std::string_view Blob, std::string_view Name);

} // namespace x11
