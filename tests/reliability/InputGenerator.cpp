/*
 * Produces random input steps for the reliability tests and prints them. Each call to Next draws,
 * from the engine FEngine, a weighted kind of step, a position near a control or on or past the
 * window, and the kind's own fields. FButtonsDown carries which mouse buttons the steps so far
 * hold, so that presses and releases mostly alternate. Describe turns a step into one line that
 * shows only the fields its kind uses. The seed and the number of events can be taken from
 * environment variables.
 */
#include "reliability/InputGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Names are looked up by position, so their order has to follow TKind.
const char* KindName(TInputStep::TKind Kind) {
  static const char* const Names[] = {
      "MouseMove",     "MouseDown",    "MouseUp",   "DoubleClick", "KeyDown",      "KeyUp",
      "TypeChar",      "PointerLeave", "FocusOut",  "FocusIn",     "AdvanceClock", "ToggleEnabled",
      "ToggleDefault", "SetGlyph",     "SetBounds", "SetCaption",  "Restore"};
  // Adding a kind without adding its name here stops the build instead of reading past the table.
  static_assert(sizeof(Names) / sizeof(Names[0]) == TInputStep::KindCount);
  return Names[Kind];
}

// Printable text: ASCII as it stands, every other byte as \xNN, long text cut after 60 bytes.
std::string Escape(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size() && I < 60; ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    // The backslash is escaped as well, so "a\b" prints as a\x5Cb and a literal backslash is never
    // mistaken for the start of an escape.
    if (C >= 0x20 && C < 0x7F && C != '\\') {
      Out += char(C);
    } else {
      char Buf[8];
      std::snprintf(Buf, sizeof Buf, "\\x%02X", C);
      Out += Buf;
    }
  }
  // A 100-byte text prints its first 60 bytes, escaped, followed by "... (100 bytes)".
  if (Text.size() > 60)
    Out += "... (" + std::to_string(Text.size()) + " bytes)";
  return Out;
}

std::uint64_t FromEnvironment(const char* Name, std::uint64_t Default) {
  const char* Value = std::getenv(Name);
  if (!Value || !*Value)
    return Default;
  char* End = nullptr;
  // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. Any trailing character, as in
  // "12abc", gives Default instead of a partial number; an unset or empty variable gives Default
  // too.
  const std::uint64_t Parsed = std::strtoull(Value, &End, 0);
  return *End == '\0' ? Parsed : Default;
}

} // namespace

std::string TInputStep::Describe() const {
  std::string S = KindName(Kind);
  const std::string At = " x=" + std::to_string(X) + " y=" + std::to_string(Y);
  // This test depends on the order of TKind. The kinds from ToggleEnabled to SetCaption act on a
  // control and print their target; Restore, which comes between them, does not.
  if (Kind >= ToggleEnabled && Kind != Restore)
    S += " target=" + std::to_string(Target);
  switch (Kind) {
  case MouseMove:
    S += At;
    break;
  case MouseDown:
  case MouseUp:
    S += At + " button=" + std::to_string(int(Button)) + " shift=" + std::to_string(Shift);
    break;
  case DoubleClick:
    S += At + " ms=" + std::to_string(Milliseconds);
    break;
  case AdvanceClock:
    S += " ms=" + std::to_string(Milliseconds);
    break;
  case KeyDown:
  case KeyUp:
    S += " key=" + std::to_string(Key) + " shift=" + std::to_string(Shift) +
         (Repeat ? " repeat" : "");
    break;
  case TypeChar:
  case SetCaption:
    S += " shift=" + std::to_string(Shift) + " text=\"" + Escape(Text) + "\"";
    break;
  case SetGlyph:
    S += " size=" + std::to_string(Width) + "x" + std::to_string(Height);
    break;
  case SetBounds:
    S += At + " size=" + std::to_string(Width) + "x" + std::to_string(Height);
    break;
  // PointerLeave, FocusOut, FocusIn, the two toggles and Restore print only their kind and any
  // target.
  default:
    break;
  }
  return S;
}

std::uint64_t TInputGenerator::SeedFromEnvironment(std::uint64_t Default) {
  return FromEnvironment("PELKAROSH_SEED", Default);
}

