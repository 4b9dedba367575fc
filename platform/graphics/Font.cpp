/*
 * Converts a point size to and from a pixel height at 96 pixels per inch, and compares and copies
 * fonts.
 */
#include "graphics/Font.h"

#include "graphics/Rect.h"

namespace {
constexpr int kScreenPixelsPerInch = 96;
}

int TFont::Size() const {
  return -MulDiv(FDescription.Height, 72, kScreenPixelsPerInch);
}

void TFont::SetSize(int Points) {
  // For example, 12 points gives -MulDiv(12, 96, 72) = -16, a character height of 16 pixels.
  SetHeight(-MulDiv(Points, kScreenPixelsPerInch, 72));
}

bool TFont::SameAs(const TFont& Other) const {
  return FDescription == Other.FDescription && FColor == Other.FColor;
}

void TFont::Assign(const TFont& Source) {
  if (SameAs(Source))
    return;
  FDescription = Source.FDescription;
  FColor = Source.FColor;
  if (OnChange)
    OnChange();
}
