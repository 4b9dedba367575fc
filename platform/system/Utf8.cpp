#include "Utf8.h"

char32_t NextCodePoint(std::string_view Text, std::size_t& Pos) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  const unsigned char Lead = Byte(Pos);
  int Length = 0;
  char32_t Code = 0;
  char32_t Minimum = 0;
  if (Lead < 0x80) {
    ++Pos;
    return Lead;
  } else if ((Lead & 0xE0) == 0xC0) {
    Length = 2, Code = Lead & 0x1F, Minimum = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3, Code = Lead & 0x0F, Minimum = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4, Code = Lead & 0x07, Minimum = 0x10000;
  } else {
    ++Pos;
    return 0xFFFD;
  }
  if (Pos + Length > Text.size()) {
    ++Pos;
    return 0xFFFD;
  }
  for (int I = 1; I < Length; ++I) {
    const unsigned char Next = Byte(Pos + I);
    if ((Next & 0xC0) != 0x80) {
      ++Pos;
      return 0xFFFD;
    }
    Code = (Code << 6) | (Next & 0x3F);
  }
  if (Code < Minimum || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) {
    ++Pos;
    return 0xFFFD;
  }
  Pos += Length;
  return Code;
}

void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
    Code = 0xFFFD;
  if (Code < 0x80) {
    Out += char(Code);
  } else if (Code < 0x800) {
    Out += char(0xC0 | (Code >> 6));
    Out += char(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += char(0xE0 | (Code >> 12));
    Out += char(0x80 | ((Code >> 6) & 0x3F));
    Out += char(0x80 | (Code & 0x3F));
  } else {
    Out += char(0xF0 | (Code >> 18));
    Out += char(0x80 | ((Code >> 12) & 0x3F));
    Out += char(0x80 | ((Code >> 6) & 0x3F));
    Out += char(0x80 | (Code & 0x3F));
  }
}

std::string Utf8Of(char32_t Code) {
  std::string S;
  AppendUtf8(S, Code);
  return S;
}

char32_t LowerCaseLatin(char32_t Code) {
  if (Code >= 'A' && Code <= 'Z')
    return Code + 0x20;
  if (Code >= 0xC0 && Code <= 0xDE && Code != 0xD7)
    return Code + 0x20;
  return Code;
}
