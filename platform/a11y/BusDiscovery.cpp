#include "a11y/BusDiscovery.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "backend/Backend.h"

namespace {

// The address without its "autolaunch:" entries: libdbus would start a bus for one of them, and
// a program must never start a session bus of its own just to look for a screen reader.
std::string WithoutAutolaunch(const std::string& Address) {
  std::string Result;
  std::size_t Start = 0;
  while (Start <= Address.size()) {
    std::size_t End = Address.find(';', Start);
    if (End == std::string::npos)
      End = Address.size();
    const std::string Entry = Address.substr(Start, End - Start);
    if (!Entry.empty() && Entry.rfind("autolaunch:", 0) != 0)
      Result += (Result.empty() ? "" : ";") + Entry;
    Start = End + 1;
  }
  return Result;
}

std::optional<std::string> Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? std::optional<std::string>(Value) : std::nullopt;
}

} // namespace

TBusChoice ChooseAccessibilityBus(const TBusEnvironment& E) {
  if (E.NoAtBridge == "1")
    return {TBusChoice::Off, ""};
  if (E.AtSpiBusAddress)
    if (std::string Address = WithoutAutolaunch(*E.AtSpiBusAddress); !Address.empty())
      return {TBusChoice::AccessibilityBus, Address};
  if (std::string Address = WithoutAutolaunch(E.RootProperty); !Address.empty())
    return {TBusChoice::AccessibilityBus, Address};
  if (E.SessionBusAddress)
    if (std::string Address = WithoutAutolaunch(*E.SessionBusAddress); !Address.empty())
      return {TBusChoice::AskSessionBus, Address};
  if (E.RuntimeDir && !E.RuntimeDir->empty() && E.RuntimeBusExists)
    return {TBusChoice::AskSessionBus, UnixSocketAddress(*E.RuntimeDir + "/bus")};
  return {TBusChoice::None, ""};
}

std::string UnixSocketAddress(const std::string& Path) {
  std::string Result = "unix:path=";
  for (unsigned char C : Path) {
    const bool Plain = (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') ||
                       C == '-' || C == '_' || C == '/' || C == '.' || C == '\\' || C == '*';
    if (Plain) {
      Result += char(C);
    } else {
      char Hex[4];
      std::snprintf(Hex, sizeof Hex, "%%%02x", C);
      Result += Hex;
    }
  }
  return Result;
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
