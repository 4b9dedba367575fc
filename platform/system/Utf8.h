#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The character that stands in for a byte sequence that is not valid UTF-8.
constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at Pos and moves Pos past it. Every maximal ill-formed subsequence (a
// stray continuation byte, a truncated sequence, an overlong form, a surrogate, a value past
// U+10FFFF) gives one U+FFFD, so any byte string decodes and the valid characters around bad
// bytes survive.
char32_t NextCodePoint(std::string_view Text, std::size_t& Pos);
// The whole text decoded with NextCodePoint.
std::u32string DecodeUtf8(std::string_view Text);

// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF are written as
// U+FFFD.
void AppendUtf8(std::string& Out, char32_t Code);
std::string EncodeUtf8(std::u32string_view Text);
std::string Utf8Of(char32_t Code);
