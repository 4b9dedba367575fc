#pragma once
#include <optional>
#include <string>
#include <utility>

#include "a11y/BusAddress.h"

class TBackend;

// What says whether, and where, an accessibility bus runs: the environment, the X root window's
// AT_SPI_BUS, and whether the session bus's socket under XDG_RUNTIME_DIR exists.
struct TBusEnvironment {
  std::optional<std::string> NoAtBridge;        // NO_AT_BRIDGE
  std::optional<std::string> AtSpiBusAddress;   // AT_SPI_BUS_ADDRESS
  std::string RootProperty;                     // AT_SPI_BUS on the root window
  std::optional<std::string> SessionBusAddress; // DBUS_SESSION_BUS_ADDRESS
  std::optional<std::string> RuntimeDir;        // XDG_RUNTIME_DIR
  bool RuntimeBusExists = false;                // $XDG_RUNTIME_DIR/bus is a socket
};

// Where the bridge goes: nowhere, straight to an accessibility bus, or to the session bus to ask
// org.a11y.Bus whether accessibility is on and where its bus is; or nowhere because the
// accessibility bus advertised has an address the bridge refuses.
struct TBusChoice {
  enum TRoute { Off, None, AccessibilityBus, AskSessionBus, Refused };
  TBusChoice(TRoute ARoute = None, std::string AAddress = "")
      : Route(ARoute), Address(std::move(AAddress)) {}
  // The address from Source was refused for what Why says.
  static TBusChoice Refusal(std::string FromSource, std::string Reason);

  TRoute Route;
  std::string Address; // a D-Bus address for the two that go somewhere
  std::string Source;  // for Refused: where the address came from ("AT_SPI_BUS_ADDRESS")
  std::string Why;     // for Refused: what CheckAccessibilityBusAddress refused
  bool operator==(const TBusChoice&) const = default;
};

// The decision, in this order: NO_AT_BRIDGE=1 turns the bridge off; AT_SPI_BUS_ADDRESS, then the
// root window's AT_SPI_BUS name the accessibility bus; a running session bus (its address, or the
// socket in the runtime folder) is asked. An address listing only "autolaunch:" transports counts
// as none, since connecting to it would start a bus; from a list, those entries are dropped. The
// first accessibility bus address found must pass CheckAccessibilityBusAddress: one that does not
// is Refused, and no other source is tried.
TBusChoice ChooseAccessibilityBus(const TBusEnvironment& Environment);

// Reads the environment, the root window's property through the backend, and the runtime folder.
TBusEnvironment ReadBusEnvironment(TBackend& Backend);
