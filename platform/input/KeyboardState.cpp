/*
 * Holds one process-wide bitset of 256 virtual keys that every function here reads or writes; a
 * code of 256 or more is dropped when set and reads as up.
 */
#include "input/KeyboardState.h"

#include <bitset>

#include "input/Keys.h"

namespace {
std::bitset<256> KeysDown;
}

void KeyboardState::SetKeyDown(unsigned VirtualKey, bool Down) {
  if (VirtualKey < KeysDown.size())
    KeysDown[VirtualKey] = Down;
}

bool KeyboardState::IsKeyDown(unsigned VirtualKey) {
  return VirtualKey < KeysDown.size() && KeysDown[VirtualKey];
}

void KeyboardState::SyncModifiers(unsigned Shift) {
  KeysDown[VK_SHIFT] = (Shift & ssShift) != 0;
  KeysDown[VK_CONTROL] = (Shift & ssCtrl) != 0;
  KeysDown[VK_MENU] = (Shift & ssAlt) != 0;
}

void KeyboardState::Reset() {
  // Clears every key, the modifiers included.
  KeysDown.reset();
}

short GetKeyState(unsigned VirtualKey) {
  return KeyboardState::IsKeyDown(VirtualKey) ? short(0x8000) : short(0);
}
