// screenshot: saves a program's window on the X display named by DISPLAY as a PNG.
//
//   screenshot (--pid PID | --name NAME) --output FILE.png [--timeout SECONDS]
//
// It waits for a viewable top-level window of process PID (its _NET_WM_PID) or with NAME as
// its WM_CLASS or WM_NAME, lets it settle (two grabs 100 ms apart alike, or the timeout), and
// writes what the screen shows of its outer frame (the window itself without a window manager)
// as an 8-bit RGB PNG. It exits with 1 and one line on standard error when it cannot.
#include <png.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "graphics/ChannelMask.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TTarget {
  long Pid = 0;
  std::string Name;
};

int OnXError(Display*, XErrorEvent*) {
  return 0;
} // windows may vanish while we look

long WindowPid(Display* Dpy, ::Window W) {
  const Atom PidAtom = XInternAtom(Dpy, "_NET_WM_PID", False);
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  long Pid = 0;
  if (XGetWindowProperty(Dpy, W, PidAtom, 0, 1, False, XA_CARDINAL, &Type, &Format, &Count, &After,
                         &Data) == Success &&
      Data) {
    if (Format == 32 && Count == 1)
      Pid = *reinterpret_cast<long*>(Data);
    XFree(Data);
  }
  return Pid;
}

bool Matches(Display* Dpy, ::Window W, const TTarget& Target) {
  XWindowAttributes A{};
  if (!XGetWindowAttributes(Dpy, W, &A) || A.map_state != IsViewable)
    return false;
  if (Target.Pid)
    return WindowPid(Dpy, W) == Target.Pid;
  bool Found = false;
  XClassHint Class{};
  if (XGetClassHint(Dpy, W, &Class)) {
    Found = (Class.res_name && Target.Name == Class.res_name) ||
            (Class.res_class && Target.Name == Class.res_class);
    XFree(Class.res_name);
    XFree(Class.res_class);
  }
  char* Name = nullptr;
  if (!Found && XFetchName(Dpy, W, &Name) && Name) {
    Found = Target.Name == Name;
    XFree(Name);
  }
  return Found;
}

// The child of the root holding a matching window (its frame under a window manager); 0 when
// there is none yet.
::Window FindFrame(Display* Dpy, const TTarget& Target) {
  ::Window Root = 0, Parent = 0, *Children = nullptr;
  unsigned Count = 0;
  ::Window Result = 0;
  if (!XQueryTree(Dpy, DefaultRootWindow(Dpy), &Root, &Parent, &Children, &Count))
    return 0;
  for (unsigned I = Count; I-- > 0 && !Result;) { // topmost first
    if (Matches(Dpy, Children[I], Target)) {
      Result = Children[I];
      break;
    }
    ::Window R2 = 0, P2 = 0, *Inner = nullptr;
    unsigned InnerCount = 0;
    if (XQueryTree(Dpy, Children[I], &R2, &P2, &Inner, &InnerCount)) {
      for (unsigned J = 0; J < InnerCount && !Result; ++J)
        if (Matches(Dpy, Inner[J], Target))
          Result = Children[I];
      XFree(Inner);
    }
  }
  XFree(Children);
  return Result;
}

struct TShot {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> Rgb;
  bool operator==(const TShot&) const = default;
};

