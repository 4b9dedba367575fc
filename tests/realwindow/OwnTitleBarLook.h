#pragma once
// What the program's own title bar on Wayland should look like, for the suites that read it back
// from a compositor (sway's screenshots, the test compositor's buffers).
#include <string>

#include "backend/TitleBar.h"
#include "graphics/Bitmap.h"
#include "graphics/Font.h"
#include "support/Golden.h"
#include "support/SamePixels.h"

// Rows Top to Top + Height of the picture.
inline TBitmap PictureRows(const TBitmap& Picture, int Top, int Height) {
  TBitmap Part(Picture.Width(), Height);
  BitBlt(Part.Canvas(), 0, 0, Picture.Width(), Height, Picture.Canvas(), 0, Top, SRCCOPY);
  return Part;
}

// The bar above the form in State, 268 design pixels wide, as the form's font (the form
// definition's) and the bar's style draw it.
inline TBitmap ExpectedOwnTitleBar(TTitleBarState State = {}) {
  TFont Font;
  Font.SetName("MS Sans Serif");
  Font.SetHeight(-11);
  TBitmap Bar(268, kTitleBarStyle.Height);
  PaintTitleBar(Bar, "Pelkarosh", Font, State);
  return Bar;
}

// Whether a whole surface, in design pixels, shows the bar of an active window above the start
// look (tests/golden/start.png).
inline bool ShowsOwnBarAboveStart(const TBitmap& Surface) {
  const int Bar = kTitleBarStyle.Height;
  return Surface.Height() == 62 + Bar &&
         SamePixels(PictureRows(Surface, 0, Bar), ExpectedOwnTitleBar()) &&
         SamePixels(PictureRows(Surface, Bar, 62), LoadGolden("start"));
}

// "" when it does; otherwise what is wrong (a client area that differs is written to the test
// output under OutputName).
inline std::string OwnBarAboveStartFault(const TBitmap& Surface, const std::string& OutputName) {
  const int Bar = kTitleBarStyle.Height;
  if (Surface.Height() != 62 + Bar)
    return "the surface is " + std::to_string(Surface.Height()) + " high, not the bar's more";
  if (!SamePixels(PictureRows(Surface, 0, Bar), ExpectedOwnTitleBar()))
    return "the title bar is not the bar's look";
  const std::string Client =
      CompareWithReference(PictureRows(Surface, Bar, 62), "start", OutputName);
  return Client.empty() ? "" : "the client area below the bar is not the start look: " + Client;
}
