#include <gtest/gtest.h>

#include <iconv.h>
#include <set>
#include <string>

#include "text/CodePage.h"

namespace {

// The C library converter's table of a code page's upper half, each byte converted alone and
// the converter flushed after it (glibc's CP1255 and CP1258 hold a letter back until then, for
// a combining mark that may follow): an independent reference for our own tables.
TCodePageMap ConverterTable(const char* CodePage) {
  TCodePageMap Map;
  iconv_t Cd = iconv_open("UTF-32LE", CodePage);
  if (Cd == iconv_t(-1)) {
    ADD_FAILURE() << "the C library has no converter for " << CodePage;
    return Map;
  }
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte) {
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    char In = char(Byte);
    unsigned char Out[16] = {};
    char* InP = &In;
    char* OutP = reinterpret_cast<char*>(Out);
    std::size_t InLeft = 1, OutLeft = sizeof Out;
    if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) == std::size_t(-1))
      continue; // undefined in this code page
    iconv(Cd, nullptr, nullptr, &OutP, &OutLeft);
    if (sizeof Out - OutLeft != 4) {
      ADD_FAILURE() << CodePage << " byte " << Byte << " gives " << sizeof Out - OutLeft
                    << " bytes of UTF-32";
      continue;
    }
    Map.emplace(char32_t(Out[0]) | char32_t(Out[1]) << 8 | char32_t(Out[2]) << 16 |
                    char32_t(Out[3]) << 24,
                static_cast<unsigned char>(Byte));
  }
  iconv_close(Cd);
  return Map;
}

} // namespace

// Every code page a bitmap font's character set can name agrees, byte for byte, with the C
// library's converter flushed after each byte (the tables themselves are checked against
// Python's codecs by the CodePage.TablesMatchPythonCodecs test).
TEST(CodePage, EveryCharacterSetsCodePageMatchesTheConverterByteForByte) {
  std::set<std::string> Names;
  for (int Charset = 0; Charset < 256; ++Charset)
    Names.insert(CodePageOfCharset(Charset));
  EXPECT_EQ(Names.size(), 11u);
  for (const std::string& Name : Names) {
    SCOPED_TRACE(Name);
    const TCodePageMap Map = CodePageMap(Name);
    EXPECT_FALSE(Map.empty());
    EXPECT_EQ(Map, ConverterTable(Name.c_str()));
  }
}

// The letters the converter alone, without a flush, used to lose: Hebrew and Vietnamese.
TEST(CodePage, HebrewAndVietnameseLettersAndMarksAreThere) {
  struct Case {
    int Charset;
    char32_t Code;
    unsigned char Byte;
  };
  const Case Cases[] = {
      {177, U'א', 0xE0},   {177, U'ש', 0xF9}, {177, 0x05B0, 0xC0}, // sheva, a combining point
      {163, U'Ă', 0xC3},   {163, U'Ơ', 0xD5}, {163, U'ư', 0xFD},   // U+01B0
      {163, 0x0300, 0xCC},                                         // combining grave accent
      {0, U'€', 0x80},     {0, U'é', 0xE9},   {204, U'Ж', 0xC6},
  };
  for (const Case& C : Cases) {
    const TCodePageMap Map = CodePageMap(CodePageOfCharset(C.Charset));
    const auto Found = Map.find(C.Code);
    ASSERT_NE(Found, Map.end()) << "charset " << C.Charset << " U+" << std::hex
                                << std::uint32_t(C.Code);
    EXPECT_EQ(Found->second, C.Byte) << "charset " << C.Charset;
  }
  EXPECT_FALSE(CodePageMap("CP1252").count(0x81)) << "an undefined byte maps nothing";
  EXPECT_FALSE(CodePageMap("CP1255").count(0x05EA + 1)) << "nor does a character past the page";
}

TEST(CodePage, UnknownNamesGiveNothingAndUnknownCharacterSetsAreWestern) {
  EXPECT_TRUE(CodePageMap("NO-SUCH-CODE-PAGE").empty());
  EXPECT_TRUE(CodePageMap("").empty());
  EXPECT_STREQ(CodePageOfCharset(0), "CP1252");
  EXPECT_STREQ(CodePageOfCharset(1), "CP1252");
  EXPECT_STREQ(CodePageOfCharset(-1), "CP1252");
}
