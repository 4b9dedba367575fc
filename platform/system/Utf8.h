#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Decodes the code point at Pos and moves Pos past it; a malformed or truncated sequence gives
// U+FFFD and moves past one byte, so decoding always ends.
char32_t NextCodePoint(std::string_view Text, std::size_t& Pos);
// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(std::string& Out, char32_t Code);
std::string Utf8Of(char32_t Code);
// Lower case of a code point for Latin letters (ASCII and Latin-1); others unchanged.
char32_t LowerCaseLatin(char32_t Code);
