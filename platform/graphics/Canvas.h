#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/Brush.h"
#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Pen.h"
#include "graphics/Rect.h"

class TBitmap;
class TGraphic;

// Raster operations of the block transfers.
using TRop = std::uint32_t;
constexpr TRop SRCCOPY = 0x00CC0020;   // destination = source
constexpr TRop PATCOPY = 0x00F00021;   // destination = brush
constexpr TRop DSTINVERT = 0x00550009; // destination = NOT destination
constexpr TRop BLACKNESS = 0x00000042;
constexpr TRop WHITENESS = 0x00FF0062;

// DrawText flags.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
constexpr unsigned DT_RTLREADING = 0x20000;

// What GetPixel answers for a pixel outside the canvas.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;

// A view onto a bitmap with a pen, a brush, a font, a clip rectangle and an origin. Every
// primitive clips to the clip rectangle and the bitmap before it writes, so drawing anywhere is
// defined. Coordinates are the caller's; the origin is added to reach bitmap pixels.
class TCanvas {
public:
  explicit TCanvas(TBitmap& Target);
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBitmap& Bitmap() { return FTarget; }
  const TBitmap& Bitmap() const { return FTarget; }

  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }
  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }

  // The device's colours, as 0xBBGGRR, which the one-bit pattern of the focus rectangle takes
  // its two colours from. Selecting a solid brush sets the background colour to the brush's:
  // every primitive that uses the brush selects it (fills, PatBlt, RoundRect, text and the focus
  // rectangle), a clear brush leaves the colour as it was. Text output sets the text colour to
  // the font's. A new device has black text on a white background.
  TColor TextColor() const { return FTextColor; }
  TColor BackgroundColor() const { return FBackgroundColor; }
  // Starts over as a new device does; each paint of a control begins with this.
  void ResetDeviceColors() {
    FTextColor = 0x000000;
    FBackgroundColor = 0xFFFFFF;
  }

  // The bitmap pixel that the caller's (0, 0) lands on.
  TPoint Origin() const { return FOrigin; }
  void SetOrigin(TPoint Value) { FOrigin = Value; }
  // The clip rectangle in the caller's coordinates (the whole bitmap unless narrowed).
  TRect ClipRect() const;
  void SetClipRect(const TRect& R);
  void ResetClipRect() { FClip.reset(); }

  // Fills R with the brush (right and bottom excluded); a clear brush fills nothing.
  void FillRect(const TRect& R);
  // Block operation on (X, Y, W, H) with the brush or the destination: PATCOPY, DSTINVERT,
  // BLACKNESS, WHITENESS; a negative width or height extends left or up from (X, Y).
  void PatBlt(int X, int Y, int W, int H, TRop Rop);
  // Sets one pixel; outside the clip it does nothing.
  void SetPixel(int X, int Y, TColor Color);
  // The pixel's colour as 0xBBGGRR, or CLR_INVALID outside the bitmap.
  TColor GetPixel(int X, int Y) const;
  // Moves the pen position without drawing.
  void MoveTo(int X, int Y);
  // Draws a one-pixel line in the pen colour from the pen position to (X, Y), which is not
  // drawn, and moves the pen there. Any two points are accepted: only the part inside the clip
  // is walked, so a line's cost is bounded by the clip's size, not by its length.
  void LineTo(int X, int Y);
  TPoint PenPos() const { return FPenPos; }
  // Copies Source's rectangle SourceRect onto Dest, scaling nearest-neighbour when the sizes
  // differ; pixels whose source lies outside Source's bitmap are left unchanged.
  void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);
  // Draws a graphic at its natural size with its top-left corner at (X, Y).
  void Draw(int X, int Y, const TGraphic& Graphic);

  // Rounded rectangle on (X1, Y1, X2, Y2), right and bottom excluded, with a corner ellipse of
  // W x H: outlined with the pen, filled with the brush unless it is clear.
  void RoundRect(int X1, int Y1, int X2, int Y2, int W, int H);
  // XORs the pixels along the four edges of R with a checkerboard of two colours: those where
  // x + y is even in bitmap coordinates (the pattern's set bits) with the background colour,
  // the others with the text colour. So drawing the same rectangle twice restores it, and on a
  // new device (white background, black text) every other pixel is inverted.
  void DrawFocusRect(const TRect& R);
  // Draws UTF-8 text in R with the font and DT_* flags; with a solid brush behind an opaque box.
  // Each ill-formed UTF-8 sequence draws as U+FFFD; an empty or inverted R draws nothing.
  // Returns the height of the text drawn.
  int DrawText(const std::string& Text, TRect& R, unsigned Flags);
  // Draws text with its top-left corner at (X, Y).
  void TextOut(int X, int Y, const std::string& Text);
  // Width and height of the text in the current font.
  TPoint TextExtent(const std::string& Text);

  // Bitmap coordinates of the effective clip: the clip rectangle within the bitmap (defined
  // with the bitmap, whose size it reads).
  inline TRect DeviceClip() const;

private:
  void FillDevice(const TRect& DeviceRect, TPixel Pixel);
  // What the device keeps when a primitive selects the brush or realises the font for text.
  void SelectBrush() {
    if (FBrush.Style == bsSolid)
      FBackgroundColor = ColorToRGB(FBrush.Color);
  }
  void SelectFontForText() { FTextColor = ColorToRGB(FFont.Color()); }

  TBitmap& FTarget;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint FOrigin;
  TPoint FPenPos;
  std::optional<TRect> FClip; // in bitmap coordinates
  TColor FTextColor = 0x000000;
  TColor FBackgroundColor = 0xFFFFFF;
};

// Copies W x H pixels from Source at (XSrc, YSrc) to Dest at (X, Y) with SRCCOPY; pixels whose
// source lies outside Source's bitmap are left unchanged. Other operations raise
// EInvalidOperation.
void BitBlt(TCanvas& Dest, int X, int Y, int W, int H, const TCanvas& Source, int XSrc, int YSrc,
            TRop Rop);
