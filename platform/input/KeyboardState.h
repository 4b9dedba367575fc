#pragma once

// The keyboard as the latest input events left it: which virtual keys are down. The application
// updates it before it dispatches each key event; GetKeyState reads it.
namespace KeyboardState {
void SetKeyDown(unsigned VirtualKey, bool Down);
bool IsKeyDown(unsigned VirtualKey);
// Brings the modifier keys in line with a shift state carried by an input event.
void SyncModifiers(unsigned Shift);
void Reset();
} // namespace KeyboardState

// Whether the key is held down now, as the keyboard state of the last input event says: the
// result has its high bit set (is negative) when it is down.
short GetKeyState(unsigned VirtualKey);
