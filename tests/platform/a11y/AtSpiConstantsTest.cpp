// The numbers clients read roles and states by: a wrong one makes a screen reader call a button
// something else, or miss that it has the focus.
#include <gtest/gtest.h>

#include "a11y/AtSpiConstants.h"

TEST(AtSpiConstants, RolesHaveTheProtocolsNumbersAndNames) {
  const struct {
    TAccessibleRole Role;
    std::uint32_t Number;
    const char* Name;
  } Cases[] = {
      {TAccessibleRole::Application, 75, "application"},
      {TAccessibleRole::Frame, 23, "frame"},
      {TAccessibleRole::Dialog, 16, "dialog"},
      {TAccessibleRole::Alert, 2, "alert"},
      {TAccessibleRole::Panel, 39, "panel"},
      {TAccessibleRole::PushButton, 43, "push button"},
      {TAccessibleRole::Label, 29, "label"},
      {TAccessibleRole::Unknown, 67, "unknown"},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(AtSpi::Role(C.Role).Number, C.Number) << C.Name;
    EXPECT_STREQ(AtSpi::Role(C.Role).Name, C.Name);
  }
}

// Bit N of the two words is state N: active 1, enabled 8, focusable 11, focused 12,
// sensitive 24, showing 25, visible 30, and is-default 39 in the second word.
TEST(AtSpiConstants, StatesBecomeTheProtocolsBitsInTwoWords) {
  const struct {
    const char* Name;
    TAccessibleStates States;
    std::uint32_t Low, High;
  } Cases[] = {
      {"none", 0, 0, 0},
      {"a focused button",
       asEnabled | asSensitive | asShowing | asVisible | asFocusable | asFocused,
       (1u << 8) | (1u << 11) | (1u << 12) | (1u << 24) | (1u << 25) | (1u << 30), 0},
      {"an active form", asActive | asEnabled | asSensitive | asShowing | asVisible,
       (1u << 1) | (1u << 8) | (1u << 24) | (1u << 25) | (1u << 30), 0},
      {"the default button, disabled", asDefault | asVisible | asFocusable, (1u << 11) | (1u << 30),
       1u << (39 - 32)},
  };
  for (const auto& C : Cases) {
    const auto Set = AtSpi::StateSet(C.States);
    EXPECT_EQ(Set[0], C.Low) << C.Name;
    EXPECT_EQ(Set[1], C.High) << C.Name;
  }
}

TEST(AtSpiConstants, StateChangesNameTheStateAsClientsMatchIt) {
  EXPECT_STREQ(AtSpi::StateName(asFocused), "focused");
  EXPECT_STREQ(AtSpi::StateName(asEnabled), "enabled");
  EXPECT_STREQ(AtSpi::StateName(asSensitive), "sensitive");
  EXPECT_STREQ(AtSpi::StateName(asActive), "active");
  EXPECT_STREQ(AtSpi::StateName(asDefault), "is-default");
}
