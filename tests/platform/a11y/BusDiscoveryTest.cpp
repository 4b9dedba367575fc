// Where the accessibility bridge looks for a bus, from what the environment, the X root window
// and the runtime folder say, in the order the desktop's toolkits agree on.
#include <gtest/gtest.h>

#include <functional>

#include "a11y/BusDiscovery.h"

namespace {

struct TCase {
  const char* Name;
  TBusEnvironment Environment;
  TBusChoice Expected;
};

TBusEnvironment With(std::function<void(TBusEnvironment&)> Edit) {
  TBusEnvironment E;
  Edit(E);
  return E;
}

const std::string kA11y = "unix:path=/run/user/1000/at-spi/bus_0";
const std::string kSession = "unix:path=/run/user/1000/bus";

} // namespace

TEST(BusDiscovery, ChoosesTheFirstAdvertisedBusAndNeverOneThatWouldBeLaunched) {
  const TCase Cases[] = {
      {"nothing advertised", {}, {TBusChoice::None, ""}},
      {"NO_AT_BRIDGE=1 wins over everything",
       With([](auto& E) {
         E.NoAtBridge = "1";
         E.AtSpiBusAddress = kA11y;
         E.RootProperty = kA11y;
         E.SessionBusAddress = kSession;
       }),
       {TBusChoice::Off, ""}},
      {"NO_AT_BRIDGE other than 1 turns nothing off",
       With([](auto& E) {
         E.NoAtBridge = "0";
         E.AtSpiBusAddress = kA11y;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
      {"AT_SPI_BUS_ADDRESS before the root window's property",
       With([](auto& E) {
         E.AtSpiBusAddress = kA11y;
         E.RootProperty = "unix:path=/elsewhere";
         E.SessionBusAddress = kSession;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
      {"the root window's AT_SPI_BUS before the session bus",
       With([](auto& E) {
         E.RootProperty = kA11y;
         E.SessionBusAddress = kSession;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
      {"an empty AT_SPI_BUS_ADDRESS names no bus",
       With([](auto& E) {
         E.AtSpiBusAddress = "";
         E.RootProperty = kA11y;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
      {"a running session bus is asked",
       With([](auto& E) { E.SessionBusAddress = kSession; }),
       {TBusChoice::AskSessionBus, kSession}},
      {"DBUS_SESSION_BUS_ADDRESS before the runtime folder's socket",
       With([](auto& E) {
         E.SessionBusAddress = "unix:abstract=/tmp/dbus-x";
         E.RuntimeDir = "/run/user/1000";
         E.RuntimeBusExists = true;
       }),
       {TBusChoice::AskSessionBus, "unix:abstract=/tmp/dbus-x"}},
      {"the runtime folder's socket when it exists",
       With([](auto& E) {
         E.RuntimeDir = "/run/user/1000";
         E.RuntimeBusExists = true;
       }),
       {TBusChoice::AskSessionBus, kSession}},
      {"a runtime folder without the socket",
       With([](auto& E) { E.RuntimeDir = "/run/user/1000"; }),
       {TBusChoice::None, ""}},
      {"the socket's path escaped in its address",
       With([](auto& E) {
         E.RuntimeDir = "/tmp/run dir;x=1,%";
         E.RuntimeBusExists = true;
       }),
       {TBusChoice::AskSessionBus, "unix:path=/tmp/run%20dir%3bx%3d1%2c%25/bus"}},
      {"an autolaunch: session address would start a bus: the socket instead",
       With([](auto& E) {
         E.SessionBusAddress = "autolaunch:";
         E.RuntimeDir = "/run/user/1000";
         E.RuntimeBusExists = true;
       }),
       {TBusChoice::AskSessionBus, kSession}},
      {"an autolaunch: session address alone is no bus",
       With([](auto& E) { E.SessionBusAddress = "autolaunch:scope=x"; }),
       {TBusChoice::None, ""}},
      {"autolaunch: entries are dropped from a list",
       With([](auto& E) { E.SessionBusAddress = "autolaunch:;" + kSession + ";autolaunch:"; }),
       {TBusChoice::AskSessionBus, kSession}},
      {"an autolaunch: accessibility address falls through",
       With([](auto& E) {
         E.AtSpiBusAddress = "autolaunch:";
         E.RootProperty = kA11y;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
  };
  for (const TCase& C : Cases) {
    const TBusChoice Got = ChooseAccessibilityBus(C.Environment);
    EXPECT_EQ(Got.Route, C.Expected.Route) << C.Name;
    EXPECT_EQ(Got.Address, C.Expected.Address) << C.Name;
  }
}
