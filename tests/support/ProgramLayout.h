#pragma once
#include "graphics/Rect.h"

// The program's window as app/Unit1.dfm lays it out: where it opens, its client size and its
// two buttons. The headless fixture builds its form from it, the golden tests and the benchmarks
// aim at its buttons, and bench/startup/run.sh reads the client size from this file; the main
// window's tests check it against the form definition itself, so it cannot drift.
namespace ProgramLayout {
constexpr int Left = 483;
constexpr int Top = 341;
constexpr int ClientWidth = 268;
constexpr int ClientHeight = 62;

constexpr int ButtonLeft = 8;
constexpr int ButtonWidth = 249;
constexpr int ButtonHeight = 17;
constexpr int Button1Top = 16; // XPButton1, "Vo Veva"
constexpr int Button2Top = 40; // XPButton2, "Zovovar"

constexpr TRect Button1 = Bounds(ButtonLeft, Button1Top, ButtonWidth, ButtonHeight);
constexpr TRect Button2 = Bounds(ButtonLeft, Button2Top, ButtonWidth, ButtonHeight);

// Where the tests put the pointer over a button: left of its caption, on its middle row.
constexpr int PointerX = 100;
constexpr int Button1Y = Button1Top + ButtonHeight / 2;
constexpr int Button2Y = Button2Top + ButtonHeight / 2;
} // namespace ProgramLayout
