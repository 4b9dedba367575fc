// The code pages of the bitmap faces: the first byte picks one, the rest is text whose
// characters are looked up as a face looks them up. A character the code page has must be
// found at its byte, and one it lacks must not be found; the reference is the C library's
// converter run on each byte alone and flushed, which agrees with the code pages' published
// tables.
#include <iconv.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "FuzzTarget.h"
#include "system/Utf8.h"
#include "text/CodePage.h"

namespace {

// Every code page a Windows face's character set names, and a name no converter knows.
constexpr const char* kCodePages[] = {"CP1252", "CP1250", "CP1251", "CP1253",
                                      "CP1254", "CP1255", "CP1256", "CP1257",
                                      "CP1258", "CP874",  "CP437",  "NO-SUCH-CODE-PAGE"};
constexpr std::size_t kCount = sizeof kCodePages / sizeof *kCodePages;

// The reference: each upper-half byte converted on its own, the converter flushed after it.
std::map<char32_t, unsigned char> Reference(const char* CodePage) {
  std::map<char32_t, unsigned char> Table;
  iconv_t Cd = iconv_open("UTF-32LE", CodePage);
  if (Cd == iconv_t(-1))
    return Table;
  for (int Byte = 0x80; Byte <= 0xFF; ++Byte) {
    char In = char(Byte);
    unsigned char Out[16] = {};
    char* InP = &In;
    char* OutP = reinterpret_cast<char*>(Out);
    std::size_t InLeft = 1, OutLeft = sizeof Out;
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) == std::size_t(-1))
      continue;
    iconv(Cd, nullptr, nullptr, &OutP, &OutLeft);
    if (OutLeft == sizeof Out - 4)
      Table.emplace(char32_t(Out[0]) | char32_t(Out[1]) << 8 | char32_t(Out[2]) << 16 |
                        char32_t(Out[3]) << 24,
                    static_cast<unsigned char>(Byte));
  }
  iconv_close(Cd);
  return Table;
}

struct TPage {
  TCodePageMap Map;
  std::map<char32_t, unsigned char> Expected;
};

const TPage& Page(std::size_t Index) {
  static std::array<std::optional<TPage>, kCount> Pages;
  if (!Pages[Index])
    Pages[Index] = TPage{CodePageMap(kCodePages[Index]), Reference(kCodePages[Index])};
  return *Pages[Index];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0)
    return 0;
  const TPage& P = Page(Data[0] % kCount);
  for (char32_t Code : DecodeUtf8(FuzzText(Data + 1, Size - 1))) {
    const auto Found = P.Map.find(Code);
    const auto Wanted = P.Expected.find(Code);
    if (Wanted == P.Expected.end()) {
      FuzzCheck(Found == P.Map.end(), "a character the code page lacks is not in its map");
    } else {
      FuzzCheck(Found != P.Map.end(), "a character the code page has is in its map");
      FuzzCheck(Found->second == Wanted->second, "a character maps to its code page byte");
    }
  }
  return 0;
}