std::uint64_t TInputGenerator::EventsFromEnvironment(std::uint64_t Default) {
  return FromEnvironment("PELKAROSH_EVENTS", Default);
}

int TInputGenerator::Uniform(int Low, int High) {
  // Both bounds are inclusive and Low must not exceed High. Each call makes a new distribution, so
  // every value depends only on the state of FEngine.
  return std::uniform_int_distribution<int>(Low, High)(FEngine);
}

bool TInputGenerator::Chance(int Percent) {
  // True for Percent of the 100 values 0..99; Chance(70) is true for 0..69.
  return Uniform(0, 99) < Percent;
}

TPoint TInputGenerator::Position(std::span<const TRect> Targets, int FormWidth, int FormHeight) {
  // Picks 0..5 (60%) go near a control, 6..8 (30%) anywhere on the window, and 9 (10%) well past
  // it. With no targets, 0..5 fall through to the window case, which then gets 90%.
  const int Pick = Uniform(0, 9);
  if (Pick < 6 && !Targets.empty()) {
    // Inside a control, or on the line just past one of its edges.
    const TRect& R = Targets[std::size_t(Uniform(0, int(Targets.size()) - 1))];
    // An empty rectangle skips the inside draw, since Uniform(R.Left, R.Right - 1) would have no
    // range. The edge cases land one pixel outside because Right and Bottom are exclusive: for R =
    // (10,20,30,40), case 1 gives x = 30 and y in 19..40.
    if (Chance(70) && !R.IsEmpty())
      return {Uniform(R.Left, R.Right - 1), Uniform(R.Top, R.Bottom - 1)};
    switch (Uniform(0, 3)) {
    case 0:
      return {R.Left - 1, Uniform(R.Top - 1, R.Bottom)};
    case 1:
      return {R.Right, Uniform(R.Top - 1, R.Bottom)};
    case 2:
      return {Uniform(R.Left - 1, R.Right), R.Top - 1};
    default:
      return {Uniform(R.Left - 1, R.Right), R.Bottom};
    }
  }
  if (Pick < 9) // anywhere on the window, its last row and column included
    return {Uniform(0, std::max(0, FormWidth)), Uniform(0, std::max(0, FormHeight))};
  // Past the window, as a captured drag reports it.
  return {Uniform(-3000, FormWidth + 3000), Uniform(-3000, FormHeight + 3000)};
}

TShiftState TInputGenerator::Modifiers() {
  // Half the steps get no modifiers. The others get three random bits masked by ssModifiers, which
  // can still come to zero.
  if (Chance(50))
    return 0;
  return TShiftState(Uniform(0, 7)) & ssModifiers;
}

unsigned TInputGenerator::AnyKey() {
  // Space, Return and Tab are listed more than once, so they are drawn more often.
  static const unsigned Keys[] = {VK_SPACE, VK_SPACE,   VK_SPACE, VK_RETURN, VK_RETURN, VK_TAB,
                                  VK_TAB,   VK_LEFT,    VK_UP,    VK_RIGHT,  VK_DOWN,   VK_ESCAPE,
                                  VK_SHIFT, VK_CONTROL, VK_MENU,  VK_F4,     VK_APPS,   'V',
                                  'Z',      'O',        VK_HOME,  VK_BACK};
  if (Chance(5))
    return unsigned(Uniform(0, 300)); // past the key table too
  return Keys[Uniform(0, int(std::size(Keys)) - 1)];
}

