#include "xpbutton/MakeGradient.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Rect.h"
#include "system/Random.h"
#include "system/SysUtils.h"

namespace {

// Speckles are drawn on this many lines across the gradient axis; the rest of the bitmap is a
// copy of that strip.
constexpr int kStripLines = 16;

// A table entry's channel is First + i * Step, with i below 256 (8 bits) and Step a double
// (53-bit significand), the product formed exactly and rounded to the nearest integer, halves
// to the even neighbour: entries such as 3 * (5 / 6.0) = 2.5 + 2^-53 stay at 3, which a product
// first rounded to double would make a tie going to 2.
//
// Step is a channel difference over a band count, so 1/255 <= |Step| <= 255, a normal double
// whose significand times a power of two, 2^-Shift, is its exact value with Shift between 45
// and 60. The product is then i times the significand (at most 61 bits) over 2^Shift, rounded
// in integers: no floating-point unit, whose extended precision would need its rounding mode
// switched for every entry.
std::uint8_t TableChannel(std::uint8_t First, double Step, int I) {
  if (Step == 0 || I == 0)
    return First;
  const auto Bits = std::bit_cast<std::uint64_t>(Step);
  const bool Negative = (Bits >> 63) != 0;
  const int Exponent = int((Bits >> 52) & 0x7FF);
  const auto Significand =
      std::int64_t((Bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52));
  const int Shift = 1075 - Exponent;
  const std::int64_t Product = std::int64_t(I) * Significand;
  std::int64_t Whole = Product >> Shift;
  const std::int64_t Rest = Product - (Whole << Shift);
  const std::int64_t Half = std::int64_t(1) << (Shift - 1);
  if (Rest > Half || (Rest == Half && (Whole & 1) != 0))
    ++Whole;
  // Halves go to even on either side of zero, so the magnitude is rounded and the sign put back.
  // The sum never leaves 0..255, since (Colors - 1) * Step rounds to the difference of the end
  // channels.
  return static_cast<std::uint8_t>(First + (Negative ? -Whole : Whole));
}

using TColorTable = std::array<TColor, 256>;

// Entry i is First + i * (Last - First) / (Colors - 1) per channel; entry 0 is First and entry
// Colors - 1 is Last. One colour needs no step: its only entry is First.
TColorTable BuildColorTable(TColor First, TColor Last, int Colors) {
  TColorTable Table{};
  if (Colors == 1)
    Table[0] = First;
  if (Colors < 2)
    return Table;
  // The quotient of two small integers is rounded once, to double; forming it in extended
  // precision first and then rounding to double gives the same value for every channel
  // difference and band count a byte allows.
  const double Divisor = Colors - 1;
  const double StepR = (GetRValue(Last) - GetRValue(First)) / Divisor;
  const double StepG = (GetGValue(Last) - GetGValue(First)) / Divisor;
  const double StepB = (GetBValue(Last) - GetBValue(First)) / Divisor;
  for (int I = 0; I < Colors; ++I)
    Table[I] =
        RGB(TableChannel(GetRValue(First), StepR, I), TableChannel(GetGValue(First), StepG, I),
            TableChannel(GetBValue(First), StepB, I));
  return Table;
}

// Puts the canvas's brush back when the gradient is done, so the caller's canvas keeps its
// settings.
class TBrushKeeper {
public:
  explicit TBrushKeeper(TCanvas& Canvas) : FCanvas(Canvas), FSaved(Canvas.Brush()) {}
  TBrushKeeper(const TBrushKeeper&) = delete;
  TBrushKeeper& operator=(const TBrushKeeper&) = delete;
  ~TBrushKeeper() { FCanvas.Brush() = FSaved; }

private:
  TCanvas& FCanvas;
  TBrush FSaved;
};

// Where the gradient runs: along the axis lie the bands, across it the strip's lines.
struct TAxis {
  bool LeftToRight;
  int Length; // along the axis: the bitmap's width for left-to-right bands, else its height
  int Across; // the other dimension

