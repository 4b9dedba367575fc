// Where the accessibility bridge looks for a bus, from what the environment, the X root window
// and the runtime folder say, in the order the desktop's toolkits agree on.
#include <gtest/gtest.h>

#include <functional>

#include "a11y/BusAddress.h"
#include "a11y/BusDiscovery.h"

namespace {

// One row of the bus table: the environment handed to ChooseAccessibilityBus and the whole
// TBusChoice it must return, compared field by field below.
struct TCase {
  const char* Name;
  TBusEnvironment Environment;
  TBusChoice Expected;
};

// Starts from a default-constructed TBusEnvironment and applies only the given edit, so each case
// sets just the inputs it is about and leaves the others as the default.
TBusEnvironment With(std::function<void(TBusEnvironment&)> Edit) {
  TBusEnvironment E;
  Edit(E);
  return E;
}

// kSession is what the runtime folder's socket becomes: RuntimeDir "/run/user/1000" plus "/bus",
// behind "unix:path=". This is why the runtime-socket cases expect kSession.
const std::string kA11y = "unix:path=/run/user/1000/at-spi/bus_0";
const std::string kSession = "unix:path=/run/user/1000/bus";

} // namespace

// The order traced by the cases is NO_AT_BRIDGE, AT_SPI_BUS_ADDRESS, the root window's AT_SPI_BUS,
// DBUS_SESSION_BUS_ADDRESS, and then the runtime folder's socket. The first source that names a
// usable bus decides.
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
         // Only the exact value "1" gives Off. Any other value leaves the search to go on as if
         // the variable were unset.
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
         // An empty address is passed over like an unset one, so the root window's property is
         // used.
         E.AtSpiBusAddress = "";
         E.RootProperty = kA11y;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
      {"a running session bus is asked",
       With([](auto& E) { E.SessionBusAddress = kSession; }),
       {TBusChoice::AskSessionBus, kSession}},
      {"DBUS_SESSION_BUS_ADDRESS before the runtime folder's socket",
       With([](auto& E) {
         // A session address set in the environment beats the runtime socket, even when
         // RuntimeBusExists is true.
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
         // The space, ';', '=', ',' and '%' in the folder name become %20, %3b, %3d, %2c and %25,
         // and "/bus" is appended. Without the escaping, ';' would split the address into two
         // entries and ',' would start a new key.
         E.RuntimeDir = "/tmp/run dir;x=1,%";
         E.RuntimeBusExists = true;
       }),
       {TBusChoice::AskSessionBus, "unix:path=/tmp/run%20dir%3bx%3d1%2c%25/bus"}},
      {"an autolaunch: session address would start a bus: the socket instead",
       With([](auto& E) {
         // An autolaunch: entry is dropped rather than used, since it would start a bus. With
         // nothing left in the session address, the runtime socket is chosen.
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
         // An accessibility address made only of autolaunch: entries counts as absent. A refused
         // one, as in the cases below, stops the search instead.
         E.AtSpiBusAddress = "autolaunch:";
         E.RootProperty = kA11y;
       }),
       {TBusChoice::AccessibilityBus, kA11y}},
      // Any X client may set the root window's property, and libdbus's unixexec: transport
      // runs the program it names.
      {"a unixexec: root window property is refused, and the session bus is not asked",
       With([](auto& E) {
         // A refusal ends the search. The session bus listed after it is not used as a fallback.
         E.RootProperty = "unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=id%20%3e/tmp/proof";
         E.SessionBusAddress = kSession;
       }),
       TBusChoice::Refusal("the root window's AT_SPI_BUS", "transport unixexec:")},
      {"a refused AT_SPI_BUS_ADDRESS does not fall through to the root window", With([](auto& E) {
         // The refusal names its source and its reason, and carries no address.
         E.AtSpiBusAddress = "tcp:host=example.org,port=4000";
         E.RootProperty = kA11y;
       }),
       TBusChoice::Refusal("AT_SPI_BUS_ADDRESS", "transport tcp:")},
      {"an entry after autolaunch: is still checked",
       With([](auto& E) { E.AtSpiBusAddress = "autolaunch:;unixexec:path=/bin/true"; }),
       TBusChoice::Refusal("AT_SPI_BUS_ADDRESS", "transport unixexec:")},
      {"the session bus's address is the desktop's own and not checked",
       With([](auto& E) { E.SessionBusAddress = "tcp:host=localhost,port=4000"; }),
       {TBusChoice::AskSessionBus, "tcp:host=localhost,port=4000"}},
  };
  // Expectations written as {Route, Address} leave Source and Why at their defaults. Comparing all
  // four fields therefore also checks that a route which is not a refusal sets neither of them.
  for (const TCase& C : Cases) {
    const TBusChoice Got = ChooseAccessibilityBus(C.Environment);
    EXPECT_EQ(Got.Route, C.Expected.Route) << C.Name;
    EXPECT_EQ(Got.Address, C.Expected.Address) << C.Name;
    EXPECT_EQ(Got.Source, C.Expected.Source) << C.Name;
    EXPECT_EQ(Got.Why, C.Expected.Why) << C.Name;
  }
}

