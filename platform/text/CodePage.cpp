#include "text/CodePage.h"

#include <iconv.h>

namespace {

// Windows-1252 from 0x80 to 0x9F (0: undefined); from 0xA0 on it is Latin-1, code for code.
constexpr char16_t kWestern80To9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

TCodePageMap Western() {
  TCodePageMap Map;
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte) {
    const char32_t Code = Byte < 0xA0 ? kWestern80To9F[Byte - 0x80] : char32_t(Byte);
    if (Code)
      Map.emplace(Code, static_cast<unsigned char>(Byte));
  }
  return Map;
}

// Loading a converter reads the C library's module list and loads its modules, which is why
// the common code page does not go through it.
TCodePageMap FromConverter(const std::string& CodePage) {
  TCodePageMap Map;
  iconv_t Cd = iconv_open("UTF-32LE", CodePage.c_str());
  if (Cd == iconv_t(-1))
    return Map;
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte) {
    char In = char(Byte);
    unsigned char Out[8] = {};
    char* InP = &In;
    char* OutP = reinterpret_cast<char*>(Out);
    std::size_t InLeft = 1, OutLeft = sizeof(Out);
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) != std::size_t(-1) && OutLeft == 4) {
      const char32_t Code = char32_t(Out[0]) | (char32_t(Out[1]) << 8) | (char32_t(Out[2]) << 16) |
                            (char32_t(Out[3]) << 24);
      Map.emplace(Code, static_cast<unsigned char>(Byte));
    }
  }
  iconv_close(Cd);
  return Map;
}

} // namespace

TCodePageMap CodePageMap(const std::string& CodePage) {
  return CodePage == "CP1252" ? Western() : FromConverter(CodePage);
}
