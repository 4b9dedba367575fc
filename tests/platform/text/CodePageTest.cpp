#include <gtest/gtest.h>

#include <iconv.h>

#include "text/CodePage.h"

namespace {

// The C library converter's answer for one byte of a code page: its code point, or 0 when the
// byte is undefined there.
char32_t ConvertedByte(const char* CodePage, unsigned char Byte) {
  iconv_t Cd = iconv_open("UTF-32LE", CodePage);
  if (Cd == iconv_t(-1))
    return 0;
  char In = char(Byte);
  unsigned char Out[4] = {};
  char* InP = &In;
  char* OutP = reinterpret_cast<char*>(Out);
  std::size_t InLeft = 1, OutLeft = sizeof Out;
  const bool Done = iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) != std::size_t(-1) && OutLeft == 0;
  iconv_close(Cd);
  return Done ? char32_t(Out[0]) | char32_t(Out[1]) << 8 | char32_t(Out[2]) << 16 |
                    char32_t(Out[3]) << 24
              : 0;
}

} // namespace

// The built-in Western table holds exactly what the C library's converter says of each byte.
TEST(CodePage, BuiltInWesternTableAgreesWithTheConverter) {
  const TCodePageMap Map = CodePageMap("CP1252");
  TCodePageMap Expected;
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte)
    if (const char32_t Code = ConvertedByte("CP1252", static_cast<unsigned char>(Byte)))
      Expected.emplace(Code, static_cast<unsigned char>(Byte));
  ASSERT_EQ(Expected.size(), 123u) << "the converter's table (five bytes undefined)";
  EXPECT_EQ(Map, Expected);
  EXPECT_EQ(Map.at(U'€'), 0x80);
  EXPECT_EQ(Map.at(U'é'), 0xE9);
  EXPECT_FALSE(Map.count(0x81)) << "an undefined byte maps nothing";
}

TEST(CodePage, OtherCodePagesComeFromTheConverterAndUnknownNamesGiveNothing) {
  const TCodePageMap Cyrillic = CodePageMap("CP1251");
  EXPECT_EQ(Cyrillic.at(U'Ж'), 0xC6);
  EXPECT_TRUE(CodePageMap("NO-SUCH-CODE-PAGE").empty());
}
