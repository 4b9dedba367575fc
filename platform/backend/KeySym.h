#pragma once
#include <cstdint>

// The virtual key code of a keysym (Tab -> VK_TAB, a and A -> 'A'); 0 for a keysym that has no
// virtual key. X11 and xkbcommon number keysyms alike (the X protocol's encoding), so both
// backends name their keys through this.
unsigned KeySymToVirtualKey(std::uint32_t KeySym);
