#pragma once
#include "graphics/Color.h"

enum TBrushStyle { bsSolid, bsClear };

// The canvas's brush: the colour rectangle fills and shape interiors are painted with;
// a clear brush paints nothing.
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};