std::string TInputGenerator::Caption() {
  static const char* const Captions[] = {
      "Vo Veva",
      "&Vo Veva",
      "Zo&vovar",
      "&Zovovar",
      "V&o V&eva",
      "&&Vo",
      "&",
      "&&",
      "a&",
      "",
      "\xC3\xA9&\xC3\xA9t\xC3\xA9", // accented letters with an accelerator on one
      "\xFF\xFE&v",                 // bytes that are never UTF-8
      "&\xE2\x82",                  // a sequence cut short at the end
      "\xC0\xAF&z",                 // an overlong encoding
      "\xED\xA0\x80&o",             // a surrogate
      "\xF0\x9F\x98\x80 &smile",    // a character outside the basic plane
  };
  // The range runs one and two past the table: with its 16 entries, 0..15 pick a caption, 16
  // builds long text and 17 random bytes, each with a chance of 1 in 18.
  const int Pick = Uniform(0, int(std::size(Captions)) + 1);
  if (Pick < int(std::size(Captions)))
    return Captions[Pick];
  if (Pick == int(std::size(Captions))) { // very long text with accelerator marks throughout
    std::string Long;
    const int N = Uniform(200, 4000);
    // Each of the 200..4000 positions is "&W" 10% of the time, so the byte length can reach about
    // 8000.
    for (int I = 0; I < N; ++I)
      Long += Chance(10) ? "&W" : "W";
    return Long;
  }
  std::string Bytes; // random bytes, zero included
  const int N = Uniform(1, 40);
  for (int I = 0; I < N; ++I)
    Bytes += char(Uniform(0, 255));
  return Bytes;
}

std::string TInputGenerator::Character() {
  static const char* const Chars[] = {"v",
                                      "V",
                                      "z",
                                      "Z",
                                      "o",
                                      "e",
                                      "&",
                                      " ",
                                      "\r",
                                      "\t",
                                      "a",
                                      "\xC3\xA9",
                                      "\xE2\x82\xAC",
                                      "\xF0\x9F\x98\x80",
                                      "\xFF",
                                      "\xC3",
                                      "\xED\xA0\x80"};
  // The table mixes ASCII, the accelerator mark, control characters, valid two-, three- and
  // four-byte UTF-8, a lone 0xFF, a lead byte with nothing after it and an encoded surrogate.
  return Chars[Uniform(0, int(std::size(Chars)) - 1)];
}

