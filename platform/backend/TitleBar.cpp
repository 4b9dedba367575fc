/*
 * Lays out, hit-tests and paints the self-drawn title bar from the one kTitleBarStyle, so the
 * close box PaintTitleBar draws and the one TitleBarPartAt reports are the same rectangle from
 * TitleBarCloseBox.
 */
#include "backend/TitleBar.h"

#include <algorithm>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"

TRect TitleBarCloseBox(int Width) {
  const TTitleBarStyle& S = kTitleBarStyle;
  // For Width 200 the box is (182, 2, 198, 18): 16 pixels square, 2 from the right and top edges.
  const int Right = Width - S.CloseMargin;
  return Rect(Right - S.CloseSize, S.CloseMargin, Right, S.CloseMargin + S.CloseSize);
}

TTitleBarPart TitleBarPartAt(int Width, TPoint P) {
  if (!Rect(0, 0, Width, kTitleBarStyle.Height).Contains(P))
    return TTitleBarPart::None;
  return TitleBarCloseBox(Width).Contains(P) ? TTitleBarPart::CloseBox : TTitleBarPart::Caption;
}

void PaintTitleBar(TBitmap& Bar, const std::string& Caption, const TFont& Font,
                   TTitleBarState State) {
  const TTitleBarStyle& S = kTitleBarStyle;
  TCanvas& C = Bar.Canvas();
  const int Width = Bar.Width();

  C.Brush().Style = bsSolid;
  C.Brush().Color = State.Active ? S.Face : S.InactiveFace;
  C.FillRect(Rect(0, 0, Width, Bar.Height()));

  const TRect Box = TitleBarCloseBox(Width);
  C.Font().Assign(Font);
  C.Font().SetColor(State.Active ? S.Text : S.InactiveText);
  // A clear brush lets the caption draw without a background over the face just filled.
  C.Brush().Style = bsClear;
  // The right edge stops a margin short of the close box and never left of TextLeft, so a very
  // narrow bar gives an empty rectangle rather than an inverted one; width 200 gives 6 to 180.
  TRect Text = Rect(S.TextLeft, 0, std::max(S.TextLeft, Box.Left - S.CloseMargin), S.Height);
  C.DrawText(Caption, Text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);

  C.Brush().Style = bsSolid;
  C.Brush().Color = S.CloseEdge;
  C.FillRect(Box);
  const bool Pressed = State.Close == TCloseBoxState::Pressed;
  C.Brush().Color = Pressed                              ? S.ClosePressedFace
                    : State.Close == TCloseBoxState::Hot ? S.CloseHotFace
                                                         : S.CloseFace;
  // Filling the whole box with the edge colour and then the inset with the face leaves the
  // one-pixel outline.
  C.FillRect(Rect(Box.Left + 1, Box.Top + 1, Box.Right - 1, Box.Bottom - 1));
  // Each stroke of the cross is two one-pixel diagonals side by side, from the inset corner to
  // the opposite one (LineTo leaves out its end point, which lies just outside the inset).
  C.Pen().Style = psSolid;
  C.Pen().Color = S.CloseCross;
  const int Shift = Pressed ? S.PressedShift : 0;
  const int L = Box.Left + S.CrossInset + Shift, T = Box.Top + S.CrossInset + Shift;
  const int R = Box.Right - S.CrossInset + Shift, B = Box.Bottom - S.CrossInset + Shift;
  for (int Side = 0; Side < 2; ++Side) {
    C.MoveTo(L + Side, T);
    C.LineTo(R + Side, B);
    C.MoveTo(R - 1 - Side, T);
    C.LineTo(L - 1 - Side, B);
  }
}
