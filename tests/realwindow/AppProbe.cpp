// AppProbe: the program itself, built for the real-window tests. Its main is the program's
// (Initialize, the accessibility bridge, CreateForm(Form1), Run), so it starts, shows its window,
// serves screen readers and ends exactly like Pelkarosh; in between it prints every event of the
// two buttons to standard output, one line each and flushed at once, for the tests to read:
//
//   click XPButton1                          OnClick
//   enter XPButton1 / leave XPButton1        OnMouseEnter / OnMouseLeave
//   focus XPButton1 / blur XPButton1         OnEnter / OnExit (the keyboard focus)
//   mousedown XPButton1 button=left x=92 y=8 shift=0x8     OnMouseDown (and mouseup: OnMouseUp)
//   keydown XPButton1 key=0x20 shift=0x0     OnKeyDown (and keyup: OnKeyUp)
//
// The program reads no command line of its own (Initialize takes the launcher's start-up show
// state and rejects anything else), so the probe's own settings come from the environment:
//
//   PELKAROSH_PROBE_CAPTIONS="&Vo Veva|Z&ovovar"   the captions of XPButton1 and XPButton2
//   PELKAROSH_PROBE_RAISE=XPButton1                 that button's OnClick raises an error
//                                                   ("Probe error") after printing its line
//   PELKAROSH_PROBE_BOUNDS=8,16,120,10              XPButton2's OnClick gives XPButton1 these
//                                                   bounds (left, top, width, height) after
//                                                   printing its line
#include <cstdio>
#include <cstdlib>
#include <string>

#include "a11y/AccessibilityBridge.h"
#include "app/Registry.h"
#include "app/Unit1.h"
#include "system/SysUtils.h"
#include "ui/Application.h"

namespace {

void Say(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

std::string Hex(unsigned Value) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%x", Value);
  return Text;
}

const char* ButtonName(TMouseButton Button) {
  return Button == mbLeft ? "left" : Button == mbMiddle ? "middle" : "right";
}

// The bounds PELKAROSH_PROBE_BOUNDS gives XPButton1; false when it is not set or malformed.
bool NewBounds(TRect& Bounds) {
  const char* Setting = std::getenv("PELKAROSH_PROBE_BOUNDS");
  int L = 0, T = 0, W = 0, H = 0;
  if (!Setting || std::sscanf(Setting, "%d,%d,%d,%d", &L, &T, &W, &H) != 4)
    return false;
  Bounds = ::Bounds(L, T, W, H);
  return true;
}

void Watch(TXPButton* Button, const std::string& Name) {
  const char* Raise = std::getenv("PELKAROSH_PROBE_RAISE");
  const bool Raises = Raise && Name == Raise;
  TRect To;
  const bool Moves = Name == "XPButton2" && NewBounds(To);
  Button->OnClick = [Name, Raises, Moves, To](TObject*) {
    Say("click " + Name);
    if (Raises)
      throw Exception("Probe error");
    if (Moves)
      Form1->XPButton1->SetBounds(To.Left, To.Top, To.Width(), To.Height());
  };
  Button->OnMouseEnter = [Name](TObject*) { Say("enter " + Name); };
  Button->OnMouseLeave = [Name](TObject*) { Say("leave " + Name); };
  Button->OnEnter = [Name](TObject*) { Say("focus " + Name); };
  Button->OnExit = [Name](TObject*) { Say("blur " + Name); };
  const auto Mouse = [Name](const char* Kind) {
    return [Name, Kind](TObject*, TMouseButton B, TShiftState Shift, int X, int Y) {
      Say(std::string(Kind) + " " + Name + " button=" + ButtonName(B) + " x=" + std::to_string(X) +
          " y=" + std::to_string(Y) + " shift=" + Hex(Shift));
    };
  };
  Button->OnMouseDown = Mouse("mousedown");
  Button->OnMouseUp = Mouse("mouseup");
  const auto Key = [Name](const char* Kind) {
    return [Name, Kind](TObject*, unsigned& K, TShiftState Shift) {
      Say(std::string(Kind) + " " + Name + " key=" + Hex(K) + " shift=" + Hex(Shift));
    };
  };
  Button->OnKeyDown = Key("keydown");
  Button->OnKeyUp = Key("keyup");
}

// Applies PELKAROSH_PROBE_CAPTIONS; false (with a line on standard error) when it is malformed.
bool SetCaptions() {
  const char* Captions = std::getenv("PELKAROSH_PROBE_CAPTIONS");
  if (!Captions)
    return true;
  const std::string Both = Captions;
  const std::size_t Bar = Both.find('|');
  if (Bar == std::string::npos || Both.find('|', Bar + 1) != std::string::npos) {
    std::fprintf(stderr,
                 "AppProbe: PELKAROSH_PROBE_CAPTIONS must be two captions separated by "
                 "one '|', not \"%s\"\n",
                 Captions);
    return false;
  }
  Form1->XPButton1->SetCaption(Both.substr(0, Bar));
  Form1->XPButton2->SetCaption(Both.substr(Bar + 1));
  return true;
}

} // namespace

int main() {
  RegisterProgram();
  Application->Initialize();
  TAccessibilityBridge Accessibility(*Application);
  Application->CreateForm(Form1);
  if (Form1) {
    if (!SetCaptions())
      return 2;
    Watch(Form1->XPButton1, "XPButton1");
    Watch(Form1->XPButton2, "XPButton2");
  }
  Application->Run();
  return 0;
}