// What the screen shows of the frame, clipped to the screen.
bool Grab(Display* Dpy, ::Window Frame, TShot& Shot) {
  XWindowAttributes A{};
  if (!XGetWindowAttributes(Dpy, Frame, &A))
    return false;
  const int ScreenW = DisplayWidth(Dpy, DefaultScreen(Dpy));
  const int ScreenH = DisplayHeight(Dpy, DefaultScreen(Dpy));
  const int Left = std::max(A.x, 0), Top = std::max(A.y, 0);
  const int Right = std::min(A.x + A.width + 2 * A.border_width, ScreenW);
  const int Bottom = std::min(A.y + A.height + 2 * A.border_width, ScreenH);
  if (Right <= Left || Bottom <= Top)
    return false;
  XImage* Image = XGetImage(Dpy, DefaultRootWindow(Dpy), Left, Top, unsigned(Right - Left),
                            unsigned(Bottom - Top), AllPlanes, ZPixmap);
  if (!Image)
    return false;
  if (Image->bits_per_pixel < 24) {
    XDestroyImage(Image);
    return false;
  }
  Shot.Width = Right - Left;
  Shot.Height = Bottom - Top;
  Shot.Rgb.resize(std::size_t(Shot.Width) * Shot.Height * 3);
  const TChannelMask Red = ChannelOfMask(Image->red_mask), Green = ChannelOfMask(Image->green_mask),
                     Blue = ChannelOfMask(Image->blue_mask);
  unsigned char* Out = Shot.Rgb.data();
  for (int Y = 0; Y < Shot.Height; ++Y)
    for (int X = 0; X < Shot.Width; ++X) {
      const unsigned long P = XGetPixel(Image, X, Y);
      *Out++ = static_cast<unsigned char>(ChannelValue8(P, Red));
      *Out++ = static_cast<unsigned char>(ChannelValue8(P, Green));
      *Out++ = static_cast<unsigned char>(ChannelValue8(P, Blue));
    }
  XDestroyImage(Image);
  return true;
}

bool WritePng(const std::string& Path, const TShot& Shot) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(Shot.Width);
  Image.height = png_uint_32(Shot.Height);
  Image.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&Image, Path.c_str(), 0, Shot.Rgb.data(), Shot.Width * 3, nullptr)) {
    std::fprintf(stderr, "screenshot: cannot write %s: %s\n", Path.c_str(), Image.message);
    return false;
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: screenshot (--pid PID | --name NAME) --output FILE.png "
                       "[--timeout SECONDS]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  TTarget Target;
  std::string Output;
  double Timeout = 10;
  for (int I = 1; I + 1 < argc; I += 2) {
    const std::string Arg = argv[I];
    if (Arg == "--pid")
      Target.Pid = std::atol(argv[I + 1]);
    else if (Arg == "--name")
      Target.Name = argv[I + 1];
    else if (Arg == "--output")
      Output = argv[I + 1];
    else if (Arg == "--timeout")
      Timeout = std::atof(argv[I + 1]);
    else
      return Usage();
  }
  if (argc % 2 == 0 || Output.empty() || (Target.Pid <= 0 && Target.Name.empty()))
    return Usage();

  const char* Name = std::getenv("DISPLAY");
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    std::fprintf(stderr, "screenshot: cannot open X display \"%s\"\n", Name ? Name : "");
    return 1;
  }
  XSetErrorHandler(OnXError);
  const auto Deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(Timeout * 1000));
  const std::string What =
      Target.Pid ? "of process " + std::to_string(Target.Pid) : "named \"" + Target.Name + "\"";

  ::Window Frame = 0;
  while (!(Frame = FindFrame(Dpy, Target))) {
    if (Clock::now() >= Deadline) {
      std::fprintf(stderr, "screenshot: no window %s appeared\n", What.c_str());
      XCloseDisplay(Dpy);
      return 1;
    }
    poll(nullptr, 0, 50);
  }

  // Let the program paint: take the picture once it stops changing.
  TShot Last, Shot;
  bool Have = false;
  for (;;) {
    if (!Grab(Dpy, Frame, Shot)) {
      std::fprintf(stderr, "screenshot: the window %s went away\n", What.c_str());
      XCloseDisplay(Dpy);
      return 1;
    }
    if ((Have && Shot == Last) || Clock::now() >= Deadline)
      break;
    Last = Shot;
    Have = true;
    poll(nullptr, 0, 100);
  }
  XCloseDisplay(Dpy);
  return WritePng(Output, Shot) ? 0 : 1;
}
