#pragma once
#include <functional>
#include <string>

#include "Color.h"

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

constexpr int DEFAULT_CHARSET = 1;
constexpr int ANSI_CHARSET = 0;

// A font description: family name, height, colour, style and character set. A negative Height is
// the character height in pixels (without internal leading), a positive one the cell height.
class TFont {
public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { Change(FName, Value); }
  int Height() const { return FHeight; }
  // Any value is kept; 0 draws at the default -11, and drawing with a height beyond
  // TFontEngine::MaxHeight pixels raises EInvalidOperation.
  void SetHeight(int Value) { Change(FHeight, Value); }
  // The size in points at the screen's 96 pixels per inch; setting it sets a negative Height.
  int Size() const;
  void SetSize(int Points);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { Change(FColor, Value); }
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value) { Change(FStyle, Value); }
  int Charset() const { return FCharset; }
  void SetCharset(int Value) { Change(FCharset, Value); }

  // Copies every attribute of Source, raising OnChange once when anything differed.
  void Assign(const TFont& Source);
  bool SameAs(const TFont& Other) const;

  // Raised after any attribute changed.
  std::function<void()> OnChange;

private:
  template <class T> void Change(T& Field, const T& Value) {
    if (Field == Value)
      return;
    Field = Value;
    if (OnChange)
      OnChange();
  }

  std::string FName = "MS Sans Serif";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  int FCharset = DEFAULT_CHARSET;
};
