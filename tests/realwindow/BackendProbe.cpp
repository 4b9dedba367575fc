// BackendProbe: shows the program's main window through the X11 backend alone and prints every
// input event it receives, one line each, for the real-window tests to read.
//
//   BackendProbe [--show normal|minimized|maximized] [--pattern] [--picture FILE.png]
//                [--dialog] [--present-first] [--layers] [--no-layers] [--early-square]
//                [--pause MS]
//
// The window is 268 x 62 at (483, 341), captioned "Pelkarosh", filled with clAppWorkSpace
// (--pattern: a pixel pattern in which every pixel differs, so shifted or swapped pixels show;
// --picture: the pixels of a 268 x 62 PNG file, such as a reference image).
// A press of a mouse button paints a 4 x 4 red square at the pointer and presents just that
// square; F2 changes the caption to "Pelkarosh – Ω"; F3 prints where the client area is on the
// screen and the root window's AT_SPI_BUS ("Origin x=.. y=.. atspibus=\"...\""). --dialog adds a
// second window transient for the first. --present-first presents the first frame before the
// window is shown, as a form does; --early-square then paints the red square at (100, 30) and
// presents just it, before anything is asked of the server; --layers gives the first frame as
// parts before the window is shown (PresentLayers: clAppWorkSpace, the --pattern's pixels at
// (20, 10, 120, 40) from a bitmap of the whole pattern and at (150, 30, 210, 50) from one of just
// that part, and a red 10 x 10 square at (110, 35) over the first), and the Ready line says
// whether the backend took them ("layers=1"); --no-layers gives it a first frame of no parts
// but the background; --pause waits MS milliseconds after
// the Ready line before the first event is read. It exits with code 0 on CloseRequest or
// Terminate, and with 1 and one line on standard error when there is no display.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend/Backend.h"
#include "backend/CreateBackend.h"
#include "backend/FrameLayers.h"
#include "backend/x11/X11Backend.h"
#include "graphics/Bitmap.h"
#include "graphics/Canvas.h"
#include "graphics/Color.h"
#include "graphics/PngFile.h"

