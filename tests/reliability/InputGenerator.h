#pragma once
#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "graphics/Rect.h"
#include "input/Keys.h"

// One step of a random input run: an input event for the window, or a change the program makes
// to one of its controls between events. It is plain data so that a failing step can be printed.
struct TInputStep {
  enum TKind {
    MouseMove,     // to (X, Y)
    MouseDown,     // Button at (X, Y) with Shift
    MouseUp,       // Button at (X, Y) with Shift
    DoubleClick,   // two left clicks at (X, Y), Milliseconds apart
    KeyDown,       // Key with Shift, Repeat
    KeyUp,         // Key with Shift
    TypeChar,      // Text (one typed character, or bytes that are not UTF-8) with Shift
    PointerLeave,  // the pointer left the window
    FocusOut,      // the window stopped being the active window
    FocusIn,       // it became the active window again
    AdvanceClock,  // Milliseconds pass
    ToggleEnabled, // Target changes its Enabled state
    ToggleDefault, // Target (a button) changes its Default
    SetGlyph,      // Target (a button) gets a glyph of Width x Height; Width < 0 empties it
    SetBounds,     // Target (a control, or the form when Target is 3) moves to (X, Y) and
                   // takes the size Width x Height
    SetCaption,    // Target (a button) gets the caption Text
    Restore,       // the window's own layout comes back: sizes, places, every control enabled
    KindCount
  };
  TKind Kind = MouseMove;
  int Target = 0; // 0 and 1: the buttons, 2: the plain control, 3: the form
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  TMouseButton Button = mbLeft;
  unsigned Key = 0;
  TShiftState Shift = 0;
  bool Repeat = false;
  std::uint32_t Milliseconds = 0;
  std::string Text;

  // One line for a failure report: the kind and every field it uses, with Text escaped.
  std::string Describe() const;
};

// Makes long, replayable sequences of TInputStep from a seed: the same seed gives the same
// steps for the same layouts. Positions are aimed at the controls' edges and insides as well as
// at the rest of the window and past it, so that enter, leave and capture all get exercised.
// Presses and releases of each mouse button alternate, as a real mouse makes them, except for a
// few releases of buttons pressed before the run (outside the window, say).
class TInputGenerator {
public:
  explicit TInputGenerator(std::uint64_t Seed) : FEngine(Seed) {}

  // The next step. Targets holds the bounds of the controls in the form's client coordinates
  // (index 0 and 1 the buttons, 2 the plain control); FormWidth and FormHeight are its size.
  TInputStep Next(std::span<const TRect> Targets, int FormWidth, int FormHeight);

  // The run's seed from PELKAROSH_SEED (decimal or 0x hexadecimal), else Default.
  static std::uint64_t SeedFromEnvironment(std::uint64_t Default);
  // The run's length from PELKAROSH_EVENTS, else Default.
  static std::uint64_t EventsFromEnvironment(std::uint64_t Default);

private:
  int Uniform(int Low, int High); // Low..High inclusive
  bool Chance(int Percent);
  TPoint Position(std::span<const TRect> Targets, int FormWidth, int FormHeight);
  TShiftState Modifiers();
  unsigned AnyKey();
  std::string Caption();
  std::string Character();

  std::mt19937_64 FEngine;
  // The mouse buttons the generated steps hold down, one bit per TMouseButton: a mouse cannot
  // press a button twice without releasing it, so presses and releases mostly pair up.
  unsigned FButtonsDown = 0;
};
