#include "app/MainIcon.h"

#include <cstring>

namespace {

// The icon in the 16 colours of the classic palette, one character per pixel. '.' is the
// transparent colour (it is also the bottom-left pixel, which marks it).
constexpr const char* kRows[32] = {
    "................................", "................................",
    "................................", "................................",
    "................................", "..BNNNNNNNNNNNNNNNNNNNNNNNNNNB..",
    ".BYYYYYYYYYYYYYYYYYYYYYYYYYYYYB.", ".NYOOOOOOOOOOOOOOOOOOOOOOOOOOYN.",
    ".NYOWWWWWWWWWWWWWWWWWWWWWWWWOYN.", ".NYOWWWWWWWWWWWWWWWWWWWWWWWWOYN.",
    ".NYOWWWWWWWWKKKKKKKWWWWWWWWWOYN.", ".NYOWWWWWWWWKKKKKKKKWWWWWWWWOYN.",
    ".NYOWWWWWWWWKKWWWWKKWWWWWWWWOYN.", ".NYOWWWWWWWWKKWWWWKKWWWWWWWWOYN.",
    ".NYOWWWWWWWWKKWWWWKKWWWWWWWWOYN.", ".NYOWWWWWWWWKKKKKKKKWWWWWWWWOYN.",
    ".NYOSSSSSSSSKKKKKKKSSSSSSSSSOYN.", ".NYOSSSSSSSSKKSSSSSSSSSSSSSSOYN.",
    ".NYOSSSSSSSSKKSSSSSSSSSSSSSSOYN.", ".NYOSSSSSSSSKKSSSSSSSSSSSSSSOYN.",
    ".NYOSSSSSSSSKKSSSSSSSSSSSSSSOYN.", ".NYOSSSSSSSSKKSSSSSSSSSSSSSSOYN.",
    ".NYOSSSSSSSSSSSSSSSSSSSSSSSSOYN.", ".NYOSSSSSSSSSSSSSSSSSSSSSSSSOYN.",
    ".NYOOOOOOOOOOOOOOOOOOOOOOOOOOYN.", ".BYYYYYYYYYYYYYYYYYYYYYYYYYYYYB.",
    "..BNNNNNNNNNNNNNNNNNNNNNNNNNNB..", "................................",
    "................................", "................................",
    "................................", "................................",
};

struct TPaletteEntry {
  char Key;
  TColor Color;
};

constexpr TPaletteEntry kPalette[16] = {
    {'K', clBlack}, {'M', clMaroon},  {'G', clGreen}, {'O', clOlive},
    {'N', clNavy},  {'P', clPurple},  {'.', clTeal},  {'S', clSilver},
    {'B', clGray},  {'R', clRed},     {'L', clLime},  {'Y', clYellow},
    {'U', clBlue},  {'F', clFuchsia}, {'A', clAqua},  {'W', clWhite},
};

TColor PaletteColor(char Key) {
  for (const TPaletteEntry& Entry : kPalette)
    if (Entry.Key == Key)
      return Entry.Color;
  return clTeal;
}

} // namespace

void DrawMainIcon(TBitmap& Icon) {
  Icon.SetSize(32, 32);
  // Drawn at every start, right after the first frame: the rows are written straight into the
  // bitmap, with the palette looked up once per key (the rows hold ASCII keys only) rather than
  // once per pixel.
  TPixel Pixels[128];
  for (int Key = 0; Key < 128; ++Key)
    Pixels[Key] = ColorToPixel(PaletteColor(char(Key)));
  for (int Y = 0; Y < 32; ++Y) {
    TPixel* Row = Icon.ScanLine(Y);
    for (int X = 0; X < 32; ++X)
      Row[X] = Pixels[static_cast<unsigned char>(kRows[Y][X]) & 0x7F];
  }
  Icon.SetTransparent(true);
}
