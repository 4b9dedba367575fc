/*
 * Holds its own clone of a graphic and raises OnChange after each replacement; assigning a picture
 * to itself does nothing.
 */
#include "graphics/Picture.h"

#include "graphics/Graphic.h"

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange)
    OnChange();
}

void TPicture::SetGraphic(const TGraphic* Value) {
  FGraphic = Value ? Value->Clone() : nullptr;
  Changed();
}

void TPicture::Assign(const TPicture& Source) {
  if (&Source == this)
    return;
  SetGraphic(Source.Graphic());
}
