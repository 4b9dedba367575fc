#include "Font.h"

#include "Rect.h"

namespace {
constexpr int kScreenPixelsPerInch = 96;
}

int TFont::Size() const { return -MulDiv(FHeight, 72, kScreenPixelsPerInch); }

void TFont::SetSize(int Points) { SetHeight(-MulDiv(Points, kScreenPixelsPerInch, 72)); }

bool TFont::SameAs(const TFont& Other) const {
  return FName == Other.FName && FHeight == Other.FHeight && FColor == Other.FColor &&
         FStyle == Other.FStyle && FCharset == Other.FCharset;
}

void TFont::Assign(const TFont& Source) {
  if (SameAs(Source))
    return;
  FName = Source.FName;
  FHeight = Source.FHeight;
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  FCharset = Source.FCharset;
  if (OnChange)
    OnChange();
}