namespace {

const char* KindName(TInputEvent::TKind Kind) {
  switch (Kind) {
  case TInputEvent::MouseMove:
    return "MouseMove";
  case TInputEvent::ButtonDown:
    return "ButtonDown";
  case TInputEvent::ButtonUp:
    return "ButtonUp";
  case TInputEvent::KeyDown:
    return "KeyDown";
  case TInputEvent::KeyUp:
    return "KeyUp";
  case TInputEvent::Char:
    return "Char";
  case TInputEvent::PointerLeave:
    return "PointerLeave";
  case TInputEvent::FocusIn:
    return "FocusIn";
  case TInputEvent::FocusOut:
    return "FocusOut";
  case TInputEvent::CloseRequest:
    return "CloseRequest";
  case TInputEvent::Terminate:
    return "Terminate";
  case TInputEvent::SizeChanged:
    return "SizeChanged";
  case TInputEvent::Minimized:
    return "Minimized";
  case TInputEvent::Restored:
    return "Restored";
  }
  return "Unknown";
}

const char* ButtonName(TMouseButton Button) {
  return Button == mbLeft ? "left" : Button == mbMiddle ? "middle" : "right";
}

// Printable ASCII as it is, every other byte as \xNN.
std::string Escaped(const std::string& Text) {
  std::string Result;
  for (unsigned char C : Text) {
    if (C >= 0x20 && C < 0x7F && C != '\\' && C != '"') {
      Result += char(C);
    } else {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\x%02x", C);
      Result += Hex;
    }
  }
  return Result;
}

void Print(const TInputEvent& E) {
  std::string Line = KindName(E.Kind);
  char Part[160];
  std::snprintf(Part, sizeof Part, " window=%u", E.Window);
  Line += Part;
  switch (E.Kind) {
  case TInputEvent::MouseMove:
  case TInputEvent::PointerLeave:
    std::snprintf(Part, sizeof Part, " x=%d y=%d shift=0x%x", E.X, E.Y, E.Shift);
    break;
  case TInputEvent::ButtonDown:
  case TInputEvent::ButtonUp:
    std::snprintf(Part, sizeof Part, " button=%s x=%d y=%d shift=0x%x", ButtonName(E.Button), E.X,
                  E.Y, E.Shift);
    break;
  case TInputEvent::KeyDown:
  case TInputEvent::KeyUp:
    std::snprintf(Part, sizeof Part, " key=0x%02x shift=0x%x repeat=%d", E.Key, E.Shift,
                  E.Repeat ? 1 : 0);
    break;
  case TInputEvent::Char:
    std::snprintf(Part, sizeof Part, " text=\"%s\" shift=0x%x", Escaped(E.Text).c_str(), E.Shift);
    break;
  case TInputEvent::SizeChanged:
    std::snprintf(Part, sizeof Part, " width=%d height=%d", E.Width, E.Height);
    break;
  default:
    Part[0] = 0;
    break;
  }
  Line += Part;
  std::snprintf(Part, sizeof Part, " time=%u", E.Time);
  Line += Part;
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

void Fill(TBitmap& Frame, bool Pattern) {
  const TPixel Grey = ColorToPixel(clAppWorkSpace);
  for (int Y = 0; Y < Frame.Height(); ++Y) {
    TPixel* Row = Frame.ScanLine(Y);
    for (int X = 0; X < Frame.Width(); ++X)
      Row[X] =
          Pattern ? TPixel((X & 0xFF) << 16 | (Y * 4 & 0xFF) << 8 | (X >> 8) * 0x80 | 0x11) : Grey;
  }
}

// The frame --layers gives as parts, and the same frame whole, for the frames that follow.
bool PresentLayers(TBackend& Backend, TWindowId Window, TBitmap& Frame, bool None) {
  TBitmap Pattern(Frame.Width(), Frame.Height());
  Fill(Pattern, true);
  TBitmap Part(60, 20);
  for (int Y = 0; Y < 20; ++Y)
    for (int X = 0; X < 60; ++X)
      Part.ScanLine(Y)[X] = Pattern.PixelAt(150 + X, 30 + Y);
  TBitmap Red(10, 10);
  Red.Canvas().Brush().Color = clRed;
  Red.Canvas().FillRect(Rect(0, 0, 10, 10));
  std::vector<TFrameLayer> Layers = {{&Pattern, Rect(20, 10, 120, 40), {20, 10}},
                                     {&Part, Rect(150, 30, 210, 50), {0, 0}},
                                     {&Red, Rect(110, 35, 120, 45), {0, 0}}};
  if (None)
    Layers.clear();
  const TPixel Grey = ColorToPixel(clAppWorkSpace);
  ComposeLayers(reinterpret_cast<unsigned char*>(Frame.ScanLine(0)),
                std::size_t(Frame.Width()) * sizeof(TPixel), Frame.Width(), Frame.Height(), Grey,
                Layers);
  return Backend.PresentLayers(Window, Frame.Width(), Frame.Height(), Grey, Layers);
}

// The application icon: a 32 x 32 gradient, red across and green down.
TBitmap MakeIcon() {
  TBitmap Icon(32, 32);
  for (int Y = 0; Y < 32; ++Y)
    for (int X = 0; X < 32; ++X)
      Icon.ScanLine(Y)[X] = TPixel(X * 8) << 16 | TPixel(Y * 8) << 8 | 0x40;
  return Icon;
}

int Usage() {
  std::fprintf(stderr, "usage: BackendProbe [--show normal|minimized|maximized] [--pattern] "
                       "[--picture FILE.png] [--dialog] [--present-first] [--layers] "
                       "[--no-layers] [--early-square] [--pause MS]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  TShowState Show = TShowState::Normal;
  bool Pattern = false;
  bool Dialog = false;
  bool PresentFirst = false;
  bool EarlySquare = false;
  bool Layers = false;
  bool NoLayers = false;
  int PauseMs = 0;
  std::string Picture;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--show" && I + 1 < argc) {
      const std::string State = argv[++I];
      if (State == "normal")
        Show = TShowState::Normal;
      else if (State == "minimized")
        Show = TShowState::Minimized;
      else if (State == "maximized")
        Show = TShowState::Maximized;
      else
        return Usage();
    } else if (Arg == "--pattern") {
      Pattern = true;
    } else if (Arg == "--picture" && I + 1 < argc) {
      Picture = argv[++I];
    } else if (Arg == "--dialog") {
      Dialog = true;
    } else if (Arg == "--present-first") {
      PresentFirst = true;
    } else if (Arg == "--layers") {
      Layers = true;
    } else if (Arg == "--no-layers") {
      Layers = NoLayers = true;
    } else if (Arg == "--early-square") {
      EarlySquare = true;
    } else if (Arg == "--pause" && I + 1 < argc) {
      PauseMs = std::atoi(argv[++I]);
    } else {
      return Usage();
    }
  }

  std::unique_ptr<TBackend> Backend;
  try {
    Backend = CreateBackend();
  } catch (const EBackendUnavailable& E) {
    std::fprintf(stderr, "%s\n", E.what());
    return 1;
  }

  const TBitmap Icon = MakeIcon();
  TWindowParams Params;
  Params.Caption = "Pelkarosh";
  Params.InstanceName = "backendprobe";
  Params.ClassName = "Backendprobe";
  Params.Left = 483;
  Params.Top = 341;
  Params.ClientWidth = 268;
  Params.ClientHeight = 62;
  Params.Icon = &Icon;
  Params.ShowState = Show;
  const TWindowId Main = Backend->CreateWindow(Params);
  TBitmap Frame(Params.ClientWidth, Params.ClientHeight);
  Fill(Frame, Pattern);
  if (!Picture.empty()) {
    try {
      const TBitmap Loaded = LoadPngBitmap(Picture);
      if (Loaded.Width() != Frame.Width() || Loaded.Height() != Frame.Height())
        throw EInvalidGraphic(Picture + " is not 268 x 62 pixels");
      Frame = Loaded;
    } catch (const EInvalidGraphic& E) {
      std::fprintf(stderr, "%s\n", E.what());
      return 2;
    }
  }
  const TRect Whole = Bounds(0, 0, Frame.Width(), Frame.Height());
  bool LayersTaken = false;
  if (Layers) {
    LayersTaken = PresentLayers(*Backend, Main, Frame, NoLayers);
    if (!LayersTaken)
      Backend->Present(Main, Frame, Whole);
    Backend->ShowWindow(Main);
  } else if (PresentFirst) {
    Backend->Present(Main, Frame, Whole);
    Backend->ShowWindow(Main);
  } else {
    Backend->ShowWindow(Main);
    Backend->Present(Main, Frame, Whole);
  }
  // A 4 x 4 red square around (X, Y), presented alone.
  const auto PaintSquare = [&](int X, int Y) {
    const TRect Square = Bounds(X - 2, Y - 2, 4, 4);
    Frame.Canvas().Brush().Color = clRed;
    Frame.Canvas().FillRect(Square);
    Backend->Present(Main, Frame, Square);
  };
  if (EarlySquare)
    PaintSquare(100, 30);
  const auto* X11 = dynamic_cast<const TX11Backend*>(Backend.get());
  std::printf("Ready window=%u shm=%d layers=%d\n", Main, X11 && X11->UsesSharedMemory() ? 1 : 0,
              LayersTaken ? 1 : 0);

  if (Dialog) {
    TWindowParams DialogParams;
    DialogParams.Caption = "Probe dialog";
    DialogParams.InstanceName = "backendprobe";
    DialogParams.ClassName = "Backendprobe";
    DialogParams.Left = 520;
    DialogParams.Top = 420;
    DialogParams.ClientWidth = 120;
    DialogParams.ClientHeight = 40;
    DialogParams.TransientFor = Main;
    const TWindowId Second = Backend->CreateWindow(DialogParams);
    TBitmap DialogFrame(DialogParams.ClientWidth, DialogParams.ClientHeight);
    Fill(DialogFrame, false);
    Backend->ShowWindow(Second);
    Backend->Present(Second, DialogFrame, Bounds(0, 0, 120, 40));
    std::printf("Dialog window=%u\n", Second);
  }
  std::fflush(stdout);
  if (PauseMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));

  for (;;) {
    TInputEvent E;
    while (Backend->NextEvent(E)) {
      Print(E);
      if (E.Kind == TInputEvent::CloseRequest || E.Kind == TInputEvent::Terminate)
        return 0;
      if (E.Kind == TInputEvent::ButtonDown && E.Window == Main)
        PaintSquare(E.X, E.Y);
      if (E.Kind == TInputEvent::KeyDown && E.Key == VK_F1 + 2 && !E.Repeat) {
        int X = 0, Y = 0;
        const bool Known = Backend->ClientOrigin(Main, X, Y);
        std::printf("Origin known=%d x=%d y=%d atspibus=\"%s\"\n", Known ? 1 : 0, X, Y,
                    Escaped(Backend->RootProperty("AT_SPI_BUS")).c_str());
        std::fflush(stdout);
      }
      if (E.Kind == TInputEvent::KeyDown && E.Key == VK_F1 + 1 && !E.Repeat)
        Backend->SetCaption(Main, "Pelkarosh \xe2\x80\x93 \xce\xa9");
    }
    Backend->WaitForEvent();
  }
}
