#pragma once
#include <string>
#include <unordered_map>

// The characters of a Windows code page's upper half (bytes 0x80 to 0xFF) by Unicode code
// point, for looking characters up in a font whose character codes are code page bytes. Bytes
// the code page leaves undefined are not in the map. The Western code page ("CP1252", that of
// the usual bitmap fonts) is built in; the others are asked of the C library's converter, and
// an unknown name gives an empty map.
using TCodePageMap = std::unordered_map<char32_t, unsigned char>;
TCodePageMap CodePageMap(const std::string& CodePage);
