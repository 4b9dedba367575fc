#include "text/CodePage.h"

namespace {

// A code page's upper half as a table of code points; every character of these code pages
// is in the Basic Multilingual Plane.
struct TCodePageTable {
  const char* Name;
  char16_t Upper[128];
};

// Built from tables of our own rather than the C library's converters: loading a converter
// reads the library's module list and loads its modules, and glibc's converters for CP1255
// and CP1258 hold a base letter back for a combining mark that may follow, so a byte converted
// alone without a flush gives nothing.
constexpr TCodePageTable kTables[] = {
#include "text/CodePageTables.inc"
};

} // namespace

TCodePageMap CodePageMap(const std::string& CodePage) {
  TCodePageMap Map;
  for (const TCodePageTable& Table : kTables) {
    if (CodePage != Table.Name)
      continue;
    for (int I = 0; I < 128; ++I)
      if (const char32_t Code = Table.Upper[I])
        Map.emplace(Code, static_cast<unsigned char>(0x80 + I));
  }
  return Map;
}

const char* CodePageOfCharset(int Charset) {
  switch (Charset) {
  case 238:
    return "CP1250";
  case 204:
    return "CP1251";
  case 161:
    return "CP1253";
  case 162:
    return "CP1254";
  case 177:
    return "CP1255";
  case 178:
    return "CP1256";
  case 186:
    return "CP1257";
  case 163:
    return "CP1258";
  case 222:
    return "CP874";
  case 255:
    return "CP437";
  default:
    return "CP1252";
  }
}
