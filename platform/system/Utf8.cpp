/*
 * Converts between UTF-8 and code points: NextCodePoint decodes one character and DecodeUtf8 loops
 * it, while AppendUtf8 encodes one and EncodeUtf8 and Utf8Of build on it.
 */
#include "system/Utf8.h"

namespace {

bool IsContinuation(unsigned char Byte) {
  return (Byte & 0xC0) == 0x80;
}

} // namespace

char32_t NextCodePoint(std::string_view Text, std::size_t& Pos) {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
  // The caller must pass Pos below Text.size(); no check is made here.
  const unsigned char Lead = Byte(Pos);
  if (Lead < 0x80) {
    ++Pos;
    return Lead;
  }
  // Length and the allowed range of the second byte, which rules out overlong forms,
  // surrogates and values past U+10FFFF as early as the second byte (the maximal-subpart
  // practice of the Unicode standard).
  int Length = 0;
  unsigned char Low = 0x80, High = 0xBF;
  char32_t Code = 0;
  // C0 and C1 could only start overlong forms, so they join F5 to FF and stray continuation bytes
  // in the one-byte U+FFFD branch.
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
    Code = Lead & 0x1F;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Code = Lead & 0x0F;
    // After E0 a second byte below A0 is overlong; after ED one above 9F is a surrogate.
    if (Lead == 0xE0)
      Low = 0xA0;
    else if (Lead == 0xED)
      High = 0x9F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Code = Lead & 0x07;
    // After F0 a second byte below 90 is overlong; after F4 one above 8F lies past U+10FFFF.
    if (Lead == 0xF0)
      Low = 0x90;
    else if (Lead == 0xF4)
      High = 0x8F;
  } else {
    ++Pos;
    return ReplacementCharacter;
  }
  std::size_t Q = Pos + 1;
  for (int I = 1; I < Length; ++I, ++Q) {
    const bool InRange =
        Q < Text.size() && (I == 1 ? (Byte(Q) >= Low && Byte(Q) <= High) : IsContinuation(Byte(Q)));
    if (!InRange) {
      // Pos stops at the offending byte, not past it, so that byte starts the next decode: E2 82
      // 41 gives U+FFFD, then 'A'.
      Pos = Q;
      return ReplacementCharacter;
    }
    Code = (Code << 6) | (Byte(Q) & 0x3F);
  }
  Pos = Q;
  return Code;
}

std::u32string DecodeUtf8(std::string_view Text) {
  std::u32string Out;
  Out.reserve(Text.size());
  for (std::size_t Pos = 0; Pos < Text.size();)
    Out += NextCodePoint(Text, Pos);
  return Out;
}

void AppendUtf8(std::string& Out, char32_t C) {
  if ((C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF)
    C = ReplacementCharacter;
  if (C < 0x80) {
    Out += char(C);
  } else if (C < 0x800) {
    Out += char(0xC0 | (C >> 6));
    Out += char(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += char(0xE0 | (C >> 12));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
  } else {
    Out += char(0xF0 | (C >> 18));
    Out += char(0x80 | ((C >> 12) & 0x3F));
    Out += char(0x80 | ((C >> 6) & 0x3F));
    Out += char(0x80 | (C & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (char32_t C : Text)
    AppendUtf8(Out, C);
  return Out;
}

std::string Utf8Of(char32_t Code) {
  std::string S;
  AppendUtf8(S, Code);
  return S;
}
