#pragma once
#include <cstdint>

// A colour value: a literal keeps red in the low byte, green in the next and blue in the third
// (written 0xBBGGRR); a value whose top byte is 0x80 names a system colour by its index.
using TColor = std::uint32_t;

// One pixel of a bitmap: 0x00RRGGBB, the layout of a 24-bit TrueColor X visual on this machine.
using TPixel = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: 0x80000000 plus the index of the entry in the system colour table.
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// Turns a system colour into its RGB value from the classic table; a literal colour is returned
// with its top byte cleared. A system colour outside the table gives black, as the system does.
TColor ColorToRGB(TColor Color);

// The one conversion from a colour to a bitmap pixel (system colours resolved first).
inline TPixel ColorToPixel(TColor Color) {
  const TColor C = (Color & 0xFF000000) == clSystemColor ? ColorToRGB(Color) : Color & 0xFFFFFF;
  return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
}
// The inverse of ColorToPixel: a pixel read back as a literal colour 0xBBGGRR.
TColor PixelToColor(TPixel Pixel);

constexpr std::uint8_t GetRValue(TColor C) {
  return C & 0xFF;
}
constexpr std::uint8_t GetGValue(TColor C) {
  return (C >> 8) & 0xFF;
}
constexpr std::uint8_t GetBValue(TColor C) {
  return (C >> 16) & 0xFF;
}
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
  return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}

// Looks up a colour by its name in a form definition ("clAppWorkSpace", "clRed", ...).
bool IdentToColor(const char* Ident, TColor& Color);