  // The strip: the first 16 lines across the axis (fewer when the bitmap is narrower).
  TRect StripPart(int From, int To) const {
    const int Lines = std::min(Across, kStripLines);
    return LeftToRight ? Rect(From, 0, To, Lines) : Rect(0, From, Lines, To);
  }
};

// Scatters Color into the band starting at BandStart: on each strip line, for k from 0 to Reach,
// draws a number below k and sets the pixel that far into the band (the draws below 0 and 1
// both give 0, and small offsets come up more often than large ones). Every draw is made, also
// for pixels that would fall outside the bitmap, so the random sequence advances by the same
// count whatever the bitmap's size; only the writes that cannot land are left out (a line wholly
// outside consumes its draws in one skip).
//
// The bitmap is written directly: its canvas has no origin and no clip here, and every write is
// inside the bitmap, so this is the canvas's SetPixel without its per-pixel checks.
void Speckle(TBitmap& Bitmap, const TAxis& Axis, int BandStart, int Reach, TColor Color) {
  const TPixel Pixel = ColorToPixel(Color);
  for (int Line = 0; Line < kStripLines; ++Line) {
    if (Line >= Axis.Across) {
      RandomSkip(std::uint64_t(Reach) + 1);
      continue;
    }
    for (std::int64_t K = 0; K <= Reach; ++K) {
      const std::int64_t Pos = std::int64_t(BandStart) + Random(int(K));
      if (Pos >= Axis.Length)
        continue;
      if (Axis.LeftToRight)
        Bitmap.ScanLine(Line)[Pos] = Pixel;
      else
        Bitmap.ScanLine(int(Pos))[Line] = Pixel;
    }
  }
}

// Copies the strip over the rest of the bitmap, so that every pixel ends up equal to the strip
// pixel 16 lines back (modulo 16 across the axis); the last copy is clipped.
//
// Left-to-right: the strip is rows 0 to 15, copied whole onto rows 16j to 16j + 15 for j from 1
// to Height div 16, each copy a run of full rows.
//
// Top-to-bottom: the strip is columns 0 to 15, so each row is its first 16 pixels repeated: a
// pattern fill of the row, written from registers without reading the pixels back.
void ReplicateStrip(TCanvas& Canvas, const TAxis& Axis) {
  if (Axis.Length == 0 || Axis.Across == 0)
    return; // an empty bitmap has nothing to copy, however long it is
  if (Axis.LeftToRight) {
    const int Width = Axis.Length, Height = Axis.Across;
    const TRect Strip = Rect(0, 0, Width, kStripLines);
    for (int J = 1; J <= Height / kStripLines; ++J) {
      // A bitmap with pixels holds at most 2^29 rows, so Top + 16 cannot overflow.
      const int Top = J * kStripLines;
      Canvas.CopyRect(Rect(0, Top, Width, Top + kStripLines), Canvas, Strip);
    }
    return;
  }
  const int Width = Axis.Across, Height = Axis.Length;
  if (Width <= kStripLines)
    return; // the strip is the whole bitmap
  TBitmap& Bitmap = Canvas.Bitmap();
  TPixel* const Pixels = Bitmap.ScanLine(0);
  for (int Y = 0; Y < Height; ++Y)
    RepeatPixels(Pixels + std::size_t(Y) * std::size_t(Width), std::size_t(Width), kStripLines);
}

// The colour of each band, first to last.
TColorTable BandColors(TColor StartColor, TColor EndColor, std::uint8_t Colors,
                       std::uint8_t Direction) {
  const TColor Start = ColorToRGB(StartColor);
  const TColor End = ColorToRGB(EndColor);
  // One band has no step to take: it is StartColor whatever the direction, the same flat bitmap
  // as with no band at all.
  return Colors == 1      ? BuildColorTable(Start, Start, 1)
         : Direction >= 2 ? BuildColorTable(End, Start, Colors)
                          : BuildColorTable(Start, End, Colors);
}

// The bands and their speckles on the strip of a gradient along Axis, drawn in Bitmap.
void DrawStrip(TBitmap& Bitmap, const TAxis& Axis, const TColorTable& Table, std::uint8_t Colors,
               bool Dither) {
  TCanvas& Canvas = Bitmap.Canvas();
  Canvas.Brush().Style = bsSolid;
  for (int I = 0; I < Colors; ++I) {
    const int BandStart = MulDiv(I, Axis.Length, Colors);
    const int BandEnd = MulDiv(I + 1, Axis.Length, Colors);
    const TRect Band = Axis.StripPart(BandStart, BandEnd);
    Canvas.Brush().Color = Table[I];
    Canvas.PatBlt(Band.Left, Band.Top, Band.Width(), Band.Height(), PATCOPY);
    if (I > 0 && Dither)
      Speckle(Bitmap, Axis, BandStart, Axis.Length / (Colors - 1), Table[I - 1]);
  }
}

TAxis AxisOf(int Width, int Height, std::uint8_t Direction) {
  const bool LeftToRight = Direction == 0 || Direction == 2;
  return {LeftToRight, LeftToRight ? Width : Height, LeftToRight ? Height : Width};
}

// Raises EInvalidGraphic for a size MakeGradient refuses.
void CheckGradientSize(int Width, int Height) {
  if (Width < 0 || Height < 0 || std::int64_t(Width) * Height > TBitmap::MaxPixels)
    throw EInvalidGraphic("MakeGradient: invalid bitmap size " + std::to_string(Width) + " x " +
                          std::to_string(Height));
}

} // namespace