TInputStep TInputGenerator::Next(std::span<const TRect> Targets, int FormWidth, int FormHeight) {
  TInputStep S;
  // Weights: input dominates; changes made by the program are rarer; resizes to large sizes
  // are the rarest, as every paint afterwards costs more.
  const int Roll = Uniform(0, 999);
  // The position is drawn for every kind; SetBounds may overwrite it below.
  const TPoint P = Position(Targets, FormWidth, FormHeight);
  S.X = P.X;
  S.Y = P.Y;
  if (Roll < 300) {
    S.Kind = TInputStep::MouseMove;
  } else if (Roll < 420) {
    S.Kind = TInputStep::MouseDown;
  } else if (Roll < 540) {
    S.Kind = TInputStep::MouseUp;
  } else if (Roll < 570) {
    S.Kind = TInputStep::DoubleClick;
    S.Milliseconds = std::uint32_t(Chance(80) ? Uniform(0, 499) : Uniform(500, 900));
  } else if (Roll < 680) {
    S.Kind = TInputStep::KeyDown;
    S.Repeat = Chance(20);
  } else if (Roll < 780) {
    S.Kind = TInputStep::KeyUp;
  } else if (Roll < 830) {
    S.Kind = TInputStep::TypeChar;
    S.Text = Character();
    S.Shift = Chance(50) ? ssAlt : Modifiers();
  } else if (Roll < 845) {
    S.Kind = TInputStep::PointerLeave;
  } else if (Roll < 860) {
    S.Kind = TInputStep::FocusOut;
  } else if (Roll < 880) {
    S.Kind = TInputStep::FocusIn;
  } else if (Roll < 905) {
    S.Kind = TInputStep::AdvanceClock;
    S.Milliseconds = std::uint32_t(Uniform(0, 2000));
  } else if (Roll < 925) {
    S.Kind = TInputStep::ToggleEnabled;
    // Target 2 comes up a quarter of the time; 0 and 1 share the rest at 37.5% each.
    S.Target = Uniform(0, 3) == 3 ? 2 : Uniform(0, 1);
  } else if (Roll < 940) {
    S.Kind = TInputStep::ToggleDefault;
    S.Target = Uniform(0, 1);
  } else if (Roll < 955) {
    S.Kind = TInputStep::SetGlyph;
    S.Target = Uniform(0, 1);
    // A quarter of glyph steps carry Width -1. Of the others, 20% get a size with a zero side, and
    // 10% of the remaining normal sizes are tall.
    if (Chance(25)) {
      S.Width = -1;
    } else if (Chance(20)) {
      // The width is zero half the time, else 0..5. A non-zero width forces a zero height, so both
      // sides are never positive: width 3 gives 3x0, while width 0 gives 0xN with N in 0..5.
      S.Width = Uniform(0, 1) * Uniform(0, 5); // a graphic that may be empty
      S.Height = S.Width ? 0 : Uniform(0, 5);
    } else {
      S.Width = Uniform(1, 48);
      S.Height = Chance(10) ? Uniform(50, 400) : Uniform(1, 24);
    }
  } else if (Roll < 975) {
    S.Kind = TInputStep::SetBounds;
    S.Target = Uniform(0, 3);
    // Buckets: 10% zero size, 5% non-positive widths (heights up to 2), 20% 1..8 square-ish, 62%
    // ordinary, 3% large.
    const int Size = Uniform(0, 99);
    if (Size < 10) {
      S.Width = S.Height = 0;
    } else if (Size < 15) {
      S.Width = Uniform(-50, 0);
      S.Height = Uniform(-50, 2);
    } else if (Size < 35) {
      S.Width = Uniform(1, 8);
      S.Height = Uniform(1, 8);
    } else if (Size < 97) {
      S.Width = Uniform(9, 300);
      S.Height = Uniform(9, 80);
    } else {
      S.Width = Uniform(1000, 2000);
      S.Height = Uniform(300, 600);
    }
    // Target 3 is kept at a fixed place. Its ordinary bucket is redrawn as 100..400 by 40..120.
    // The other buckets keep their sizes.
    if (S.Target == 3) { // the form stays where it is; it takes sizes at least as big as usual
      S.X = 483;
      S.Y = 341;
      if (Size >= 35 && Size < 97) {
        S.Width = Uniform(100, 400);
        S.Height = Uniform(40, 120);
      }
    } else if (Chance(80)) { // mostly where the form shows it
      S.X = Uniform(-10, std::max(0, FormWidth - 20));
      S.Y = Uniform(-10, std::max(0, FormHeight - 10));
    }
  } else if (Roll < 985) {
    S.Kind = TInputStep::Restore;
  } else {
    S.Kind = TInputStep::SetCaption;
    S.Target = Uniform(0, 1);
    S.Text = Caption();
  }
  // The step then goes through the button block below like any MouseUp, and that block picks its
  // button at random.
  if (S.Kind == TInputStep::DoubleClick && (FButtonsDown & (1u << mbLeft)))
    S.Kind = TInputStep::MouseUp; // the left button is held: its release comes first
  if (S.Kind == TInputStep::MouseDown || S.Kind == TInputStep::MouseUp) {
    const int B = Uniform(0, 9);
    S.Button = B < 6 ? mbLeft : B < 8 ? mbRight : mbMiddle;
    S.Shift = Modifiers();
    const unsigned Bit = 1u << S.Button;
    // A press of a held button turns into its release. A release of a button that is not held
    // turns into a press, except 5% left as stray releases. For example, with nothing held, a
    // drawn mbRight release becomes a press 95% of the time and sets that button's bit.
    if (S.Kind == TInputStep::MouseDown && (FButtonsDown & Bit))
      S.Kind = TInputStep::MouseUp;
    else if (S.Kind == TInputStep::MouseUp && !(FButtonsDown & Bit) && !Chance(5))
      S.Kind = TInputStep::MouseDown;
    // The button's value is used as a bit index, so the held set follows every press and release
    // that is returned.
    FButtonsDown = S.Kind == TInputStep::MouseDown ? (FButtonsDown | Bit) : (FButtonsDown & ~Bit);
  }
  if (S.Kind == TInputStep::KeyDown || S.Kind == TInputStep::KeyUp) {
    // The key and modifiers are drawn after the kind is final; the Repeat flag was set earlier,
    // and TypeChar has already set its Shift.
    S.Key = AnyKey();
    S.Shift = Modifiers();
  }
  return S;
}
