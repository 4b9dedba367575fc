/*
 * Checks D-Bus address text for the accessibility bus and builds the addresses of socket files.
 * CheckAccessibilityBusAddress splits the address into entries with SplitAddress and accepts only
 * unix: ones. It hands each entry's keys to CheckUnixKeys, which splits again on ',' and checks
 * each value with WellEscaped. A refusal carries its text through Printable so it fits on one
 * line.
 */
#include "a11y/BusAddress.h"

#include <cstdio>

namespace {

// The bytes a D-Bus address value may hold unescaped; every other byte is written %XX.
bool OptionallyEscaped(unsigned char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '-' ||
         C == '_' || C == '/' || C == '.' || C == '\\' || C == '*';
}

bool HexDigit(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

void AppendEscaped(std::string& To, unsigned char C) {
  char Hex[4];
  // Room for '%', two hex digits and the terminator; an unsigned char never needs more than two
  // digits.
  std::snprintf(Hex, sizeof Hex, "%%%02x", C);
  To += Hex;
}

bool WellEscaped(std::string_view Value) {
  for (std::size_t I = 0; I < Value.size(); ++I) {
    if (Value[I] == '%') {
      // A '%' needs two hex digits after it: "%2f" passes and both digits are skipped, while "%2"
      // at the end or "%zz" is refused.
      if (I + 2 >= Value.size() || !HexDigit(Value[I + 1]) || !HexDigit(Value[I + 2]))
        return false;
      I += 2;
    } else if (!OptionallyEscaped(static_cast<unsigned char>(Value[I]))) {
      return false;
    }
  }
  return true;
}

// Text from the address for a message of one line: graphic ASCII as it is, any other byte (and
// the escape character itself) as %XX, and no more than a few words of it.
std::string Printable(std::string_view Text) {
  constexpr std::size_t kLongest = 32;
  std::string Result;
  for (std::size_t I = 0; I < Text.size() && I < kLongest; ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    // '%' is escaped as well, so a literal percent in the message cannot be mistaken for an
    // escape; a newline prints as %0a.
    if (C > ' ' && C < 0x7f && C != '%')
      Result += char(C);
    else
      AppendEscaped(Result, C);
  }
  if (Text.size() > kLongest)
    Result += "...";
  return Result;
}

// What is wrong with the key=value pairs of a unix: entry; "" when nothing is.
std::string CheckUnixKeys(std::string_view Keys) {
  bool Path = false, Abstract = false, Guid = false;
  for (const std::string_view Pair : SplitAddress(Keys, ',')) {
    const std::size_t Equals = Pair.find('=');
    // An entry "unix:" with nothing after it yields one empty pair, which is refused here.
    if (Equals == std::string_view::npos)
      return "a malformed unix: entry";
    const std::string_view Key = Pair.substr(0, Equals), Value = Pair.substr(Equals + 1);
    bool* Seen = Key == "path"       ? &Path
                 : Key == "abstract" ? &Abstract
                 : Key == "guid"     ? &Guid
                                     : nullptr;
    if (!Seen)
      return "unix: with " + Printable(Key) + "=";
    // A key given twice, an empty value or a badly escaped value is refused.
    if (*Seen || Value.empty() || !WellEscaped(Value))
      return "a malformed unix: entry";
    *Seen = true;
  }
  if (Path && Abstract)
    return "unix: with both path= and abstract=";
  if (!Path && !Abstract)
    return "unix: without path= or abstract=";
  return "";
}

} // namespace

std::vector<std::string_view> SplitAddress(std::string_view Text, char Separator) {
  std::vector<std::string_view> Parts;
  std::size_t Start = 0;
  // Using <= keeps the part after the last separator, so "a;" gives {"a", ""} and empty text gives
  // one empty part.
  while (Start <= Text.size()) {
    std::size_t End = Text.find(Separator, Start);
    if (End == std::string_view::npos)
      End = Text.size();
    Parts.push_back(Text.substr(Start, End - Start));
    Start = End + 1;
  }
  return Parts;
}

TBusAddressCheck CheckAccessibilityBusAddress(std::string_view Address) {
  bool Any = false;
  for (const std::string_view Entry : SplitAddress(Address, ';')) {
    if (Entry.empty())
      continue;
    const std::size_t Colon = Entry.find(':');
    if (Colon == std::string_view::npos)
      return {false, "no transport"};
    // "tcp:host=x" is refused as "transport tcp:"; the comparison is exact, so "UNIX:" is refused
    // too.
    if (Entry.substr(0, Colon) != "unix")
      return {false, "transport " + Printable(Entry.substr(0, Colon)) + ":"};
    if (std::string Wrong = CheckUnixKeys(Entry.substr(Colon + 1)); !Wrong.empty())
      return {false, Wrong};
    Any = true;
  }
  if (!Any)
    return {false, "an empty address"};
  return {true, ""};
}

std::string UnixSocketAddress(const std::string& Path) {
  std::string Result = "unix:path=";
  for (unsigned char C : Path) {
    // "/run/a b" becomes "unix:path=/run/a%20b".
    if (OptionallyEscaped(C))
      Result += char(C);
    else
      AppendEscaped(Result, C);
  }
  return Result;
}
