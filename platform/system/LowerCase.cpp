#include "system/LowerCase.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "system/Utf8.h"

namespace {

// Runs of code points that lower by the same distance: every Step-th one from First to Last.
// About 180 runs cover the whole mapping, a table of some two kilobytes compiled into the
// program. Looking code points up here costs nothing at start-up, where a locale's tables
// (towlower under a UTF-8 locale) would have to be loaded first.
struct TLowerRun {
  std::uint32_t First;
  std::uint32_t Last;
  std::int32_t Delta;
  std::uint32_t Step;
};

constexpr TLowerRun kLowerRuns[] = {
#include "system/LowerCaseTable.inc"
};

} // namespace

char32_t LowerCase(char32_t Code) {
  // The last run that starts at or before Code; runs do not overlap.
  const auto* It = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), Code,
                                    [](char32_t C, const TLowerRun& R) { return C < R.First; });
  if (It == std::begin(kLowerRuns))
    return Code;
  const TLowerRun& R = *std::prev(It);
  if (Code > R.Last || (Code - R.First) % R.Step != 0)
    return Code;
  return char32_t(std::int64_t(Code) + R.Delta);
}

std::string LowerCaseUtf8(std::string_view Text, std::size_t Skip) {
  std::string Out;
  Out.reserve(Text.size());
  std::size_t Pos = 0;
  for (std::size_t N = 0; Pos < Text.size(); ++N) {
    const char32_t Code = NextCodePoint(Text, Pos);
    AppendUtf8(Out, N < Skip ? Code : LowerCase(Code));
  }
  return Out;
}
