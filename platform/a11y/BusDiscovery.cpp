#include "a11y/BusDiscovery.h"

#include <sys/stat.h>

#include <cstdlib>

#include "backend/Backend.h"

namespace {

// The address without its "autolaunch:" entries: libdbus would start a bus for one of them, and
// a program must never start a session bus of its own just to look for a screen reader.
std::string WithoutAutolaunch(const std::string& Address) {
  std::string Result;
  for (const std::string_view Entry : SplitAddress(Address, ';'))
    if (!Entry.empty() && !Entry.starts_with("autolaunch:"))
      Result += (Result.empty() ? "" : ";") + std::string(Entry);
  return Result;
}

std::optional<std::string> Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? std::optional<std::string>(Value) : std::nullopt;
}

// The route to an accessibility bus at Address, from Source, when the address passes.
TBusChoice AccessibilityBusAt(const std::string& Address, const char* Source) {
  const TBusAddressCheck Check = CheckAccessibilityBusAddress(Address);
  if (!Check.Accepted)
    return TBusChoice::Refusal(Source, Check.Refused);
  return {TBusChoice::AccessibilityBus, Address};
}

} // namespace

TBusChoice TBusChoice::Refusal(std::string FromSource, std::string Reason) {
  TBusChoice Choice(Refused);
  Choice.Source = std::move(FromSource);
  Choice.Why = std::move(Reason);
  return Choice;
}

TBusChoice ChooseAccessibilityBus(const TBusEnvironment& E) {
  if (E.NoAtBridge == "1")
    return {TBusChoice::Off, ""};
  if (E.AtSpiBusAddress)
    if (std::string Address = WithoutAutolaunch(*E.AtSpiBusAddress); !Address.empty())
      return AccessibilityBusAt(Address, "AT_SPI_BUS_ADDRESS");
  if (std::string Address = WithoutAutolaunch(E.RootProperty); !Address.empty())
    return AccessibilityBusAt(Address, "the root window's AT_SPI_BUS");
  if (E.SessionBusAddress)
    if (std::string Address = WithoutAutolaunch(*E.SessionBusAddress); !Address.empty())
      return {TBusChoice::AskSessionBus, Address};
  if (E.RuntimeDir && !E.RuntimeDir->empty() && E.RuntimeBusExists)
    return {TBusChoice::AskSessionBus, UnixSocketAddress(*E.RuntimeDir + "/bus")};
  return {TBusChoice::None, ""};
}

TBusEnvironment ReadBusEnvironment(TBackend& Backend) {
  TBusEnvironment E;
  E.NoAtBridge = Variable("NO_AT_BRIDGE");
  E.AtSpiBusAddress = Variable("AT_SPI_BUS_ADDRESS");
  E.SessionBusAddress = Variable("DBUS_SESSION_BUS_ADDRESS");
  E.RuntimeDir = Variable("XDG_RUNTIME_DIR");
  // The server is asked only when the environment leaves the question open.
  if (E.NoAtBridge != "1" && !E.AtSpiBusAddress)
    E.RootProperty = Backend.RootProperty("AT_SPI_BUS");
  if (E.RuntimeDir && !E.RuntimeDir->empty()) {
    struct stat Info {};
    const std::string Socket = *E.RuntimeDir + "/bus";
    E.RuntimeBusExists = stat(Socket.c_str(), &Info) == 0 && S_ISSOCK(Info.st_mode);
  }
  return E;
}
