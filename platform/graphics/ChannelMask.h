#pragma once

// One colour channel of a true-colour pixel as a window system describes it, by a bit mask:
// where the channel's lowest bit sits and how many bits it has.
struct TChannelMask {
  int Shift = 0;
  int Bits = 0;
  unsigned long Mask = 0;
};

constexpr TChannelMask ChannelOfMask(unsigned long BitMask) {
  TChannelMask C;
  C.Mask = BitMask;
  if (BitMask == 0)
    return C;
  while (!(BitMask & 1)) {
    BitMask >>= 1;
    ++C.Shift;
  }
  while (BitMask & 1) {
    BitMask >>= 1;
    ++C.Bits;
  }
  return C;
}

// The channel's value in Pixel, scaled to 0..255 (0 for a channel without bits).
constexpr unsigned ChannelValue8(unsigned long Pixel, const TChannelMask& C) {
  if (C.Mask == 0)
    return 0;
  const unsigned long Max = C.Mask >> C.Shift;
  return unsigned(((Pixel & C.Mask) >> C.Shift) * 255 / Max);
}
