#pragma once
#include <string>
#include <unordered_map>

// The characters of a Windows code page's upper half (bytes 0x80 to 0xFF) by Unicode code
// point, for looking characters up in a font whose character codes are code page bytes. Bytes
// the code page leaves undefined are not in the map. The tables are our own
// (CodePageTables.inc, written by tools/gen-codepages.py); an unknown name gives an empty map.
using TCodePageMap = std::unordered_map<char32_t, unsigned char>;
TCodePageMap CodePageMap(const std::string& CodePage);

// The code page a Windows font's character set stands for ("CP1255" for 177, Hebrew); the
// Western "CP1252" for ANSI, default and unknown sets. Every name it gives has a table.
const char* CodePageOfCharset(int Charset);