// Speckle's count: on each of the strip's 16 lines, Reach + 1 draws for every band after the
// first.
std::uint64_t GradientDraws(int Width, int Height, std::uint8_t Colors, std::uint8_t Direction,
                            bool Dither) {
  if (!Dither || Colors < 2)
    return 0;
  const bool LeftToRight = Direction == 0 || Direction == 2;
  const std::uint64_t Reach = std::uint64_t(LeftToRight ? Width : Height) / (Colors - 1u);
  return std::uint64_t(Colors - 1u) * kStripLines * (Reach + 1);
}

void MakeGradient(int Width, int Height, TColor StartColor, TColor EndColor, std::uint8_t Colors,
                  std::uint8_t Direction, bool Dither, TBitmap& Bitmap) {
  // Both sizes are checked before the bitmap is touched, so a bad size loses nothing.
  CheckGradientSize(Width, Height);
  // The height is set before the width. When the old width with the new height would not fit,
  // the width goes first instead (then the old height with the new width always fits); the
  // order leaves no trace, since every pixel is painted below.
  if (std::int64_t(Bitmap.Width()) * Height <= TBitmap::MaxPixels) {
    Bitmap.SetHeight(Height);
    Bitmap.SetWidth(Width);
  } else {
    Bitmap.SetWidth(Width);
    Bitmap.SetHeight(Height);
  }

  // A resized bitmap is drawn whole: whatever origin or clip its canvas had is dropped, as a
  // fresh drawing context for the new size would have neither.
  TCanvas& Canvas = Bitmap.Canvas();
  Canvas.SetOrigin({0, 0});
  Canvas.ResetClipRect();
  const TBrushKeeper KeepBrush(Canvas);

  // Without bands the bitmap is StartColor. With bands, every pixel is overpainted: the bands
  // cover the strip from end to end, and the strip is then copied over everything else, so the
  // bands are filled in the strip only and the full-size fill would be lost work.
  if (Colors == 0) {
    Canvas.Brush() = TBrush{ColorToRGB(StartColor), bsSolid};
    Canvas.FillRect(Rect(0, 0, Width, Height));
    return;
  }
  const TAxis Axis = AxisOf(Width, Height, Direction);
  DrawStrip(Bitmap, Axis, BandColors(StartColor, EndColor, Colors, Direction), Colors, Dither);
  ReplicateStrip(Canvas, Axis);
}
