#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The simple lower-case mapping of Unicode: one code point for one, the mapping of
// UnicodeData.txt (no context, no language rules: a capital sigma always gives a small sigma,
// U+0130 gives "i"). Code points without a lower-case form are returned unchanged.
char32_t LowerCase(char32_t Code);
// The text with every character from its Skip-th on lowered; bytes that are not valid UTF-8
// become U+FFFD, as everywhere else.
std::string LowerCaseUtf8(std::string_view Text, std::size_t Skip = 0);
