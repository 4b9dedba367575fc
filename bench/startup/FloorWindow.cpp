// The least a program can do to show a painted window: the floor that start-up is compared
// with. Maps a plain window of the given size and, on its first expose, draws one black
// rectangle on the white background; then waits until it is killed.
//
//   floor_window WIDTH HEIGHT
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: floor_window WIDTH HEIGHT\n");
    return 2;
  }
  const int W = std::atoi(argv[1]), H = std::atoi(argv[2]);
  if (W < 4 || H < 4) {
    std::fprintf(stderr, "floor_window: the size must be at least 4 x 4\n");
    return 2;
  }
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy) {
    std::fprintf(stderr, "floor_window: cannot open the display\n");
    return 1;
  }
  const int ScreenNo = DefaultScreen(Dpy);
  const Window Win = XCreateSimpleWindow(Dpy, RootWindow(Dpy, ScreenNo), 0, 0, unsigned(W),
                                         unsigned(H), 0, 0, WhitePixel(Dpy, ScreenNo));
  XSelectInput(Dpy, Win, ExposureMask);
  XMapWindow(Dpy, Win);
  const GC Gc = XCreateGC(Dpy, Win, 0, nullptr);
  XSetForeground(Dpy, Gc, BlackPixel(Dpy, ScreenNo));
  for (;;) {
    XEvent Ev;
    XNextEvent(Dpy, &Ev);
    if (Ev.type == Expose && Ev.xexpose.count == 0) {
      XFillRectangle(Dpy, Win, Gc, W / 4, H / 4, unsigned(W / 2), unsigned(H / 2));
      XFlush(Dpy);
    }
  }
}
