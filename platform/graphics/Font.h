#pragma once
#include <functional>

#include "graphics/Color.h"
#include "text/FontDescription.h"

// A font description: family name, height, colour, style and character set. A negative Height is
// the character height in pixels (without internal leading), a positive one the cell height.
class TFont {
public:
  const std::string& Name() const { return FDescription.Name; }
  void SetName(const std::string& Value) { Change(FDescription.Name, Value); }
  int Height() const { return FDescription.Height; }
  // Any value is kept; 0 draws at the default -11, and drawing with a height beyond
  // TFontEngine::MaxHeight pixels raises EInvalidOperation.
  void SetHeight(int Value) { Change(FDescription.Height, Value); }
  // The size in points at the screen's 96 pixels per inch; setting it sets a negative Height.
  int Size() const;
  void SetSize(int Points);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { Change(FColor, Value); }
  TFontStyles Style() const { return FDescription.Style; }
  void SetStyle(TFontStyles Value) { Change(FDescription.Style, Value); }
  int Charset() const { return FDescription.Charset; }
  void SetCharset(int Value) { Change(FDescription.Charset, Value); }
  // Everything but the colour: what selects the face the text engine draws with.
  const TFontDescription& Description() const { return FDescription; }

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

  TFontDescription FDescription;
  TColor FColor = clWindowText;
};
