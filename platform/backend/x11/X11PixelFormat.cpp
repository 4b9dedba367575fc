/*
 * Picks which of a screen's visuals the backend draws on by trying several preferences in turn
 * over the usable visuals. It then derives the chosen visual's pixel layout from its channel
 * masks, working only on plain descriptions with no X types.
 */
#include "backend/x11/X11PixelFormat.h"

#include "backend/Backend.h"

namespace x11 {

namespace {

// These limits match what the pixel code handles: ScaleChannel takes 1 to 16 bits per channel, and
// CopyPixels writes 8-, 16- or 32-bit pixels.
bool Usable(const TVisualCandidate& V) {
  const auto Fits = [](unsigned long Mask) {
    const int Bits = ChannelOfMask(Mask).Bits;
    return Bits >= 1 && Bits <= 16;
  };
  return V.TrueColor && Fits(V.RedMask) && Fits(V.GreenMask) && Fits(V.BlueMask) &&
         V.Depth <= V.BitsPerPixel &&
         (V.BitsPerPixel == 8 || V.BitsPerPixel == 16 || V.BitsPerPixel == 32);
}

} // namespace

std::size_t ChooseVisual(const std::vector<TVisualCandidate>& Visuals, const std::string& Display) {
  const std::size_t None = Visuals.size();
  // First returns the index of the first usable visual that Accept takes, or Visuals.size() when
  // there is none. With a depth-16 default visual and a depth-24 visual at index 1, the first pass
  // finds nothing and the second returns 1.
  auto First = [&](auto Accept) {
    for (std::size_t I = 0; I < Visuals.size(); ++I)
      if (Usable(Visuals[I]) && Accept(Visuals[I]))
        return I;
    return None;
  };
  std::size_t Chosen = First(
      [](const TVisualCandidate& V) { return V.Default && (V.Depth == 24 || V.Depth == 32); });
  if (Chosen == None)
    Chosen = First([](const TVisualCandidate& V) { return V.Depth == 24; });
  if (Chosen == None)
    Chosen = First([](const TVisualCandidate& V) { return V.Depth == 32; });
  if (Chosen == None)
    Chosen = First([](const TVisualCandidate& V) { return V.Default; });
  if (Chosen == None)
    for (std::size_t I = 0; I < Visuals.size(); ++I)
      if (Usable(Visuals[I]) && (Chosen == None || Visuals[I].Depth > Visuals[Chosen].Depth))
        Chosen = I;
  if (Chosen != None)
    return Chosen;
  // This only changes the message: if TrueColor visuals exist but none passed the checks, the
  // message adds the pixel-size clause.
  bool AnyTrueColor = false;
  for (const TVisualCandidate& V : Visuals)
    AnyTrueColor = AnyTrueColor || V.TrueColor;
  throw EBackendUnavailable("X display \"" + Display + "\" offers no TrueColor visual" +
                            (AnyTrueColor ? " with 8-, 16- or 32-bit pixels" : ""));
}

TPixelFormat PixelFormatOf(const TVisualCandidate& Visual) {
  TPixelFormat F;
  F.Red = ChannelOfMask(Visual.RedMask);
  F.Green = ChannelOfMask(Visual.GreenMask);
  F.Blue = ChannelOfMask(Visual.BlueMask);
  F.BitsPerPixel = Visual.BitsPerPixel;
  // A 32-bit visual's other bits are its alpha channel, set so that a compositor shows the
  // window opaque.
  if (Visual.Depth == 32)
    F.AlphaBits = 0xFFFFFFFFul & ~(Visual.RedMask | Visual.GreenMask | Visual.BlueMask);
  return F;
}

} // namespace x11