// Only the sockets an accessibility bus is offered on: what the bus launcher writes, and
// nothing through which libdbus would run a program, go over the network or start a bus.
TEST(BusAddress, AcceptsOnlyUnixSocketsByPathOrAbstractName) {
  // Each entry of a ';' list is checked on its own, and empty entries are skipped. One bad entry
  // refuses the whole address, and a list with no entries at all counts as an empty address.
  const struct {
    std::string Address;
    const char* Refused; // nullptr: accepted
  } Cases[] = {
      {"unix:path=/run/user/1000/at-spi/bus_0", nullptr},
      {"unix:path=/run/user/1000/at-spi/bus,guid=4f0e2c5a8f6d3b1e9a7c6d5e4f3a2b1c", nullptr},
      {"unix:abstract=/tmp/dbus-Xq1Z2w", nullptr},
      {"unix:path=/tmp/run%20dir%3bx%3d1%2c%25/bus", nullptr},
      {"unix:path=/a;unix:abstract=b;", nullptr},
      {"unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=id%20%3e%24HOME/proof",
       "transport unixexec:"},
      {"unix:path=/a;unixexec:path=/bin/sh", "transport unixexec:"},
      {"tcp:host=192.0.2.1,port=4000", "transport tcp:"},
      {"nonce-tcp:host=localhost,port=4000,noncefile=/tmp/n", "transport nonce-tcp:"},
      {"launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", "transport launchd:"},
      {"systemd:", "transport systemd:"},
      {"autolaunch:", "transport autolaunch:"},
      {"UNIX:path=/a", "transport UNIX:"},
      {"unix:tmpdir=/tmp", "unix: with tmpdir="},
      {"unix:runtime=yes", "unix: with runtime="},
      {"unix:dir=/tmp", "unix: with dir="},
      {"unix:path=/a,abstract=b", "unix: with both path= and abstract="},
      {"unix:guid=00", "unix: without path= or abstract="},
      {"unix:", "a malformed unix: entry"},
      {"unix:path=", "a malformed unix: entry"},
      {"unix:path=/a,path=/b", "a malformed unix: entry"},
      {"unix:path=/a,", "a malformed unix: entry"},
      {"unix:path=/a b", "a malformed unix: entry"},
      {"unix:path=/a%2", "a malformed unix: entry"},
      {"unix:path=/a%zz", "a malformed unix: entry"},
      {std::string("unix:path=/a\0b", 14), "a malformed unix: entry"},
      {"/run/user/1000/bus", "no transport"},
      {"", "an empty address"},
      {";;", "an empty address"},
      // What goes into the message is one short line, whatever the address holds.
      {"evil\n\x1b[2J%:x", "transport evil%0a%1b[2J%25:"},
      {std::string(100, 'x') + ":", "transport xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...:"},
  };
  // Every address gets exactly one of two results: Accepted is true, or Refused names the reason.
  // The reason quotes at most a shortened, percent-escaped transport name. Control characters, '%'
  // and overlong names therefore never reach a log line as they are.
  for (const auto& C : Cases) {
    const TBusAddressCheck Got = CheckAccessibilityBusAddress(C.Address);
    EXPECT_EQ(Got.Accepted, C.Refused == nullptr) << C.Address;
    // An accepted address must leave Refused empty, not merely set Accepted.
    EXPECT_EQ(Got.Refused, C.Refused ? C.Refused : "") << C.Address;
  }
}
