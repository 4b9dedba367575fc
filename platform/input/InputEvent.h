#pragma once
#include <cstdint>
#include <string>

#include "input/Keys.h"

// A top-level window as the window system names it; 0 is no window.
using TWindowId = std::uint32_t;

// One input or window event, in client coordinates of its window.
struct TInputEvent {
  enum TKind {
    MouseMove,    // X, Y, Shift
    ButtonDown,   // Button, X, Y, Shift (before the press), Time
    ButtonUp,     // Button, X, Y, Shift
    KeyDown,      // Key, Shift, Repeat (auto-repeated key-down)
    KeyUp,        // Key, Shift
    Char,         // Text (UTF-8 of one typed character), Shift
    PointerLeave, // the pointer left the window's client area
    FocusIn,      // the window became the active (keyboard focus) window
    FocusOut,     // it stopped being the active window
    CloseRequest, // the close box, Alt+F4 of the window manager, its close command
    Terminate,    // SIGTERM, SIGHUP or SIGINT: the session asks the program to end
    SizeChanged,  // Width, Height: the client area's new size (maximised or restored)
    Minimized,    // the window manager iconified the window: nothing of it shows
    Restored,     // it shows again after Minimized (a size it gets comes as SizeChanged)
  };
  TKind Kind = MouseMove;
  TWindowId Window = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  TMouseButton Button = mbLeft;
  unsigned Key = 0;
  TShiftState Shift = 0;
  std::string Text;
  std::uint32_t Time = 0; // milliseconds, for double-click timing
  bool Repeat = false;
};
