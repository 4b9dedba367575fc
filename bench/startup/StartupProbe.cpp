// Launches one program on the X display and measures how long it takes to map its window and
// to show its first painted frame, and how much memory it held at its peak.
//
//   startup_probe [--hold MS] [--idle MS] PROGRAM [ARGUMENTS...]
//
// Prints one line, "map_us paint_us vmhwm_kb cpu_us minor_faults", then closes the program with
// SIGTERM. With --hold, the memory is read MS milliseconds after the first frame instead (what the
// program loads after its first frame counts then); with --idle, the program's CPU time (user and
// system, in clock ticks) is then counted over MS milliseconds in which nothing is sent to it.
// With either, the line goes on with "start_us pid idle_ticks": the monotonic clock's time of
// the fork in microseconds (for comparing with events seen elsewhere), the program's process
// id, and the ticks (-1 without --idle). The map is seen as the first MapNotify of a top-level
// window (SubstructureNotify on the root: there must be no window manager). The first frame
// counts as painted once the window's pixels are no longer all one colour: a window shows a
// single colour (its background, or the black root of an Xvfb started with -br) until its client
// draws. X sends no event when another client draws, so the pixels are read back with XGetImage
// after short waits.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ProcessStats.h"

namespace {

constexpr long kTimeoutUs = 20'000'000;
constexpr long kReadBackWaitUs = 500;

long NowUs() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return T.tv_sec * 1'000'000L + T.tv_nsec / 1000;
}

// Reading back a window that went away between the map and the read is not an error here.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

bool Painted(Display* Dpy, Window Win) {
  XWindowAttributes A;
  if (!XGetWindowAttributes(Dpy, Win, &A) || A.map_state != IsViewable)
    return false;
  XImage* Image =
      XGetImage(Dpy, Win, 0, 0, unsigned(A.width), unsigned(A.height), AllPlanes, ZPixmap);
  if (!Image)
    return false;
  const unsigned long First = XGetPixel(Image, 0, 0);
  bool Varied = false;
  for (int Y = 0; Y < A.height && !Varied; ++Y)
    for (int X = 0; X < A.width && !Varied; ++X)
      Varied = XGetPixel(Image, X, Y) != First;
  XDestroyImage(Image);
  return Varied;
}

[[noreturn]] void Fail(const char* What, pid_t Child) {
  std::fprintf(stderr, "startup_probe: %s\n", What);
  if (Child > 0) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
  long HoldMs = -1, IdleMs = -1;
  int First = 1;
  for (; First + 1 < argc; First += 2) {
    const std::string Option = argv[First];
    if (Option != "--hold" && Option != "--idle")
      break;
    (Option == "--hold" ? HoldMs : IdleMs) = std::strtol(argv[First + 1], nullptr, 10);
  }
  if (First >= argc || argv[First][0] == '-') {
    std::fprintf(stderr, "usage: startup_probe [--hold MS] [--idle MS] PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  Display* Dpy = XOpenDisplay(nullptr);
  if (!Dpy)
    Fail("cannot open the display named by DISPLAY", 0);
  XSetErrorHandler(IgnoreErrors);
  const Window Root = DefaultRootWindow(Dpy);
  XSelectInput(Dpy, Root, SubstructureNotifyMask);
  XSync(Dpy, False);

  const long Start = NowUs();
  const pid_t Child = fork();
  if (Child < 0)
    Fail("cannot fork", 0);
  if (Child == 0) {
    close(ConnectionNumber(Dpy));
    execvp(argv[First], argv + First);
    std::fprintf(stderr, "startup_probe: cannot run %s: %s\n", argv[First], std::strerror(errno));
    _exit(127);
  }

  // Blocks on the connection until the map arrives; the poll's timeout only notices a program
  // that ended or hangs before mapping anything.
  Window Mapped = 0;
  long MapAt = 0;
  while (!Mapped) {
    while (XPending(Dpy) > 0) {
      XEvent Ev;
      XNextEvent(Dpy, &Ev);
      if (Ev.type == MapNotify && Ev.xmap.event == Root && !Ev.xmap.override_redirect) {
        Mapped = Ev.xmap.window;
        MapAt = NowUs();
        break;
      }
    }
    if (Mapped)
      break;
    if (NowUs() - Start > kTimeoutUs)
      Fail("the program mapped no window in time", Child);
    if (waitpid(Child, nullptr, WNOHANG) == Child)
      Fail("the program ended before mapping a window", -1);
    pollfd P{ConnectionNumber(Dpy), POLLIN, 0};
    poll(&P, 1, 100);
  }

  long PaintAt = 0;
  while (!PaintAt) {
    if (Painted(Dpy, Mapped)) {
      PaintAt = NowUs();
      break;
    }
    if (NowUs() - Start > kTimeoutUs)
      Fail("the window showed no painted frame in time", Child);
    usleep(kReadBackWaitUs);
  }

  if (HoldMs > 0)
    usleep(useconds_t(HoldMs * 1000));
  const long Hwm = PeakResidentKb(Child);
  const long Cpu = CpuUs(Child);
  const long Faults = MinorFaults(Child);
  long IdleTicks = -1;
  if (IdleMs > 0) {
    const long Before = CpuTicks(Child);
    usleep(useconds_t(IdleMs * 1000));
    IdleTicks = CpuTicks(Child) - Before;
  }
  kill(Child, SIGTERM);
  int ExitStatus = 0;
  waitpid(Child, &ExitStatus, 0);
  XCloseDisplay(Dpy);
  if (HoldMs < 0 && IdleMs < 0)
    std::printf("%ld %ld %ld %ld %ld\n", MapAt - Start, PaintAt - Start, Hwm, Cpu, Faults);
  else
    std::printf("%ld %ld %ld %ld %ld %ld %d %ld\n", MapAt - Start, PaintAt - Start, Hwm, Cpu,
                Faults, Start, int(Child), IdleTicks);
  return 0;
}
