// The X11 backend: the connection, the visual, atoms, the protocol error trap, the termination
// signals and the clock.
#include "backend/x11/X11Private.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

namespace x11 {

int OnXError(Display* Dpy, XErrorEvent* Error) {
  if (gTrapping) {
    if (gTrappedError == 0)
      gTrappedError = Error->error_code;
    return 0;
  }
  // Another client may destroy one of our windows at any moment, so requests already on their
  // way to it fail; its DestroyNotify tells the program. Any other window error is a fault.
  if ((Error->error_code == BadWindow || Error->error_code == BadDrawable) &&
      gOwnWindows.count(Error->resourceid))
    return 0;
  char Text[200] = "";
  XGetErrorText(Dpy, Error->error_code, Text, sizeof Text);
  std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", Text, Error->request_code,
               Error->minor_code, Error->resourceid);
  return 0;
}

namespace {

bool IsLocalConnection(Display* Dpy) {
  sockaddr_storage Address{};
  socklen_t Length = sizeof Address;
  if (getsockname(ConnectionNumber(Dpy), reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
    return false;
  return Address.ss_family == AF_UNIX;
}

} // namespace

std::uint32_t MonotonicMs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return std::uint32_t(std::uint64_t(T.tv_sec) * 1000u + std::uint64_t(T.tv_nsec) / 1000000u);
}

const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_PING",
    "WM_STATE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_SUPPORTING_WM_CHECK",
    "_MOTIF_WM_HINTS",
    "_XSETTINGS_S0", // the screen's number is put in when the atoms are interned
    "_XSETTINGS_SETTINGS",
};

} // namespace x11

using namespace x11;

TX11Backend::TImpl::TImpl(const std::string& Name) {
  // The signal handlers (FSignals) are installed before this runs: a session that ends while
  // the display is still opening (a SIGTERM in the first milliseconds) must end the program as
  // cleanly as one that ends later.
  OpenDisplay(Name);
  try {
    ChooseVisual();
    // One round trip for every atom, the settings manager's selection of our screen with them.
    const char* Names[kAtomCount];
    std::copy(std::begin(kAtomNames), std::end(kAtomNames), Names);
    const std::string Selection = "_XSETTINGS_S" + std::to_string(FScreen);
    Names[a_XSETTINGS_SCREEN] = Selection.c_str();
    XInternAtoms(FDisplay, const_cast<char**>(Names), kAtomCount, False, FAtoms);
    NoteTime(0);

    // The scale is chosen before any window exists, and kept: each source is asked only when
    // the ones before it are silent, so a desktop that sets GDK_SCALE costs no round trip.
    TScaleSources Sources;
    Sources.GdkScale = std::getenv("GDK_SCALE");
    if (!Sources.GdkScale || !*Sources.GdkScale)
      Sources.WindowScalingFactor = ReadWindowScalingFactor();
    // Xlib read RESOURCE_MANAGER when the display opened; scanning it costs nothing more.
    Sources.Resources = XResourceManagerString(FDisplay);
    FScale = ChooseScale(Sources);
    // Shared memory and detectable auto-repeat are asked for after the first frame
    // (FinishStartup): their round trips would only delay it.
  } catch (...) {
    if (FIm)
      XCloseIM(FIm);
    if (FOwnColormap)
      XFreeColormap(FDisplay, FColormap);
    XCloseDisplay(FDisplay);
    XSetErrorHandler(gPreviousErrorHandler);
    throw;
  }
}

TX11Backend::TImpl::~TImpl() {
  EndSession(false);
  while (!FWindows.empty())
    FreeWindow(*FWindows.begin()->second);
  if (FIm)
    XCloseIM(FIm);
  if (FOwnColormap)
    XFreeColormap(FDisplay, FColormap);
  XCloseDisplay(FDisplay);
  XSetErrorHandler(gPreviousErrorHandler);
}

void TX11Backend::TImpl::OpenDisplay(const std::string& Name) {
  const char* Env = std::getenv("DISPLAY");
  const std::string Tried = !Name.empty() ? Name : (Env ? Env : "");
  if (Tried.empty())
    throw EBackendUnavailable("cannot open X display: DISPLAY is not set");
  std::string Why;
  if (!LoadXlib(Why))
    throw EBackendUnavailable("cannot open X display \"" + Tried + "\": " + Why);
  FDisplay = XOpenDisplay(Tried.c_str());
  if (!FDisplay)
    throw EBackendUnavailable("cannot open X display \"" + Tried + "\"");
  FDisplayName = DisplayString(FDisplay);
  // Protocol errors come to us; a lost connection still goes to Xlib (see the FIXMEs in
  // X11Private.h).
  gPreviousErrorHandler = XSetErrorHandler(OnXError);
  FScreen = DefaultScreen(FDisplay);
  FRoot = RootWindow(FDisplay, FScreen);
}

