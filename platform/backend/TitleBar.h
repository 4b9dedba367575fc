#pragma once
#include <string>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Rect.h"

class TBitmap;

// The title bar a backend draws itself into the window's own surface where the window system
// draws none: the caption and a close box, above the client area. Its look is this one struct,
// read by the painter, the hit test and the tests alike. As desktops' title bars do, the bar of
// a window without the keyboard is dimmer, and its caption too.
struct TTitleBarStyle {
  int Height = 20;                             // design pixels above the client area
  TColor Face = clActiveCaption;               // the bar behind the caption
  TColor Text = clCaptionText;                 // the caption, in the form's font otherwise
  TColor InactiveFace = clInactiveCaption;     // the bar of a window without the keyboard,
  TColor InactiveText = clInactiveCaptionText; // and its caption
  int TextLeft = 6;                            // the caption's left margin
  int CloseSize = 16;                          // the close box: a square this wide and high,
  int CloseMargin = 2;                   // this far from the bar's right, top and bottom edges
  TColor CloseFace = clBtnFace;          // the close box's face
  TColor CloseHotFace = clBtnHighlight;  // its face with the pointer over it
  TColor ClosePressedFace = clBtnShadow; // its face held down with the pointer on it
  TColor CloseEdge = cl3DDkShadow;       // its one-pixel outline
  TColor CloseCross = clBtnText;         // the cross on it, two pixels thick
  int CrossInset = 4;                    // the cross's ends, this far inside the box
  int PressedShift = 1;                  // held down, the cross sits this far right and down
};
inline constexpr TTitleBarStyle kTitleBarStyle{};

// The close box's look: Hot with the pointer over it, Pressed while the left button pressed on
// it is held with the pointer on it (held with the pointer off it, Normal until it comes back).
enum class TCloseBoxState { Normal, Hot, Pressed };

// What the bar shows of its window: whether the window has the keyboard, and its close box.
struct TTitleBarState {
  bool Active = true;
  TCloseBoxState Close = TCloseBoxState::Normal;
  bool operator==(const TTitleBarState&) const = default;
};

enum class TTitleBarPart { None, Caption, CloseBox };

// The close box of a bar Width pixels wide, in the bar's coordinates.
TRect TitleBarCloseBox(int Width);
// What of a bar Width pixels wide is at P (the bar's coordinates): the close box, the rest of
// the bar (the caption, where a press moves the window), or nothing outside the bar.
TTitleBarPart TitleBarPartAt(int Width, TPoint P);
// Draws the bar over the whole of Bar (its width the window's, its height the style's) as State
// shows it: the face, Caption in Font's face and size (cut with an ellipsis before the close
// box), the close box.
void PaintTitleBar(TBitmap& Bar, const std::string& Caption, const TFont& Font,
                   TTitleBarState State = {});
