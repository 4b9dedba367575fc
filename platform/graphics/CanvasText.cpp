// The canvas's text: TextOut, TextExtent and DrawText on the faces of the font engine.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/InkMask.h"
#include "system/Utf8.h"
#include "text/FontEngine.h"
#include "text/TextLayout.h"

namespace {

// Buffers the text calls reuse from call to call, so that drawing a caption allocates nothing
// once they have grown to its size. Text is drawn on the user-interface thread only, and no
// text call runs inside another.
struct TTextScratch {
  std::u32string Decoded;
  std::vector<std::u32string_view> Parts;
  std::vector<TTextLine> Lines; // as many in use as there are Parts; the rest keep their capacity
  std::vector<int> Widths;      // each line's width: as many as there are lines in use
  // What the lines were laid out from: a control draws the same caption in the same place on
  // every paint, and then the layout is used again as it is. Faces live as long as the shared
  // font engine, so a face's address names it.
  std::string LaidOutText;
  const TFontFace* LaidOutFace = nullptr;
  unsigned LaidOutFlags = 0;
  int LaidOutWidth = 0;
  int MaxWidth = 0;
  // Each laid-out line's ink as one mask, made when the line is first drawn: kNotMade, kMade, or
  // kTooLarge (the line is then drawn run by run).
  std::vector<TInkMask> Masks;
  std::vector<unsigned char> MaskStates;
};

constexpr unsigned char kNotMade = 0, kMade = 1, kTooLarge = 2;

TTextScratch& Scratch() {
  static thread_local TTextScratch S;
  return S;
}

void FillSpan(TBitmap& Bmp, const TRect& Clip, int X0, int X1, int Y, TPixel Pixel) {
  if (Y < Clip.Top || Y >= Clip.Bottom)
    return;
  X0 = std::max(X0, Clip.Left);
  X1 = std::min(X1, Clip.Right);
  if (X0 < X1)
    FillPixels(Bmp.ScanLine(Y) + X0, std::size_t(X1 - X0), Pixel);
}

// Draws a line's glyph ink and prefix underlines run by run, with its cell's top-left corner at
// device (X, Top), clipped to Clip; returns the pen position after the line.
int DrawRuns(TFontFace& Face, const TTextLine& Line, TBitmap& Bmp, const TRect& Clip, int X,
             int Top, TPixel Ink) {
  const int Baseline = Top + Face.Ascent();
  const int UnderlineY = Top + Face.UnderlineRow();
  // The rows are found from one base pointer and stride: pixel stores could otherwise alias
  // the bitmap's own size and force it to be read again for every run.
  TPixel* const Pixels = Bmp.ScanLine(0);
  const std::size_t Stride = std::size_t(Bmp.Width());
  int Pen = X;
  for (const TTextItem& Item : Line) {
    const TGlyph& G = Face.Glyph(Item.Code);
    const int GX = Pen + G.Left, GY = Baseline - G.Top;
    const bool Inside = GX >= Clip.Left && GX + G.Width <= Clip.Right && GY >= Clip.Top &&
                        GY + G.Height <= Clip.Bottom;
    for (const TGlyph::TRun& Run : G.Runs) {
      const int Y = GY + Run.Y;
      int X0 = GX + Run.X0, X1 = GX + Run.X1;
      if (!Inside) {
        if (Y < Clip.Top || Y >= Clip.Bottom)
          continue;
        X0 = std::max(X0, Clip.Left);
        X1 = std::min(X1, Clip.Right);
      }
      TPixel* const Row = Pixels + std::size_t(Y) * Stride;
      for (int DX = X0; DX < X1; ++DX)
        Row[DX] = Ink;
    }
    if (Item.Underlined)
      FillSpan(Bmp, Clip, Pen, Pen + G.Advance, UnderlineY, Ink);
    Pen += G.Advance;
  }
  return Pen;
}

// Walks the ink of a line with its cell's top-left corner at (0, 0): Span(Y, X0, X1) for each
// run of a glyph and each prefix underline, in 64 bits.
template <class TSpan> void WalkInk(TFontFace& Face, const TTextLine& Line, TSpan&& Span) {
  const std::int64_t Baseline = Face.Ascent(), UnderlineY = Face.UnderlineRow();
  std::int64_t Pen = 0;
  for (const TTextItem& Item : Line) {
    const TGlyph& G = Face.Glyph(Item.Code);
    for (const TGlyph::TRun& Run : G.Runs)
      Span(Baseline - G.Top + Run.Y, Pen + G.Left + Run.X0, Pen + G.Left + Run.X1);
    if (Item.Underlined)
      Span(UnderlineY, Pen, Pen + G.Advance);
    Pen += G.Advance;
  }
}

// Makes Mask hold a line's glyph ink and prefix underlines, as DrawRuns draws them, relative
// to the line's cell. False when the ink covers too large a box for a mask.
bool MakeInkMask(TFontFace& Face, const TTextLine& Line, TInkMask& Mask) {
  std::int64_t L = INT64_MAX, T = INT64_MAX, R = INT64_MIN, B = INT64_MIN;
  WalkInk(Face, Line, [&](std::int64_t Y, std::int64_t X0, std::int64_t X1) {
    if (X0 >= X1)
      return;
    L = std::min(L, X0);
    R = std::max(R, X1);
    T = std::min(T, Y);
    B = std::max(B, Y + 1);
  });
  if (L > R)
    return Mask.Reset({}); // no ink at all
  // Each side within the limit, so that the box fits in int; Reset refuses too large an area.
  if (R - L > TInkMask::MaxPixels || B - T > TInkMask::MaxPixels ||
      !Mask.Reset(TRect{int(L), int(T), int(R), int(B)}))
    return false;
  WalkInk(Face, Line, [&](std::int64_t Y, std::int64_t X0, std::int64_t X1) {
    if (X0 < X1)
      Mask.AddSpan(int(Y), int(X0), int(X1));
  });
  return true;
}

// The ink mask of laid-out line I, made on its first use; null when it would be too large.
const TInkMask* InkMaskOf(TTextScratch& S, std::size_t I, TFontFace& Face) {
  if (S.MaskStates[I] == kNotMade)
    S.MaskStates[I] = MakeInkMask(Face, S.Lines[I], S.Masks[I]) ? kMade : kTooLarge;
  return S.MaskStates[I] == kMade ? &S.Masks[I] : nullptr;
}

// Draws one line with its cell's top-left corner at device (X, Top), clipped to Clip: glyph ink,
// prefix underlines and the font's underline and strike-out, all in the ink colour. With Mask
// (the line's ink, which is Width wide) the ink comes from the mask, else run by run.
void DrawLine(TFontFace& Face, const TTextLine& Line, TBitmap& Bmp, const TRect& Clip, int X,
              int Top, TPixel Ink, TFontStyles Styles, const TInkMask* Mask = nullptr,
              int Width = 0) {
  const int UnderlineY = Top + Face.UnderlineRow();
  int Pen = X;
  if (Mask) {
    Mask->Draw(Bmp, Clip, X, Top, Ink);
    Pen = X + Width;
  } else {
    Pen = DrawRuns(Face, Line, Bmp, Clip, X, Top, Ink);
  }
  if (Styles & fsUnderline)
    FillSpan(Bmp, Clip, X, Pen, UnderlineY, Ink);
  if (Styles & fsStrikeOut)
    FillSpan(Bmp, Clip, X, Pen, Top + Face.StrikeOutRow(), Ink);
}

// The flags that change how text is laid out into lines (not where the lines go).
constexpr unsigned kLayoutFlags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_RTLREADING;

// Lays Text out into S's lines and widths unless they already hold it; returns whether they did.
bool LayOut(TTextScratch& S, TFontFace& Face, const std::string& Text, unsigned Flags, int Width) {
  Flags &= kLayoutFlags;
  if (S.LaidOutFace == &Face && S.LaidOutFlags == Flags && S.LaidOutWidth == Width &&
      S.LaidOutText == Text)
    return true;
  S.LaidOutFace = nullptr; // until the layout below is complete
  DecodeInto(Text, S.Decoded);
  std::vector<std::u32string_view>& Parts = S.Parts;
  if (Flags & DT_SINGLELINE) {
    Parts.clear();
    Parts.push_back(S.Decoded);
  } else {
    SplitLines(S.Decoded, Parts);
  }
  if (S.Lines.size() < Parts.size())
    S.Lines.resize(Parts.size());
  S.Masks.resize(Parts.size()); // only this layout's masks are kept
  S.MaskStates.assign(Parts.size(), kNotMade);
  S.Widths.resize(Parts.size());
  S.MaxWidth = 0;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    TTextLine& Line = S.Lines[I];
    if (Flags & DT_NOPREFIX)
      PlainInto(Parts[I], Line);
    else
      WithPrefixesInto(Parts[I], Line);
    if (Flags & DT_END_ELLIPSIS)
      CutWithEllipsis(Face, Line, Width);
    if (Flags & DT_RTLREADING)
      ReorderRightToLeft(Line);
    S.Widths[I] = LineWidth(Face, Line);
    S.MaxWidth = std::max(S.MaxWidth, S.Widths[I]);
  }
  S.LaidOutText = Text;
  S.LaidOutFlags = Flags;
  S.LaidOutWidth = Width;
  S.LaidOutFace = &Face;
  return false;
}

} // namespace

