#pragma once
#include <optional>
#include <string>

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
// org.a11y.Bus whether accessibility is on and where its bus is.
struct TBusChoice {
  enum TRoute { Off, None, AccessibilityBus, AskSessionBus };
  TRoute Route = None;
  std::string Address; // a D-Bus address for the last two
  bool operator==(const TBusChoice&) const = default;
};

// The decision, in this order: NO_AT_BRIDGE=1 turns the bridge off; AT_SPI_BUS_ADDRESS, then the
// root window's AT_SPI_BUS name the accessibility bus; a running session bus (its address, or the
// socket in the runtime folder) is asked. An address listing only "autolaunch:" transports counts
// as none, since connecting to it would start a bus; from a list, those entries are dropped.
TBusChoice ChooseAccessibilityBus(const TBusEnvironment& Environment);

// The address of a socket file as a D-Bus address ("unix:path=..."), with every byte outside
// D-Bus's optionally-escaped set written as %XX.
std::string UnixSocketAddress(const std::string& Path);

// Reads the environment, the root window's property through the backend, and the runtime folder.
TBusEnvironment ReadBusEnvironment(TBackend& Backend);
