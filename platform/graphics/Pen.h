#pragma once
#include "graphics/Color.h"

enum TPenStyle { psSolid, psClear };

// The canvas's pen: the colour of lines, outlines and set pixels. Lines are one pixel wide.
struct TPen {
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  int Width = 1;
};