// Pixel rule: the text's cell has its top-left corner at (X, Y); glyph ink is the font colour,
// and a solid brush first fills the cell (advance width x line height).
void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  SelectBrush();
  SelectFontForText();
  TFontFace& Face = TFontEngine::Shared().Face(FFont.Description());
  const TTextLine Line = Plain(DecodeUtf8(Text));
  const int W = LineWidth(Face, Line);
  // In 64 bits first: a cell that misses the clip is not drawn, so the int arithmetic of the
  // drawing below only ever sees cells near the bitmap.
  const std::int64_t DX64 = std::int64_t(X) + FOrigin.X, DY64 = std::int64_t(Y) + FOrigin.Y;
  const TRect Clip = DeviceClip();
  if (DX64 < Clip.Right && DX64 + W > Clip.Left && DY64 < Clip.Bottom &&
      DY64 + Face.Height() > Clip.Top) {
    const int DX = int(DX64), DY = int(DY64);
    if (FBrush.Style != bsClear)
      FillDevice(Bounds(DX, DY, W, Face.Height()), ColorToPixel(FBrush.Color));
    DrawLine(Face, Line, FTarget, Clip, DX, DY, ColorToPixel(FFont.Color()), FFont.Style());
  }
  MoveTo(int(std::min<std::int64_t>(std::int64_t(X) + W, INT_MAX)), Y);
}

