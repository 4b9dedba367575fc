#pragma once
#include <string>
#include <string_view>

// The character that stands in for a byte sequence that is not valid UTF-8.
constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes UTF-8 into code points. Every maximal ill-formed subsequence (a stray continuation
// byte, a truncated sequence, an overlong form, a surrogate, a value past U+10FFFF) becomes one
// U+FFFD, so any byte string decodes and the valid characters around bad bytes survive.
std::u32string DecodeUtf8(std::string_view Text);

// Encodes code points as UTF-8; surrogates and values past U+10FFFF are written as U+FFFD.
std::string EncodeUtf8(std::u32string_view Text);
