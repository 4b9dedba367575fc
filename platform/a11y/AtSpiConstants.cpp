/*
 * Translates the platform's roles and state flags into AT-SPI numbers and names; kStates is the
 * one table that both StateSet and StateName read.
 */
#include "a11y/AtSpiConstants.h"

namespace AtSpi {

TRoleEntry Role(TAccessibleRole Role) {
  switch (Role) {
  case TAccessibleRole::Application:
    return {75, "application"};
  case TAccessibleRole::Frame:
    return {23, "frame"};
  case TAccessibleRole::Dialog:
    return {16, "dialog"};
  case TAccessibleRole::Alert:
    return {2, "alert"};
  case TAccessibleRole::Panel:
    return {39, "panel"};
  case TAccessibleRole::PushButton:
    return {43, "push button"};
  case TAccessibleRole::Label:
    return {29, "label"};
  case TAccessibleRole::Unknown:
    break;
  }
  // Unknown, and any role the switch does not name, falls through to here.
  return {67, "unknown"};
}

namespace {

struct TStateEntry {
  TAccessibleState Platform;
  TStateNumber Number;
  const char* Name;
};

constexpr TStateEntry kStates[] = {
    {asActive, StateActive, "active"},          {asEnabled, StateEnabled, "enabled"},
    {asSensitive, StateSensitive, "sensitive"}, {asShowing, StateShowing, "showing"},
    {asVisible, StateVisible, "visible"},       {asFocusable, StateFocusable, "focusable"},
    {asFocused, StateFocused, "focused"},       {asDefault, StateIsDefault, "is-default"},
};

} // namespace

std::array<std::uint32_t, 2> StateSet(TAccessibleStates States) {
  std::array<std::uint32_t, 2> Set{};
  for (const TStateEntry& E : kStates)
    if (States & E.Platform)
      Set[E.Number / 32] |= 1u << (E.Number % 32);
  return Set;
}

const char* StateName(TAccessibleState State) {
  for (const TStateEntry& E : kStates)
    if (E.Platform == State)
      return E.Name;
  return nullptr;
}

} // namespace AtSpi
