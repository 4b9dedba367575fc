/*
 * Tests for the X11 backend's choice of a whole-number UI scale. ChooseScale takes a TScaleSources
 * of the GDK_SCALE text, an optional XSETTINGS scaling factor and the resource-database text, in
 * that order of precedence. FindXftDpi pulls the Xft.dpi value out of resource text, and
 * FindXSetting reads one integer from a raw _XSETTINGS_SETTINGS property. The property tests use a
 * captured little-endian blob, a hand-built big-endian one and damaged copies, checking that bad
 * input yields nullopt rather than a value.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "backend/x11/X11Scale.h"

using x11::ChooseScale;
using x11::FindXftDpi;
using x11::FindXSetting;
using x11::TScaleSources;

TEST(X11Scale, FirstSourcePresentDecidesAndOddValuesGiveOne) {
  struct Case {
    const char* GdkScale;
    std::optional<int> Factor;
    const char* Resources;
    int Expected;
  };
  // GDK_SCALE must be a whole number from 1 to 8, surrounding spaces allowed, and the factor
  // likewise. Xft.dpi is divided by 96 and rounded with halves going down: 145 gives 1.51 and so
  // 2, while 240 gives 2.5 and so 2. A result outside 1 to 8 falls back to 1: 1000 gives 10 and 40
  // gives 0. Trailing text such as 192dpi is rejected, and the key must be exactly Xft.dpi.
  const Case Cases[] = {
      {nullptr, std::nullopt, nullptr, 1},
      {nullptr, std::nullopt, "", 1},
      {"2", std::nullopt, nullptr, 2},
      {"3", 1, "Xft.dpi:\t96\n", 3}, // GDK_SCALE comes first
      {" 2 ", std::nullopt, nullptr, 2},
      {"8", std::nullopt, nullptr, 8},
      {"9", 2, "Xft.dpi:\t192\n", 1}, // present but out of range: 1, not the next source
      {"0", std::nullopt, nullptr, 1},
      {"-2", std::nullopt, nullptr, 1},
      {"2.5", std::nullopt, nullptr, 1},
      {"two", std::nullopt, nullptr, 1},
      {"99999999999", std::nullopt, nullptr, 1},
      {"", 2, nullptr, 2},                // an empty GDK_SCALE is not set
      {nullptr, 2, "Xft.dpi:\t288\n", 2}, // XSETTINGS before Xft.dpi
      {nullptr, 0, "Xft.dpi:\t288\n", 1},
      {nullptr, 12, nullptr, 1},
      {nullptr, std::nullopt, "Xft.dpi:\t96\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\t143\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\t144\n", 1}, // 1.5 rounds down
      {nullptr, std::nullopt, "Xft.dpi:\t145\n", 2},
      {nullptr, std::nullopt, "Xft.dpi:\t192\n", 2},
      {nullptr, std::nullopt, "Xft.dpi:\t240\n", 2}, // 2.5 rounds down
      {nullptr, std::nullopt, "Xft.dpi:\t288\n", 3},
      {nullptr, std::nullopt, "Xft.dpi:\t192.5\n", 2},
      {nullptr, std::nullopt, "Xft.dpi:\t768\n", 8},
      {nullptr, std::nullopt, "Xft.dpi:\t1000\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\t40\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\t-192\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\tlarge\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\t192dpi\n", 1},
      {nullptr, std::nullopt, "Xft.dpi:\tnan\n", 1},
      {nullptr, std::nullopt, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
      {nullptr, std::nullopt, "Xft.dpi: 192", 2}, // no newline at the end
      {nullptr, std::nullopt, "Xft.dpix:\t192\n", 1},
      {nullptr, std::nullopt, "xterm*Xft.dpi:\t192\n", 1},
  };
  for (const Case& C : Cases) {
    const TScaleSources Sources{C.GdkScale, C.Factor, C.Resources};
    EXPECT_EQ(ChooseScale(Sources), C.Expected)
        << "GDK_SCALE " << (C.GdkScale ? C.GdkScale : "(unset)") << ", factor "
        << (C.Factor ? std::to_string(*C.Factor) : "(none)") << ", resources \""
        << (C.Resources ? C.Resources : "(none)") << "\"";
  }
}

TEST(X11Scale, FindsTheXftDpiLineAsWritten) {
  // The value comes back as text, trimmed of the blanks around it and around the colon, even after
  // leading spaces on the line. An empty value is an empty string, while a missing key or empty
  // input is nullopt.
  EXPECT_EQ(FindXftDpi("Xft.dpi:\t192\n"), "192");
  EXPECT_EQ(FindXftDpi("*background:\tgrey\n  Xft.dpi :  144.0\n"), "144.0");
  EXPECT_EQ(FindXftDpi("Xft.dpi:\n"), "");
  EXPECT_EQ(FindXftDpi("Xft.rgba:\trgb\n"), std::nullopt);
  EXPECT_EQ(FindXftDpi(""), std::nullopt);
}

// _XSETTINGS_SETTINGS as xsettingsd 1.0.2 served it for a configuration with
// Gdk/WindowScalingFactor 2, Gdk/UnscaledDPI 98304, Xft/DPI 196608 and two themes (strings).
const unsigned char kCapturedSettings[] = {
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x00,
    0x47, 0x64, 0x6b, 0x2f, 0x55, 0x6e, 0x73, 0x63, 0x61, 0x6c, 0x65, 0x64, 0x44, 0x50, 0x49, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x17, 0x00, 0x47, 0x64, 0x6b, 0x2f,
    0x57, 0x69, 0x6e, 0x64, 0x6f, 0x77, 0x53, 0x63, 0x61, 0x6c, 0x69, 0x6e, 0x67, 0x46, 0x61, 0x63,
    0x74, 0x6f, 0x72, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x15, 0x00,
    0x4e, 0x65, 0x74, 0x2f, 0x46, 0x61, 0x6c, 0x6c, 0x62, 0x61, 0x63, 0x6b, 0x49, 0x63, 0x6f, 0x6e,
    0x54, 0x68, 0x65, 0x6d, 0x65, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
    0x67, 0x6e, 0x6f, 0x6d, 0x65, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0d, 0x00, 0x4e, 0x65, 0x74, 0x2f,
    0x54, 0x68, 0x65, 0x6d, 0x65, 0x4e, 0x61, 0x6d, 0x65, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x07, 0x00, 0x00, 0x00, 0x41, 0x64, 0x77, 0x61, 0x69, 0x74, 0x61, 0x00, 0x00, 0x00, 0x07, 0x00,
    0x58, 0x66, 0x74, 0x2f, 0x44, 0x50, 0x49, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00};

// Built with an explicit length because the bytes contain NULs, at which a std::string made from
// the pointer alone would stop.
std::string Captured() {
  return std::string(reinterpret_cast<const char*>(kCapturedSettings), sizeof kCapturedSettings);
}

TEST(X11Scale, ReadsIntegerSettingsFromACapturedProperty) {
  const std::string Blob = Captured();
  EXPECT_EQ(FindXSetting(Blob, "Gdk/WindowScalingFactor"), 2);
  EXPECT_EQ(FindXSetting(Blob, "Gdk/UnscaledDPI"), 98304);
  EXPECT_EQ(FindXSetting(Blob, "Xft/DPI"), 196608);             // after the two strings
  EXPECT_EQ(FindXSetting(Blob, "Net/ThemeName"), std::nullopt); // a string, not an integer
  EXPECT_EQ(FindXSetting(Blob, "Gdk/WindowScaling"), std::nullopt);
}

// The same settings from a big-endian manager: every number's bytes reversed.
TEST(X11Scale, ReadsABigEndianProperty) {
  std::string Blob;
  // Appends a 32-bit value most significant byte first, as a big-endian manager writes it.
  auto Card32 = [&](std::uint32_t V) {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
      Blob += char((V >> Shift) & 0xFF);
  };
  // The first byte, 1, marks the property big-endian, and three unused bytes follow it.
  Blob += std::string("\x01\0\0\0", 4);
  Card32(7); // serial
  Card32(2); // settings
  // A setting of type 2 with an 8-byte name (length 0x0008, big-endian), then its four-byte serial
  // and an 8-byte value. It is not an integer, so FindXSetting has to skip its value to reach the
  // next setting.
  Blob += std::string("\x02\0\0\x08", 4) + "Net/Tint" + std::string(4, '\0') + std::string(8, 'c');
  // An integer setting (type 0) whose 23-character name, length 0x17, takes one NUL to pad it to
  // 24 bytes; its serial 0 and value 3 follow.
  Blob += std::string("\x00\0\0\x17", 4) + "Gdk/WindowScalingFactor" + std::string(1, '\0');
  Card32(0);
  Card32(3);
  EXPECT_EQ(FindXSetting(Blob, "Gdk/WindowScalingFactor"), 3);
}

// Every cut of the captured property, and a few bytes changed for the worse, read nothing past
// the end and find no value that is not wholly there.
TEST(X11Scale, ATruncatedOrMalformedPropertyGivesNothing) {
  const std::string Blob = Captured();
  // The factor's value ends at byte 76.
  for (std::size_t Length = 0; Length < 76; ++Length)
    EXPECT_EQ(FindXSetting(Blob.substr(0, Length), "Gdk/WindowScalingFactor"), std::nullopt)
        << "cut at " << Length;
  std::string BadOrder = Blob;
  // Byte 0 holds the byte order, and 2 is neither value used here (the big-endian blob starts with
  // 1), so the lookup gives nullopt.
  BadOrder[0] = 2;
  EXPECT_EQ(FindXSetting(BadOrder, "Gdk/WindowScalingFactor"), std::nullopt);
  std::string BadType = Blob;
  BadType[12] = 7; // the first setting's type
  EXPECT_EQ(FindXSetting(BadType, "Gdk/WindowScalingFactor"), std::nullopt);
  std::string HugeCount = Blob;
  // Bytes 8 to 11 hold the setting count, here made as large as possible. A setting present in the
  // data is still found, and a missing one ends at the data's end with nullopt instead of reading
  // on.
  HugeCount[8] = HugeCount[9] = HugeCount[10] = HugeCount[11] = char(0xFF);
  EXPECT_EQ(FindXSetting(HugeCount, "Xft/DPI"), 196608);
  EXPECT_EQ(FindXSetting(HugeCount, "Missing"), std::nullopt);
  std::string HugeString = Blob;
  // Four bytes ahead of Xft/DPI are set to 0xFF, and the walk no longer reaches it: the lookup
  // gives nullopt rather than a value read from the wrong place.
  HugeString[0x6C] = HugeString[0x6D] = HugeString[0x6E] = HugeString[0x6F] = char(0xFF);
  EXPECT_EQ(FindXSetting(HugeString, "Xft/DPI"), std::nullopt);
}