TPoint TCanvas::TextExtent(const std::string& Text) {
  TFontFace& Face = TFontEngine::Shared().Face(FFont.Description());
  return {LineWidth(Face, Plain(DecodeUtf8(Text))), Face.Height()};
}

// Pixel rule: each line's cell (its advance width x the line height) is placed in R by the
// alignment flags, centring truncated toward zero; ink and a solid brush's box are clipped to R
// unless DT_NOCLIP.
int TCanvas::DrawText(const std::string& Text, TRect& R, unsigned Flags) {
  SelectBrush();
  SelectFontForText();
  TFontFace& Face = TFontEngine::Shared().Face(FFont.Description());
  TTextScratch& S = Scratch();
  // Text drawn once (two captions in turn, say) is drawn run by run; a layout drawn again
  // gets its lines' ink masks.
  const bool Again = LayOut(S, Face, Text, Flags, R.Width());
  const int MaxWidth = S.MaxWidth;
  const std::size_t LineCount = S.Widths.size();
  const int LineHeight = Face.Height();
  const int TextHeight = LineHeight * int(LineCount);
  if (Flags & DT_CALCRECT) {
    R.Right = R.Left + MaxWidth;
    R.Bottom = R.Top + TextHeight;
    return TextHeight;
  }

  int Top = R.Top;
  if (Flags & DT_SINGLELINE) {
    if (Flags & DT_VCENTER)
      Top = R.Top + (R.Height() - LineHeight) / 2;
    else if (Flags & DT_BOTTOM)
      Top = R.Bottom - LineHeight;
  }
  TRect Clip = DeviceClip();
  if (!(Flags & DT_NOCLIP)) {
    TRect Device = R;
    OffsetRect(Device, FOrigin.X, FOrigin.Y);
    Clip = IntersectRect(Clip, Device);
  }
  const TPixel Ink = ColorToPixel(FFont.Color());
  const bool Opaque = FBrush.Style != bsClear;
  const TPixel Back = ColorToPixel(FBrush.Color);
  for (std::size_t I = 0; I < LineCount; ++I) {
    const TTextLine& Line = S.Lines[I];
    const int W = S.Widths[I];
    int X = R.Left;
    if (Flags & DT_CENTER)
      X = R.Left + (R.Width() - W) / 2;
    else if (Flags & DT_RIGHT)
      X = R.Right - W;
    const int DX = X + FOrigin.X, DY = Top + FOrigin.Y;
    if (Opaque)
      FillDevice(IntersectRect(Bounds(DX, DY, W, LineHeight), Clip), Back);
    DrawLine(Face, Line, FTarget, Clip, DX, DY, Ink, FFont.Style(),
             Again ? InkMaskOf(S, I, Face) : nullptr, W);
    Top += LineHeight;
  }
  return TextHeight;
}
