// The scale of a high-density screen: the choice among the desktop's settings, and the readers
// of the two settings that come from the server.
#include "backend/x11/X11Scale.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace x11 {

namespace {

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// A whole number from 1 to kMaxScale, with optional blanks around it, or nothing.
std::optional<int> ParseWholeScale(std::string_view Text) {
  while (!Text.empty() && IsBlank(Text.front()))
    Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back()))
    Text.remove_suffix(1);
  if (Text.empty() || Text.size() > 9)
    return std::nullopt;
  int Value = 0;
  for (char C : Text) {
    if (C < '0' || C > '9')
      return std::nullopt;
    Value = Value * 10 + (C - '0');
  }
  return Value;
}

int InRange(std::optional<int> Value) {
  return Value && *Value >= 1 && *Value <= kMaxScale ? *Value : 1;
}

// Xft.dpi is a number of dots per inch, whole or not ("192", "144.5"); 96 is one design pixel
// per device pixel.
int ScaleOfDpi(const std::string& Text) {
  const char* Begin = Text.c_str();
  char* End = nullptr;
  errno = 0;
  const double Dpi = std::strtod(Begin, &End);
  while (End && IsBlank(*End))
    ++End;
  if (End == Begin || *End != '\0' || errno != 0 || !std::isfinite(Dpi) || Dpi <= 0)
    return 1;
  // Half-way rounds down: a screen at 144 dots per inch is closer to 1x than a 2x picture is
  // comfortable there.
  const double Scale = std::ceil(Dpi / 96.0 - 0.5);
  return Scale >= 1 && Scale <= kMaxScale ? int(Scale) : 1;
}

} // namespace

int ChooseScale(const TScaleSources& Sources) {
  if (Sources.GdkScale && *Sources.GdkScale)
    return InRange(ParseWholeScale(Sources.GdkScale));
  if (Sources.WindowScalingFactor)
    return InRange(Sources.WindowScalingFactor);
  if (Sources.Resources)
    if (const std::optional<std::string> Dpi = FindXftDpi(Sources.Resources))
      return ScaleOfDpi(*Dpi);
  return 1;
}

std::optional<std::string> FindXftDpi(std::string_view Resources) {
  constexpr std::string_view kName = "Xft.dpi";
  while (!Resources.empty()) {
    const std::size_t End = Resources.find('\n');
    std::string_view Line = Resources.substr(0, End);
    Resources = End == std::string_view::npos ? std::string_view() : Resources.substr(End + 1);
    while (!Line.empty() && IsBlank(Line.front()))
      Line.remove_prefix(1);
    if (Line.substr(0, kName.size()) != kName)
      continue;
    Line.remove_prefix(kName.size());
    while (!Line.empty() && IsBlank(Line.front()))
      Line.remove_prefix(1);
    if (Line.empty() || Line.front() != ':')
      continue;
    Line.remove_prefix(1);
    while (!Line.empty() && IsBlank(Line.front()))
      Line.remove_prefix(1);
    return std::string(Line);
  }
  return std::nullopt;
}

// The layout of the _XSETTINGS_SETTINGS property: a byte order byte (0 little-endian,
// 1 big-endian), three unused bytes, a serial, the number of settings, then each setting: its
// type (0 integer, 1 string, 2 colour), an unused byte, the length of its name, the name padded
// to four bytes, the serial of its last change, and its value (an integer; a length and the
// string padded to four bytes; four 16-bit colour channels).
std::optional<int> FindXSetting(std::string_view Blob, std::string_view Name) {
  std::size_t Pos = 0;
  if (Blob.size() < 12 || static_cast<unsigned char>(Blob[0]) > 1)
    return std::nullopt;
  const bool BigEndian = Blob[0] == 1;
  auto Read = [&](std::size_t Bytes, std::uint32_t& Value) {
    if (Blob.size() - Pos < Bytes)
      return false;
    Value = 0;
    for (std::size_t I = 0; I < Bytes; ++I) {
      const std::uint32_t Byte = static_cast<unsigned char>(Blob[Pos + I]);
      Value |= BigEndian ? Byte << (8 * (Bytes - 1 - I)) : Byte << (8 * I);
    }
    Pos += Bytes;
    return true;
  };
  auto Skip = [&](std::size_t Bytes) {
    if (Blob.size() - Pos < Bytes)
      return false;
    Pos += Bytes;
    return true;
  };
  auto Padded = [](std::size_t Bytes) { return (Bytes + 3) & ~std::size_t(3); };
  std::uint32_t Count = 0, Value = 0;
  if (!Skip(8) || !Read(4, Count))
    return std::nullopt;
  for (std::uint32_t I = 0; I < Count; ++I) {
    std::uint32_t Type = 0, NameLength = 0;
    if (!Read(1, Type) || !Skip(1) || !Read(2, NameLength) || Blob.size() - Pos < NameLength)
      return std::nullopt;
    const std::string_view ThisName = Blob.substr(Pos, NameLength);
    if (!Skip(Padded(NameLength)) || !Skip(4))
      return std::nullopt;
    if (Type == 0) {
      if (!Read(4, Value))
        return std::nullopt;
      if (ThisName == Name)
        return int(std::int32_t(Value));
    } else if (Type == 1) {
      std::uint32_t Length = 0;
      if (!Read(4, Length) || Length > Blob.size() || !Skip(Padded(Length)))
        return std::nullopt;
    } else if (Type == 2) {
      if (!Skip(8))
        return std::nullopt;
    } else {
      return std::nullopt; // a type we cannot step over
    }
  }
  return std::nullopt;
}

} // namespace x11