// Frames are 0x00RRGGBB: a 24-bit TrueColor visual with those masks takes them as they are;
// any other TrueColor visual gets them converted to its masks and pixel size (ChooseVisual in
// X11PixelFormat.h says which visual is taken).
void TX11Backend::TImpl::ChooseVisual() {
  int FormatCount = 0;
  std::map<int, int> BitsPerPixel; // of each depth's images
  if (XPixmapFormatValues* Formats = XListPixmapFormats(FDisplay, &FormatCount)) {
    for (int I = 0; I < FormatCount; ++I)
      BitsPerPixel[Formats[I].depth] = Formats[I].bits_per_pixel;
    XFree(Formats);
  }
  // A default visual of 24 or 32 bits is taken whatever else there is: only it is looked at.
  Visual* Default = DefaultVisual(FDisplay, FScreen);
  const int DefaultDepth = DefaultDepth(FDisplay, FScreen);
  XVisualInfo Template{};
  Template.screen = FScreen;
  long Wanted = VisualScreenMask;
  if (Default->c_class == TrueColor && (DefaultDepth == 24 || DefaultDepth == 32)) {
    Template.visualid = XVisualIDFromVisual(Default);
    Wanted |= VisualIDMask;
  }
  int Count = 0;
  XVisualInfo* Infos = XGetVisualInfo(FDisplay, Wanted, &Template, &Count);
  std::vector<TVisualCandidate> Candidates;
  for (int I = 0; I < Count; ++I) {
    const XVisualInfo& V = Infos[I];
    Candidates.push_back({V.c_class == TrueColor, V.visual == Default, V.depth, V.red_mask,
                          V.green_mask, V.blue_mask, BitsPerPixel[V.depth]});
  }
  try {
    const std::size_t Chosen = x11::ChooseVisual(Candidates, FDisplayName);
    FVisual = Infos[Chosen].visual;
    FDepth = Infos[Chosen].depth;
    FFormat = PixelFormatOf(Candidates[Chosen]);
  } catch (...) {
    if (Infos)
      XFree(Infos);
    throw;
  }
  XFree(Infos);
  FDirectPixels = FFormat.Direct();
  if (FVisual == Default) {
    FColormap = DefaultColormap(FDisplay, FScreen);
  } else {
    FColormap = XCreateColormap(FDisplay, FRoot, FVisual, AllocNone);
    FOwnColormap = true;
  }
}

// Xlib's extension calls print a line of their own on a server without the extension, so
// whether it is there is asked first, quietly. A server on another machine cannot reach our
// memory at all.
bool TX11Backend::TImpl::ServerHasSharedMemory() {
  int Opcode = 0, FirstEvent = 0, FirstError = 0;
  int Major = 0, Minor = 0;
  Bool SharedPixmaps = False;
  return XQueryExtension(FDisplay, "MIT-SHM", &Opcode, &FirstEvent, &FirstError) &&
         IsLocalConnection(FDisplay) && LoadShmLibrary(FShm) &&
         FShm.QueryVersion(FDisplay, &Major, &Minor, &SharedPixmaps);
}

// The first frame goes out in the requests, without waiting for anything the server could tell
// us. Once it is on the screen (it has been put into the window's first exposure), the rest is
// asked: whether frames can go through shared memory from now on, detectable auto-repeat (a
// held key then repeats as presses alone, so a press of a key already down is a repeat), and
// whether a window manager gives a window that has mapped the focus; and a session manager, if
// one runs, is told of the program.
// Until then a held key is told apart the other way (IsRepeatRelease), and nobody can press one
// before the window shows.
void TX11Backend::TImpl::FinishStartup() {
  if (FStartupDone)
    return;
  FStartupDone = true;
  XFlush(FDisplay);
  FUseShm = ServerHasSharedMemory();
  Bool Supported = False;
  XkbSetDetectableAutoRepeat(FDisplay, True, &Supported);
  FDetectableRepeat = Supported;
  // The first frame's images get memory of their own, shared with the server where it can be,
  // and a first frame of parts an image of them put together.
  for (auto& [Handle, W] : FWindows)
    if (FUseShm || W->LayersWidth > 0)
      OwnImage(*W);
  for (auto& [Handle, W] : FWindows)
    if (W->FocusOnMap && W->MapSeen)
      TakeFocusOnMap(*W);
  ConnectSessionManager();
}

// Gdk/WindowScalingFactor from the settings manager of our screen (xsettingsd, a desktop's
// settings daemon); empty when none runs or it does not set the factor. The manager may go away
// between the two requests, so its window is read under the error trap.
std::optional<int> TX11Backend::TImpl::ReadWindowScalingFactor() {
  const Window Manager = XGetSelectionOwner(FDisplay, FAtoms[a_XSETTINGS_SCREEN]);
  if (!Manager)
    return std::nullopt;
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  TErrorTrap Trap(FDisplay);
  const int Result =
      XGetWindowProperty(FDisplay, Manager, FAtoms[a_XSETTINGS_SETTINGS], 0, 65536, False,
                         FAtoms[a_XSETTINGS_SETTINGS], &Type, &Format, &Count, &After, &Data);
  std::optional<int> Factor;
  if (Trap.Finish() == 0 && Result == Success && Data && Format == 8)
    Factor = FindXSetting(std::string_view(reinterpret_cast<const char*>(Data), Count),
                          "Gdk/WindowScalingFactor");
  if (Data)
    XFree(Data);
  return Factor;
}

// Event times are the server's; Now() continues from the last one seen with our own clock.
// The first comes with the notifications of the properties a new window is given, queued by
// the time it maps, so before any input. Until then the count starts at 0: only times of
// input are compared (a double click), and input always has the server's.
// (Asking for a time at start, with a window of our own made for it, cost more than the atoms'
// round trip it rode on: its creation wakes every client that follows the root's children.)
void TX11Backend::TImpl::NoteTime(Time T) {
  FServerTime = std::uint32_t(T);
  FServerTimeLocal = MonotonicMs();
}

TX11Backend::TX11Backend(const std::string& DisplayName)
    : FImpl(std::make_unique<TImpl>(DisplayName)) {}

TX11Backend::~TX11Backend() = default;

std::string TX11Backend::DisplayName() const {
  return FImpl->FDisplayName;
}

int TX11Backend::Scale() const {
  return FImpl->FScale;
}

bool TX11Backend::UsesSharedMemory() const {
  FImpl->FinishStartup(); // the answer is the server's
  return FImpl->FUseShm;
}

std::uint32_t TX11Backend::Now() const {
  return FImpl->FServerTime + (MonotonicMs() - FImpl->FServerTimeLocal);
}
