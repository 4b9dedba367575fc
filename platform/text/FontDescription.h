#pragma once
#include <string>

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

constexpr int DEFAULT_CHARSET = 1;
constexpr int ANSI_CHARSET = 0;

// What the font engine needs to pick a face: family name, height, style and character set, and
// nothing of how the text is drawn. A negative Height is the character height in pixels (without
// internal leading), a positive one the cell height, 0 the default -11.
struct TFontDescription {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TFontStyles Style = 0;
  int Charset = DEFAULT_CHARSET;

  bool operator==(const TFontDescription&) const = default;
};
