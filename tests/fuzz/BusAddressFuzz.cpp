// Where the accessibility bridge goes, from what other programs can set: the environment and
// the root window's AT_SPI_BUS. The input is the first byte's flags (which variables are set,
// whether the runtime folder's socket exists) and then the values, separated by NUL bytes. Each
// value is also checked as an accessibility bus address on its own: one that is accepted names
// only unix sockets, whatever its text.
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "a11y/BusAddress.h"
#include "a11y/BusDiscovery.h"

namespace {

std::vector<std::string> Entries(const std::string& Address) {
  std::vector<std::string> Result;
  std::size_t Start = 0;
  while (Start <= Address.size()) {
    std::size_t End = Address.find(';', Start);
    if (End == std::string::npos)
      End = Address.size();
    Result.push_back(Address.substr(Start, End - Start));
    Start = End + 1;
  }
  return Result;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

// The path of a "unix:path=" address, unescaped; nothing when the address has another form.
std::optional<std::string> UnescapedPath(const std::string& Address) {
  const std::string Prefix = "unix:path=";
  if (Address.rfind(Prefix, 0) != 0)
    return std::nullopt;
  std::string Path;
  for (std::size_t I = Prefix.size(); I < Address.size(); ++I) {
    const char C = Address[I];
    if (C == ',' || C == ';' || C == '=')
      return std::nullopt; // would end the value or the entry
    if (C != '%') {
      Path += C;
      continue;
    }
    if (I + 2 >= Address.size() || HexDigit(Address[I + 1]) < 0 || HexDigit(Address[I + 2]) < 0)
      return std::nullopt;
    Path += char(HexDigit(Address[I + 1]) * 16 + HexDigit(Address[I + 2]));
    I += 2;
  }
  return Path;
}

// The chosen address comes from Source, without an entry of its own and without autolaunch.
void CheckTakenFrom(const std::string& Address, const std::string& Source) {
  const std::vector<std::string> Offered = Entries(Source);
  for (const std::string& Entry : Entries(Address)) {
    FuzzCheck(!Entry.empty(), "the chosen address has no empty entry");
    FuzzCheck(Entry.rfind("autolaunch:", 0) != 0, "the chosen address never autolaunches");
    bool Found = false;
    for (const std::string& O : Offered)
      Found = Found || O == Entry;
    FuzzCheck(Found, "every entry of the chosen address is one its source offered");
  }
}

// An accepted address has only unix: entries naming a socket, each made of the bytes an address
// may hold (the escaped set, %XX, and the separators), so no other transport can be read into it;
// a refusal says what in a printable part of one line (a few words, escaped).
void CheckAddressCheck(const std::string& Address) {
  const TBusAddressCheck Check = CheckAccessibilityBusAddress(Address);
  if (!Check.Accepted) {
    FuzzCheck(!Check.Refused.empty() && Check.Refused.size() <= 160,
              "a refusal says what it refused, briefly");
    for (char C : Check.Refused)
      FuzzCheck(C >= ' ' && C < 0x7f, "a refusal is printable on one line");
    return;
  }
  FuzzCheck(Check.Refused.empty(), "an accepted address has nothing refused");
  bool Any = false;
  for (const std::string& Entry : Entries(Address)) {
    if (Entry.empty())
      continue;
    Any = true;
    FuzzCheck(Entry.rfind("unix:", 0) == 0, "an accepted entry is a unix: socket");
    FuzzCheck(Entry.find("path=") != std::string::npos ||
                  Entry.find("abstract=") != std::string::npos,
              "an accepted entry names its socket");
    for (std::size_t I = 5; I < Entry.size(); ++I) {
      const unsigned char C = static_cast<unsigned char>(Entry[I]);
      const bool Plain = (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') ||
                         (C >= 'a' && C <= 'z') || C == '-' || C == '_' || C == '/' || C == '.' ||
                         C == '\\' || C == '*' || C == '%' || C == '=' || C == ',';
      FuzzCheck(Plain, "an accepted entry holds only the bytes an address may");
    }
    for (std::size_t At = Entry.find('%'); At != std::string::npos; At = Entry.find('%', At + 1))
      FuzzCheck(At + 2 < Entry.size() && HexDigit(Entry[At + 1]) >= 0 &&
                    HexDigit(Entry[At + 2]) >= 0,
                "every escape of an accepted entry is %XX");
  }
  FuzzCheck(Any, "an accepted address has an entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0)
    return 0;
  const unsigned Flags = Data[0];
  std::vector<std::string> Fields;
  {
    const std::string_view Rest = FuzzText(Data + 1, Size - 1);
    std::size_t Start = 0;
    while (Start <= Rest.size() && Fields.size() < 5) {
      std::size_t End = Rest.find('\0', Start);
      if (End == std::string_view::npos)
        End = Rest.size();
      Fields.emplace_back(Rest.substr(Start, End - Start));
      Start = End + 1;
    }
  }
  Fields.resize(5);
  TBusEnvironment E;
  if (Flags & 1)
    E.NoAtBridge = Fields[0];
  if (Flags & 2)
    E.AtSpiBusAddress = Fields[1];
  E.RootProperty = Fields[2];
  if (Flags & 4)
    E.SessionBusAddress = Fields[3];
  if (Flags & 8)
    E.RuntimeDir = Fields[4];
  E.RuntimeBusExists = (Flags & 16) != 0;

  const TBusChoice Choice = ChooseAccessibilityBus(E);
  switch (Choice.Route) {
  case TBusChoice::Off:
    FuzzCheck(E.NoAtBridge == "1", "only NO_AT_BRIDGE=1 turns the bridge off");
    break;
  case TBusChoice::None:
    FuzzCheck(Choice.Address.empty(), "no bus, no address");
    break;
  case TBusChoice::Refused:
    FuzzCheck(!Choice.Source.empty() && !Choice.Why.empty(),
              "a refused address names its source and what was refused");
    FuzzCheck(Choice.Address.empty(), "a refused address is not handed on");
    break;
  case TBusChoice::AccessibilityBus:
    FuzzCheck(!Choice.Address.empty(), "an accessibility bus has an address");
    FuzzCheck(CheckAccessibilityBusAddress(Choice.Address).Accepted,
              "only an accepted address is an accessibility bus");
    CheckTakenFrom(Choice.Address,
                   (E.AtSpiBusAddress ? *E.AtSpiBusAddress + ";" : "") + E.RootProperty);
    break;
  case TBusChoice::AskSessionBus:
    FuzzCheck(!Choice.Address.empty(), "a session bus has an address");
    if (!E.RuntimeDir || Choice.Address != UnixSocketAddress(*E.RuntimeDir + "/bus"))
      CheckTakenFrom(Choice.Address, E.SessionBusAddress.value_or(""));
    break;
  }

  for (const std::string& Field : Fields)
    CheckAddressCheck(Field);

  // The runtime folder's socket as an address: it names exactly that path, and nothing in the
  // path can end the value or add a key.
  const std::string Path = Fields[4] + "/bus";
  const std::optional<std::string> Back = UnescapedPath(UnixSocketAddress(Path));
  FuzzCheck(Back && *Back == Path, "a socket's address names its path exactly");
  return 0;
}
