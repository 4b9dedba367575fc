// UTF-8: any bytes decode, one code point at a time, to text that encodes and decodes again to
// itself; and only text that already was well-formed comes back byte for byte.
#include "FuzzTarget.h"
#include "system/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text = FuzzText(Data, Size);
  std::u32string Stepped;
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const std::size_t Before = Pos;
    Stepped += NextCodePoint(Text, Pos);
    FuzzCheck(Pos > Before && Pos <= Text.size() && Pos - Before <= 4,
              "NextCodePoint moves on by one to four bytes within the text");
  }
  const std::u32string Decoded = DecodeUtf8(Text);
  FuzzCheck(Decoded == Stepped, "DecodeUtf8 gives what NextCodePoint gives step by step");
  for (char32_t C : Decoded)
    FuzzCheck(C <= 0x10FFFF && (C < 0xD800 || C > 0xDFFF), "decoding gives only scalar values");
  const std::string Encoded = EncodeUtf8(Decoded);
  FuzzCheck(DecodeUtf8(Encoded) == Decoded, "decoded text encodes and decodes to itself");
  if (Encoded != Text)
    FuzzCheck(Decoded.find(ReplacementCharacter) != std::u32string::npos,
              "text that changes when encoded again was not well-formed");

  // The same bytes taken as code points: anything past Unicode or a surrogate is U+FFFD.
  std::string Out;
  std::u32string Codes;
  for (std::size_t I = 0; I + 4 <= Size; I += 4) {
    const char32_t Code = char32_t(Data[I]) | char32_t(Data[I + 1]) << 8 |
                          char32_t(Data[I + 2]) << 16 | char32_t(Data[I + 3] & 0x1F) << 24;
    Codes += Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF) ? Code : ReplacementCharacter;
    AppendUtf8(Out, Code);
  }
  FuzzCheck(DecodeUtf8(Out) == Codes, "AppendUtf8 writes what decodes to the code point");
  return 0;
}
