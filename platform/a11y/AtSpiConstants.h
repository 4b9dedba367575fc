#pragma once
#include <array>
#include <cstdint>

#include "ui/Accessible.h"

// The numbers AT-SPI2 gives roles, states, layers and coordinate types, with the protocol's
// names beside them; libatspi's enumerations in at-spi2-core 2.46 hold the same values.
namespace AtSpi {

// The interfaces the program's objects have.
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";

// AtspiRole: the number and the role name clients show ("push button").
struct TRoleEntry {
  std::uint32_t Number;
  const char* Name;
};
TRoleEntry Role(TAccessibleRole Role);

// AtspiStateType numbers.
enum TStateNumber : unsigned {
  StateActive = 1,
  StateEnabled = 8,
  StateFocusable = 11,
  StateFocused = 12,
  StateSensitive = 24,
  StateShowing = 25,
  StateVisible = 30,
  StateIsDefault = 39,
};
// The states as the protocol sends them: bit N of the 64-bit set is state N, low word first.
std::array<std::uint32_t, 2> StateSet(TAccessibleStates States);
// The protocol's name of each state the platform reports ("focused"), in the form of
// StateChanged's first argument; nullptr for a bit that has none.
const char* StateName(TAccessibleState State);

// AtspiComponentLayer.
enum TLayer : std::uint32_t { LayerWidget = 3, LayerWindow = 7 };
// AtspiCoordType: screen pixels, or pixels from the window's top-left corner.
enum TCoordType : std::uint32_t { CoordScreen = 0, CoordWindow = 1 };

} // namespace AtSpi
