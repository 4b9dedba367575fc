#include "backend/X11Backend.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include "graphics/Bitmap.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "system/Utf8.h"

namespace {
// Xlib names two of its event types FocusIn and FocusOut with macros, so the event kinds of the
// same names are taken here, before Xlib is included.
constexpr TInputEvent::TKind kKindFocusIn = TInputEvent::FocusIn;
constexpr TInputEvent::TKind kKindFocusOut = TInputEvent::FocusOut;
} // namespace

// Xlib comes after our own headers: its macros (None, Bool, True, False, Status, FocusIn, ...)
// must not reach them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Protocol errors. Xlib's default handler ends the program on any error; ours reports it on
// stderr and goes on, and a trap collects the errors of one request whose failure we expect
// (attaching shared memory to a remote server, reading a window that may be gone).

int (*gPreviousErrorHandler)(Display*, XErrorEvent*) = nullptr;
bool gTrapping = false;
int gTrappedError = 0;
// The windows the backends have created and not yet destroyed themselves.
std::set<XID> gOwnWindows;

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

// Collects the protocol errors of the requests made while it lives; Finish waits for the
// server's answer and tells the first error code, 0 when there was none.
class TErrorTrap {
public:
  explicit TErrorTrap(Display* Dpy) : FDisplay(Dpy) {
    XSync(FDisplay, False);
    gTrapping = true;
    gTrappedError = 0;
  }
  TErrorTrap(const TErrorTrap&) = delete;
  TErrorTrap& operator=(const TErrorTrap&) = delete;
  ~TErrorTrap() { Finish(); }
  int Finish() {
    if (gTrapping) {
      XSync(FDisplay, False);
      gTrapping = false;
    }
    return gTrappedError;
  }

private:
  Display* FDisplay;
};

// ---------------------------------------------------------------------------------------------
// Termination signals: the handler writes a byte into a pipe that WaitForEvent polls beside the
// X connection, the one thing a signal handler can safely do.

int gSignalWriteFd = -1;

extern "C" void OnTerminateSignal(int) {
  const int SavedErrno = errno;
  const char Byte = 1;
  const ssize_t Written = write(gSignalWriteFd, &Byte, 1);
  (void)Written; // a full pipe already holds a pending Terminate
  errno = SavedErrno;
}

constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP, SIGINT};

// ---------------------------------------------------------------------------------------------

std::uint32_t MonotonicMs() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return std::uint32_t(std::uint64_t(T.tv_sec) * 1000u + std::uint64_t(T.tv_nsec) / 1000000u);
}

std::string Latin1ToUtf8(const char* Text, int Length) {
  std::string Result;
  for (int I = 0; I < Length; ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C < 0x80) {
      Result += char(C);
    } else {
      Result += char(0xC0 | (C >> 6));
      Result += char(0x80 | (C & 0x3F));
    }
  }
  return Result;
}

bool IsLocalConnection(Display* Dpy) {
  sockaddr_storage Address{};
  socklen_t Length = sizeof Address;
  if (getsockname(ConnectionNumber(Dpy), reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
    return false;
  return Address.ss_family == AF_UNIX;
}

// The bit position and width of a colour mask of a visual.
struct TChannel {
  int Shift = 0;
  int Bits = 0;
};

TChannel ChannelOf(unsigned long Mask) {
  TChannel C;
  if (Mask == 0)
    return C;
  while (!(Mask & 1)) {
    Mask >>= 1;
    ++C.Shift;
  }
  while (Mask & 1) {
    Mask >>= 1;
    ++C.Bits;
  }
  return C;
}

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;
constexpr unsigned kButtonMasks =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// How long a key release with nothing after it waits for the press that would make it a repeat,
// on a server without detectable auto-repeat.
constexpr int kRepeatPairWaitMs = 20;

// _MOTIF_WM_HINTS: the frame a window manager draws, as five longs.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncResize = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncMaximize = 1L << 4;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorTitle = 1L << 3;

// The atoms the backend speaks, interned in one round trip.
enum TAtom {
  aWM_PROTOCOLS,
  aWM_DELETE_WINDOW,
  aWM_CLIENT_MACHINE,
  aUTF8_STRING,
  a_NET_WM_NAME,
  a_NET_WM_ICON_NAME,
  a_NET_WM_PID,
  a_NET_WM_ICON,
  a_NET_WM_PING,
  a_NET_WM_STATE,
  a_NET_WM_STATE_MAXIMIZED_VERT,
  a_NET_WM_STATE_MAXIMIZED_HORZ,
  a_NET_WM_WINDOW_TYPE,
  a_NET_WM_WINDOW_TYPE_NORMAL,
  a_NET_WM_WINDOW_TYPE_DIALOG,
  a_NET_SUPPORTING_WM_CHECK,
  a_MOTIF_WM_HINTS,
  aPELKAROSH_TIMESTAMP,
  kAtomCount
};

const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_CLIENT_MACHINE",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "_NET_WM_PING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_SUPPORTING_WM_CHECK",
    "_MOTIF_WM_HINTS",
    "_PELKAROSH_TIMESTAMP",
};

} // namespace

// ---------------------------------------------------------------------------------------------

// The backend's state, kept out of the header so that Xlib's types stay in this file.
struct TX11Backend::TImpl {
  // One top-level window and the copy of its last frame, kept in the server's pixel format.
  struct TWindow {
    Window Handle = 0;
    std::string IconName; // the task bar's text; empty: the caption
    TShowState ShowState = TShowState::Normal;
    GC Gc = nullptr;
    XIC Ic = nullptr;
    int Width = 0; // current client size, as the server last told it
    int Height = 0;
    int ReportedWidth = 0; // the client size the program was last told of
    int ReportedHeight = 0;
    int Left = 0; // where the frame's outer corner goes, and the size the window is made with
    int Top = 0;
    int NormalWidth = 0;
    int NormalHeight = 0;
    bool FixedSize = false;   // the user cannot resize it: the size hints hold it at its size
    bool CloseBoxOnly = false; // a dialog frame: title and close box
    bool SizeRelaxed = false; // maximised at the launcher's request: the hints let it grow
    bool Maximized = false;   // as _NET_WM_STATE says
    XImage* Image = nullptr; // the last frame; null before the first Present
    XShmSegmentInfo Shm{};
    bool ShmAttached = false;
    bool PutPending = false;     // a shared-memory put the server may still be reading
    unsigned long FillPixel = 0; // paints the part of a larger window that the frame misses
    bool Shown = false;
    bool Gone = false; // destroyed by another client: nothing more is drawn or asked of it
    bool FocusOnMap = false;
    bool Focused = false;
    bool PointerInside = false;
  };

  Display* FDisplay = nullptr;
  std::string FDisplayName;
  int FScreen = 0;
  Window FRoot = 0;
  Visual* FVisual = nullptr;
  int FDepth = 0;
  Colormap FColormap = 0;
  bool FOwnColormap = false;
  bool FDirectPixels = false; // the visual's pixels are TPixel as they are
  TChannel FRed, FGreen, FBlue;
  unsigned long FAlphaBits = 0; // set in every pixel of a visual with an alpha channel
  bool FUseShm = false;
  bool FDetectableRepeat = false; // a held key repeats as presses alone
  bool FInputMethodOpened = false;
  bool FLocaleChosen = false;
  Atom FAtoms[kAtomCount] = {};
  Window FTimestampWindow = 0;
  XIM FIm = nullptr;
  std::map<Window, std::unique_ptr<TWindow>> FWindows;
  std::deque<TInputEvent> FQueue;
  std::bitset<256> FKeysDown;
  // The last MouseMove reported: entering a window gives an EnterNotify and a MotionNotify at
  // the same point, and a move that moves nothing is not reported twice.
  TInputEvent FLastMove;
  bool FHasLastMove = false;
  std::uint32_t FServerTime = 0;      // the last X timestamp seen
  std::uint32_t FServerTimeLocal = 0; // our clock when it was seen

  int FSignalPipe[2] = {-1, -1};
  int FPreviousSignalWriteFd = -1;
  struct sigaction FPreviousActions[3] = {};

  explicit TImpl(const std::string& Name);
  ~TImpl();

  void OpenDisplay(const std::string& Name);
  void ChooseVisual();
  void InstallSignalHandlers();
  void RestoreSignalHandlers();
  void ChooseLocale();
  void OpenInputMethod();
  void EnsureInputMethod();
  void CreateInputContext(TWindow& W);
  static void OnInputMethodDestroyed(XIM Im, XPointer ClientData, XPointer CallData);
  void ReadServerTime();

  TWindow& Find(TWindowId Id, const char* Operation);
  TWindow* FindHandle(Window Handle);
  void SetText(Window Handle, Atom Legacy, TAtom Net, const std::string& Text);
  void SetNames(TWindow& W, const std::string& Caption);
  void SetIcon(Window Handle, const TBitmap& Icon);
  void SetFrameHints(TWindow& W);
  void NoteWindowState(TWindow& W);
  bool WindowManagerRunning();
  void FreeImage(TWindow& W);
  void MakeImage(TWindow& W, int Width, int Height);
  bool ServerSharesSegment(TWindow& W);
  void WaitForPut(TWindow& W);
  void PutImage(TWindow& W, const TRect& R);
  void FillOutsideFrame(TWindow& W, const TRect& R);
  void CopyPixels(TWindow& W, const TBitmap& Frame, const TRect& R);
  void FreeWindow(TWindow& W);

  bool DrainSignals();
  void NoteTime(Time T);
  TInputEvent MakeEvent(TInputEvent::TKind Kind, const TWindow& W, Time T);
  void Translate(XEvent& Ev);
  void TranslateKey(TWindow& W, XKeyEvent& Key);
  bool IsRepeatRelease(const XKeyEvent& Key);
  std::string LookupText(TWindow& W, XKeyEvent& Key);
  void AnswerPing(const XClientMessageEvent& Message);
  void PushMove(const TInputEvent& E);
};

TX11Backend::TImpl::TImpl(const std::string& Name) {
  // The handlers come first: a session that ends while the display is still opening (a
  // SIGTERM in the first milliseconds) must end the program as cleanly as one that ends later.
  InstallSignalHandlers();
  try {
    OpenDisplay(Name);
  } catch (...) {
    RestoreSignalHandlers();
    throw;
  }
  try {
    ChooseVisual();
    XInternAtoms(FDisplay, const_cast<char**>(kAtomNames), kAtomCount, False, FAtoms);

    // Xlib's extension calls print a line of their own on a server without the extension, so
    // whether it is there is asked first, quietly.
    int Opcode = 0, FirstEvent = 0, FirstError = 0;
    int Major = 0, Minor = 0;
    Bool SharedPixmaps = False;
    FUseShm = XQueryExtension(FDisplay, "MIT-SHM", &Opcode, &FirstEvent, &FirstError) &&
              XShmQueryVersion(FDisplay, &Major, &Minor, &SharedPixmaps) &&
              IsLocalConnection(FDisplay);

    // A held key then repeats as presses alone, so a press of a key already down is a repeat.
    Bool Supported = False;
    XkbSetDetectableAutoRepeat(FDisplay, True, &Supported);
    FDetectableRepeat = Supported;

    ReadServerTime();
  } catch (...) {
    if (FIm)
      XCloseIM(FIm);
    if (FOwnColormap)
      XFreeColormap(FDisplay, FColormap);
    XCloseDisplay(FDisplay);
    XSetErrorHandler(gPreviousErrorHandler);
    RestoreSignalHandlers();
    throw;
  }
}

TX11Backend::TImpl::~TImpl() {
  while (!FWindows.empty())
    FreeWindow(*FWindows.begin()->second);
  if (FIm)
    XCloseIM(FIm);
  if (FTimestampWindow)
    XDestroyWindow(FDisplay, FTimestampWindow);
  if (FOwnColormap)
    XFreeColormap(FDisplay, FColormap);
  XCloseDisplay(FDisplay);
  XSetErrorHandler(gPreviousErrorHandler);
  RestoreSignalHandlers();
}

void TX11Backend::TImpl::OpenDisplay(const std::string& Name) {
  const char* Env = std::getenv("DISPLAY");
  const std::string Tried = !Name.empty() ? Name : (Env ? Env : "");
  if (Tried.empty()) {
    const char* Wayland = std::getenv("WAYLAND_DISPLAY");
    if (!Wayland || !*Wayland)
      throw EBackendUnavailable("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    // Xwayland sets DISPLAY; without it there is no X server to speak to.
    throw EBackendUnavailable("cannot open X display: DISPLAY is not set (WAYLAND_DISPLAY \"" +
                              std::string(Wayland) + "\" needs Xwayland)");
  }
  FDisplay = XOpenDisplay(Tried.c_str());
  if (!FDisplay)
    throw EBackendUnavailable("cannot open X display \"" + Tried + "\"");
  FDisplayName = DisplayString(FDisplay);
  // FIXME: a lost connection (the server ends) still goes to Xlib's I/O error handler, which
  // prints one line and exits with 1; the seam has no event to report it instead.
  gPreviousErrorHandler = XSetErrorHandler(OnXError);
  FScreen = DefaultScreen(FDisplay);
  FRoot = RootWindow(FDisplay, FScreen);
}

// Frames are 0x00RRGGBB: a 24-bit TrueColor visual with those masks takes them as they are;
// another TrueColor visual with 8-bit channels in 32-bit pixels gets them converted.
void TX11Backend::TImpl::ChooseVisual() {
  XVisualInfo Info{};
  Visual* Default = DefaultVisual(FDisplay, FScreen);
  const int DefaultDepth = DefaultDepth(FDisplay, FScreen);
  if (Default->c_class == TrueColor && (DefaultDepth == 24 || DefaultDepth == 32)) {
    Info.visual = Default;
    Info.depth = DefaultDepth;
    Info.red_mask = Default->red_mask;
    Info.green_mask = Default->green_mask;
    Info.blue_mask = Default->blue_mask;
  } else if (!XMatchVisualInfo(FDisplay, FScreen, 24, TrueColor, &Info) &&
             !XMatchVisualInfo(FDisplay, FScreen, 32, TrueColor, &Info)) {
    throw EBackendUnavailable("X display \"" + FDisplayName +
                              "\" offers no 24- or 32-bit TrueColor visual");
  }

  int FormatCount = 0;
  int BitsPerPixel = 0;
  if (XPixmapFormatValues* Formats = XListPixmapFormats(FDisplay, &FormatCount)) {
    for (int I = 0; I < FormatCount; ++I)
      if (Formats[I].depth == Info.depth)
        BitsPerPixel = Formats[I].bits_per_pixel;
    XFree(Formats);
  }
  FRed = ChannelOf(Info.red_mask);
  FGreen = ChannelOf(Info.green_mask);
  FBlue = ChannelOf(Info.blue_mask);
  if (BitsPerPixel != 32 || FRed.Bits != 8 || FGreen.Bits != 8 || FBlue.Bits != 8)
    throw EBackendUnavailable("X display \"" + FDisplayName + "\": the " +
                              std::to_string(Info.depth) +
                              "-bit TrueColor visual does not have 8-bit channels in 32-bit "
                              "pixels");

  FVisual = Info.visual;
  FDepth = Info.depth;
  FDirectPixels = FDepth == 24 && Info.red_mask == 0xFF0000 && Info.green_mask == 0x00FF00 &&
                  Info.blue_mask == 0x0000FF;
  if (FDepth == 32)
    FAlphaBits = 0xFFFFFFFFul & ~(Info.red_mask | Info.green_mask | Info.blue_mask);
  if (FVisual == Default) {
    FColormap = DefaultColormap(FDisplay, FScreen);
  } else {
    FColormap = XCreateColormap(FDisplay, FRoot, FVisual, AllocNone);
    FOwnColormap = true;
  }
}

void TX11Backend::TImpl::InstallSignalHandlers() {
  if (pipe2(FSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw EBackendUnavailable(std::string("cannot create the signal pipe: ") +
                              std::strerror(errno));
  FPreviousSignalWriteFd = gSignalWriteFd;
  gSignalWriteFd = FSignalPipe[1];
  struct sigaction Action {};
  Action.sa_handler = OnTerminateSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  for (int I = 0; I < 3; ++I) {
    // A signal ignored at start stays ignored: nohup ignores SIGHUP so that the program
    // outlives its terminal, and a shell ignores SIGINT for a program it starts in the
    // background.
    sigaction(kTerminateSignals[I], nullptr, &FPreviousActions[I]);
    if (FPreviousActions[I].sa_handler != SIG_IGN)
      sigaction(kTerminateSignals[I], &Action, nullptr);
  }
}

void TX11Backend::TImpl::RestoreSignalHandlers() {
  if (FSignalPipe[0] < 0)
    return;
  for (int I = 0; I < 3; ++I)
    sigaction(kTerminateSignals[I], &FPreviousActions[I], nullptr);
  gSignalWriteFd = FPreviousSignalWriteFd;
  close(FSignalPipe[0]);
  close(FSignalPipe[1]);
  FSignalPipe[0] = FSignalPipe[1] = -1;
}

// Typed text comes from an input method, which decodes in the program's character locale.
// A program that never chose one runs in "C"; it gets the user's, as every X toolkit does.
// Xlib reads the locale's definition files the first time it needs them, which costs a few
// milliseconds: this is done when the input method opens, or for a title that Latin-1 cannot
// hold, not before the first frame.
void TX11Backend::TImpl::ChooseLocale() {
  if (FLocaleChosen)
    return;
  FLocaleChosen = true;
  const char* Ctype = std::setlocale(LC_CTYPE, nullptr);
  if (Ctype && (std::strcmp(Ctype, "C") == 0 || std::strcmp(Ctype, "POSIX") == 0)) {
    if (!std::setlocale(LC_CTYPE, "") || !XSupportsLocale())
      std::setlocale(LC_CTYPE, "C");
  }
}

// Opening the input method reads the locale's whole compose table, which costs more time than
// the rest of start-up together and about a mebibyte of memory, and nothing needs it before
// the first key: it is opened at the first key event, and windows made before then get their
// input contexts at that moment.
void TX11Backend::TImpl::EnsureInputMethod() {
  if (FInputMethodOpened)
    return;
  FInputMethodOpened = true;
  ChooseLocale();
  OpenInputMethod();
  if (!FIm)
    return;
  for (auto& Entry : FWindows) {
    TWindow& W = *Entry.second;
    if (W.Gone || W.Ic)
      continue;
    CreateInputContext(W);
    if (W.Ic && W.Focused)
      XSetICFocus(W.Ic);
  }
}

void TX11Backend::TImpl::CreateInputContext(TWindow& W) {
  W.Ic = XCreateIC(FIm, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                   W.Handle, XNFocusWindow, W.Handle, nullptr);
  long FilterMask = 0;
  if (W.Ic && !XGetICValues(W.Ic, XNFilterEvents, &FilterMask, nullptr) && FilterMask)
    XSelectInput(FDisplay, W.Handle, kEventMask | FilterMask);
}

void TX11Backend::TImpl::OpenInputMethod() {
  if (!XSupportsLocale())
    return;
  XSetLocaleModifiers("");
  FIm = XOpenIM(FDisplay, nullptr, nullptr, nullptr);
  if (!FIm) {
    // XMODIFIERS may name an input method server that is not running: use the built-in one.
    XSetLocaleModifiers("@im=none");
    FIm = XOpenIM(FDisplay, nullptr, nullptr, nullptr);
  }
  if (!FIm)
    return;
  XIMStyles* Styles = nullptr;
  bool HasStyle = false;
  if (!XGetIMValues(FIm, XNQueryInputStyle, &Styles, nullptr) && Styles) {
    for (int I = 0; I < Styles->count_styles; ++I)
      if (Styles->supported_styles[I] == (XIMPreeditNothing | XIMStatusNothing))
        HasStyle = true;
    XFree(Styles);
  }
  if (!HasStyle) {
    XCloseIM(FIm);
    FIm = nullptr;
    return;
  }
  XIMCallback Destroyed{reinterpret_cast<XPointer>(this), OnInputMethodDestroyed};
  XSetIMValues(FIm, XNDestroyCallback, &Destroyed, nullptr);
}

// The input method server went away: its contexts are gone with it, keys fall back to
// XLookupString.
void TX11Backend::TImpl::OnInputMethodDestroyed(XIM, XPointer ClientData, XPointer) {
  TImpl* Self = reinterpret_cast<TImpl*>(ClientData);
  Self->FIm = nullptr;
  for (auto& Entry : Self->FWindows)
    Entry.second->Ic = nullptr;
}

// Event times are the server's; Now() continues from the last one seen with our own clock.
// The first one is taken by touching a property of a hidden window.
void TX11Backend::TImpl::ReadServerTime() {
  XSetWindowAttributes Attributes{};
  Attributes.event_mask = PropertyChangeMask;
  FTimestampWindow = XCreateWindow(FDisplay, FRoot, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                   CWEventMask, &Attributes);
  const unsigned char Byte = 0;
  XChangeProperty(FDisplay, FTimestampWindow, FAtoms[aPELKAROSH_TIMESTAMP], XA_INTEGER, 8,
                  PropModeReplace, &Byte, 1);
  XEvent Ev;
  XWindowEvent(FDisplay, FTimestampWindow, PropertyChangeMask, &Ev);
  NoteTime(Ev.xproperty.time);
}

TX11Backend::TImpl::TWindow& TX11Backend::TImpl::Find(TWindowId Id, const char* Operation) {
  auto It = FWindows.find(Window(Id));
  if (It == FWindows.end())
    throw EInvalidOperation(std::string(Operation) + ": no window with id " + std::to_string(Id));
  return *It->second;
}

TX11Backend::TImpl::TWindow* TX11Backend::TImpl::FindHandle(Window Handle) {
  auto It = FWindows.find(Handle);
  return It == FWindows.end() ? nullptr : It->second.get();
}

// The legacy property (WM_NAME, WM_ICON_NAME) in the legacy encodings, Latin-1 when it fits and
// compound text otherwise, for old window managers; the EWMH one in UTF-8 for the others.
// Latin-1 is written here, without Xlib's locale machinery.
void TX11Backend::TImpl::SetText(Window Handle, Atom Legacy, TAtom Net, const std::string& Text) {
  std::string Latin1;
  bool Fits = true;
  for (std::size_t Pos = 0; Fits && Pos < Text.size();) {
    const char32_t Code = NextCodePoint(Text, Pos);
    Fits = Code <= 0xFF;
    Latin1 += char(Code);
  }
  if (Fits) {
    XChangeProperty(FDisplay, Handle, Legacy, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Latin1.data()), int(Latin1.size()));
  } else {
    ChooseLocale();
    char* List[] = {const_cast<char*>(Text.c_str())};
    XTextProperty Property{};
    if (Xutf8TextListToTextProperty(FDisplay, List, 1, XStdICCTextStyle, &Property) >= Success) {
      XSetTextProperty(FDisplay, Handle, &Property, Legacy);
      XFree(Property.value);
    } else {
      XChangeProperty(FDisplay, Handle, Legacy, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(Text.data()), int(Text.size()));
    }
  }
  XChangeProperty(FDisplay, Handle, FAtoms[Net], FAtoms[aUTF8_STRING], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Text.data()), int(Text.size()));
}

// The title bar shows the caption; the task bar and the icon show the icon name, the
// application's title, and the caption only for a window that was given none.
void TX11Backend::TImpl::SetNames(TWindow& W, const std::string& Caption) {
  SetText(W.Handle, XA_WM_NAME, a_NET_WM_NAME, Caption);
  SetText(W.Handle, XA_WM_ICON_NAME, a_NET_WM_ICON_NAME,
          W.IconName.empty() ? Caption : W.IconName);
}

void TX11Backend::TImpl::SetIcon(Window Handle, const TBitmap& Icon) {
  // _NET_WM_ICON: width, height, then ARGB pixels; format 32 data is passed as longs.
  std::vector<long> Data;
  Data.reserve(2 + std::size_t(Icon.Width()) * Icon.Height());
  Data.push_back(Icon.Width());
  Data.push_back(Icon.Height());
  // A transparent icon leaves the pixels of its transparent colour see-through.
  const bool Keyed = Icon.Transparent();
  const TPixel Key = ColorToPixel(Icon.TransparentColor());
  for (int Y = 0; Y < Icon.Height(); ++Y) {
    const TPixel* Row = Icon.ScanLine(Y);
    for (int X = 0; X < Icon.Width(); ++X) {
      const TPixel P = Row[X] & 0xFFFFFF;
      Data.push_back(Keyed && P == Key ? 0L : long(0xFF000000ul | P));
    }
  }
  XChangeProperty(FDisplay, Handle, FAtoms[a_NET_WM_ICON], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(Data.data()), int(Data.size()));
}

// Position and size: the frame's outer corner at (Left, Top) as the user asked. A window the
// user cannot resize keeps its size, minimum and maximum alike. Only while it is maximised at the
// launcher's request may it grow: its maximum goes, and the frame's functions allow resizing and
// maximising (window managers such as openbox maximise nothing without them), while the frame's
// decorations still show no maximise box and no resize handles, so the user can do neither.
void TX11Backend::TImpl::SetFrameHints(TWindow& W) {
  XSizeHints* Size = XAllocSizeHints();
  Size->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  Size->x = W.Left;
  Size->y = W.Top;
  Size->width = W.NormalWidth;
  Size->height = W.NormalHeight;
  Size->win_gravity = NorthWestGravity;
  if (W.FixedSize) {
    Size->flags |= PMinSize;
    Size->min_width = W.NormalWidth;
    Size->min_height = W.NormalHeight;
    if (!W.SizeRelaxed) {
      Size->flags |= PMaxSize;
      Size->max_width = W.NormalWidth;
      Size->max_height = W.NormalHeight;
    }
  }
  XSetWMNormalHints(FDisplay, W.Handle, Size);
  XFree(Size);

  if (W.CloseBoxOnly) {
    const long Functions =
        kMwmFuncMove | kMwmFuncClose | (W.SizeRelaxed ? kMwmFuncResize | kMwmFuncMaximize : 0);
    const long Motif[5] = {kMwmHintsFunctions | kMwmHintsDecorations, Functions,
                           kMwmDecorBorder | kMwmDecorTitle, 0, 0};
    XChangeProperty(FDisplay, W.Handle, FAtoms[a_MOTIF_WM_HINTS], FAtoms[a_MOTIF_WM_HINTS], 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(Motif), 5);
  }
}

// _NET_WM_STATE changed: a window the launcher had maximised and the window manager now
// restores gets its fixed size back, at its place.
void TX11Backend::TImpl::NoteWindowState(TWindow& W) {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  bool Maximized = false;
  if (XGetWindowProperty(FDisplay, W.Handle, FAtoms[a_NET_WM_STATE], 0, 64, False, XA_ATOM, &Type,
                         &Format, &Count, &After, &Data) == Success &&
      Data) {
    const auto* States = reinterpret_cast<const unsigned long*>(Data);
    for (unsigned long I = 0; Format == 32 && I < Count; ++I)
      Maximized = Maximized || States[I] == FAtoms[a_NET_WM_STATE_MAXIMIZED_VERT] ||
                  States[I] == FAtoms[a_NET_WM_STATE_MAXIMIZED_HORZ];
    XFree(Data);
  }
  const bool Restored = W.Maximized && !Maximized;
  W.Maximized = Maximized;
  if (!Restored || !W.SizeRelaxed)
    return;
  W.SizeRelaxed = false;
  SetFrameHints(W);
  XMoveResizeWindow(FDisplay, W.Handle, W.Left, W.Top, unsigned(W.NormalWidth),
                    unsigned(W.NormalHeight));
}

// A window manager that follows EWMH names its check window on the root, and the check window
// names itself; a stale property left by a window manager that died fails the second test.
bool TX11Backend::TImpl::WindowManagerRunning() {
  auto ReadCheck = [this](Window W) -> Window {
    Atom Type = 0;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    Window Result = 0;
    if (XGetWindowProperty(FDisplay, W, FAtoms[a_NET_SUPPORTING_WM_CHECK], 0, 1, False, XA_WINDOW,
                           &Type, &Format, &Count, &After, &Data) == Success &&
        Data) {
      if (Type == XA_WINDOW && Format == 32 && Count == 1)
        Result = Window(*reinterpret_cast<unsigned long*>(Data));
      XFree(Data);
    }
    return Result;
  };
  const Window Check = ReadCheck(FRoot);
  if (!Check)
    return false;
  TErrorTrap Trap(FDisplay);
  const Window Self = ReadCheck(Check);
  return Trap.Finish() == 0 && Self == Check;
}

void TX11Backend::TImpl::FreeImage(TWindow& W) {
  if (!W.Image)
    return;
  if (W.ShmAttached) {
    // The server must be done with the segment before it goes.
    XShmDetach(FDisplay, &W.Shm);
    XSync(FDisplay, False);
    shmdt(W.Shm.shmaddr);
    W.Image->data = nullptr;
    W.ShmAttached = false;
  }
  XDestroyImage(W.Image);
  W.Image = nullptr;
  W.PutPending = false;
}

void TX11Backend::TImpl::MakeImage(TWindow& W, int Width, int Height) {
  FreeImage(W);
  if (FUseShm) {
    XImage* Image =
        XShmCreateImage(FDisplay, FVisual, FDepth, ZPixmap, nullptr, &W.Shm, Width, Height);
    if (Image) {
      const std::size_t Size = std::size_t(Image->bytes_per_line) * Height;
      W.Shm.shmid = shmget(IPC_PRIVATE, Size, IPC_CREAT | 0600);
      W.Shm.shmaddr = W.Shm.shmid >= 0 ? static_cast<char*>(shmat(W.Shm.shmid, nullptr, 0))
                                       : reinterpret_cast<char*>(-1);
      if (W.Shm.shmaddr != reinterpret_cast<char*>(-1)) {
        W.Shm.readOnly = False;
        Image->data = W.Shm.shmaddr;
        TErrorTrap Trap(FDisplay);
        const bool Attached = XShmAttach(FDisplay, &W.Shm);
        bool Failed = Trap.Finish() != 0 || !Attached;
        if (!Failed && !ServerSharesSegment(W)) {
          XShmDetach(FDisplay, &W.Shm);
          XSync(FDisplay, False);
          Failed = true;
        }
        // Marked for removal now, the segment goes when the last of us and the server lets
        // go of it, even if this process is killed.
        shmctl(W.Shm.shmid, IPC_RMID, nullptr);
        if (!Failed) {
          W.Image = Image;
          W.ShmAttached = true;
          return;
        }
        shmdt(W.Shm.shmaddr);
      } else if (W.Shm.shmid >= 0) {
        shmctl(W.Shm.shmid, IPC_RMID, nullptr);
      }
      Image->data = nullptr;
      XDestroyImage(Image);
    }
    // The server cannot reach our memory (another machine, or another namespace): send the
    // pixels in the requests from now on.
    FUseShm = false;
  }
  char* Data = static_cast<char*>(std::calloc(std::size_t(Width) * Height, 4));
  if (!Data)
    throw EInvalidGraphic("no memory for a " + std::to_string(Width) + " x " +
                          std::to_string(Height) + " window image");
  W.Image = XCreateImage(FDisplay, FVisual, FDepth, ZPixmap, 0, Data, Width, Height, 32, 0);
  if (!W.Image) {
    std::free(Data);
    throw EInvalidGraphic("cannot create a " + std::to_string(Width) + " x " +
                          std::to_string(Height) + " window image");
  }
  // The pixels are in our byte order; Xlib swaps them for a server of the other order.
  const std::uint32_t One = 1;
  const bool LittleEndian = *reinterpret_cast<const unsigned char*>(&One) == 1;
  W.Image->byte_order = LittleEndian ? LSBFirst : MSBFirst;
}

// A server in another IPC namespace (an X socket shared into a container) attaches whatever
// segment has our id there, or none: it shares ours only if a pixel it writes reaches us.
bool TX11Backend::TImpl::ServerSharesSegment(TWindow& W) {
  const unsigned long Colours = FVisual->red_mask | FVisual->green_mask | FVisual->blue_mask;
  const unsigned long Mark = 0x5A3C96ul & Colours;
  auto* First = reinterpret_cast<std::uint32_t*>(W.Shm.shmaddr);
  *First = std::uint32_t(~Mark & Colours);
  const Pixmap Source = XCreatePixmap(FDisplay, W.Handle, 1, 1, unsigned(FDepth));
  GC Gc = XCreateGC(FDisplay, Source, 0, nullptr);
  XSetForeground(FDisplay, Gc, Mark);
  XFillRectangle(FDisplay, Source, Gc, 0, 0, 1, 1);
  XImage* Pixel =
      XShmCreateImage(FDisplay, FVisual, unsigned(FDepth), ZPixmap, W.Shm.shmaddr, &W.Shm, 1, 1);
  bool Shared = false;
  if (Pixel) {
    TErrorTrap Trap(FDisplay);
    const bool Got = XShmGetImage(FDisplay, Source, Pixel, 0, 0, AllPlanes);
    Shared = Trap.Finish() == 0 && Got && (*First & Colours) == Mark;
    Pixel->data = nullptr;
    XDestroyImage(Pixel);
  }
  XFreeGC(FDisplay, Gc);
  XFreePixmap(FDisplay, Source);
  return Shared;
}

void TX11Backend::TImpl::WaitForPut(TWindow& W) {
  // Requests run in order, so once a round trip returns the server has read the segment.
  if (W.PutPending) {
    XSync(FDisplay, False);
    W.PutPending = false;
  }
}

void TX11Backend::TImpl::PutImage(TWindow& W, const TRect& R) {
  const TRect Part = IntersectRect(R, Bounds(0, 0, W.Image->width, W.Image->height));
  if (Part.IsEmpty())
    return;
  if (W.ShmAttached) {
    XShmPutImage(FDisplay, W.Handle, W.Gc, W.Image, Part.Left, Part.Top, Part.Left, Part.Top,
                 unsigned(Part.Width()), unsigned(Part.Height()), False);
    W.PutPending = true;
  } else {
    XPutImage(FDisplay, W.Handle, W.Gc, W.Image, Part.Left, Part.Top, Part.Left, Part.Top,
              unsigned(Part.Width()), unsigned(Part.Height()));
  }
}

// A window the window manager has just made larger than the last frame shows that frame at its
// top-left corner and this colour around it, until the program presents one of the new size.
void TX11Backend::TImpl::FillOutsideFrame(TWindow& W, const TRect& R) {
  const int FrameW = W.Image->width;
  const int FrameH = W.Image->height;
  const TRect Outside[] = {Rect(FrameW, 0, W.Width, W.Height), Rect(0, FrameH, FrameW, W.Height)};
  XSetForeground(FDisplay, W.Gc, W.FillPixel);
  for (const TRect& O : Outside) {
    const TRect Part = IntersectRect(O, R);
    if (!Part.IsEmpty())
      XFillRectangle(FDisplay, W.Handle, W.Gc, Part.Left, Part.Top, unsigned(Part.Width()),
                     unsigned(Part.Height()));
  }
}

void TX11Backend::TImpl::CopyPixels(TWindow& W, const TBitmap& Frame, const TRect& R) {
  XImage* Image = W.Image;
  auto Convert = [this](TPixel P) -> std::uint32_t {
    if (FDirectPixels)
      return P & 0xFFFFFFu;
    return std::uint32_t(((P >> 16) & 0xFF) << FRed.Shift | ((P >> 8) & 0xFF) << FGreen.Shift |
                         (P & 0xFF) << FBlue.Shift | FAlphaBits);
  };
  for (int Y = R.Top; Y < R.Bottom; ++Y) {
    const TPixel* Source = Frame.ScanLine(Y) + R.Left;
    auto* Target =
        reinterpret_cast<std::uint32_t*>(Image->data + std::size_t(Y) * Image->bytes_per_line) +
        R.Left;
    if (FDirectPixels)
      std::memcpy(Target, Source, std::size_t(R.Width()) * sizeof(TPixel));
    else
      std::transform(Source, Source + R.Width(), Target, Convert);
  }
  W.FillPixel = Convert(Frame.PixelAt(Frame.Width() - 1, Frame.Height() - 1));
}

void TX11Backend::TImpl::FreeWindow(TWindow& W) {
  const Window Handle = W.Handle;
  if (W.Ic)
    XDestroyIC(W.Ic);
  FreeImage(W);
  if (W.Gc)
    XFreeGC(FDisplay, W.Gc);
  if (!W.Gone)
    XDestroyWindow(FDisplay, Handle);
  gOwnWindows.erase(Handle);
  XFlush(FDisplay);
  FWindows.erase(Handle);
}

bool TX11Backend::TImpl::DrainSignals() {
  char Bytes[64];
  bool Any = false;
  while (read(FSignalPipe[0], Bytes, sizeof Bytes) > 0)
    Any = true;
  return Any;
}

void TX11Backend::TImpl::NoteTime(Time T) {
  FServerTime = std::uint32_t(T);
  FServerTimeLocal = MonotonicMs();
}

TInputEvent TX11Backend::TImpl::MakeEvent(TInputEvent::TKind Kind, const TWindow& W, Time T) {
  TInputEvent E;
  E.Kind = Kind;
  E.Window = TWindowId(W.Handle);
  if (T != CurrentTime) {
    NoteTime(T);
    E.Time = std::uint32_t(T);
  } else {
    E.Time = FServerTime + (MonotonicMs() - FServerTimeLocal);
  }
  return E;
}

// Translation of X events (the Expose and Map bookkeeping is ours alone):
//
//   X event                   reported as                  notes
//   ButtonPress/Release 1..3  ButtonDown/ButtonUp          4..7 (the wheel) are not reported;
//                                                          a press takes the keyboard focus
//                                                          when no window manager gives it
//   MotionNotify              MouseMove                    a run of motions becomes the last;
//                                                          none for an unchanged position
//   EnterNotify               MouseMove at the entry point
//   LeaveNotify               PointerLeave                 not while a button is held: the
//                                                          implicit grab goes on reporting
//                                                          motion, and the leave is reported
//                                                          after the last release outside
//   FocusIn/FocusOut          FocusIn/FocusOut             of the top-level window only, once;
//                                                          also with pointer detail (the
//                                                          focus follows the pointer)
//   KeyPress                  KeyDown, then Char           Repeat when the key is already down
//   KeyRelease                KeyUp
//   ClientMessage             CloseRequest                 WM_DELETE_WINDOW; _NET_WM_PING is
//                                                          answered here
//   DestroyNotify             CloseRequest                 destroyed by another client
//   ConfigureNotify           SizeChanged                  only when the size changes
//   PropertyNotify            (nothing)                    _NET_WM_STATE: a restore from the
//                                                          launcher's maximised state fixes
//                                                          the size again
void TX11Backend::TImpl::Translate(XEvent& Ev) {
  switch (Ev.type) {
  case ButtonPress:
  case ButtonRelease: {
    TWindow* W = FindHandle(Ev.xbutton.window);
    const unsigned Number = Ev.xbutton.button;
    if (!W || Number < Button1 || Number > Button3)
      return;
    TInputEvent E =
        MakeEvent(Ev.type == ButtonPress ? TInputEvent::ButtonDown : TInputEvent::ButtonUp, *W,
                  Ev.xbutton.time);
    E.Button = Number == Button1 ? mbLeft : Number == Button2 ? mbMiddle : mbRight;
    E.X = Ev.xbutton.x;
    E.Y = Ev.xbutton.y;
    E.Shift = XStateToShiftState(Ev.xbutton.state);
    FQueue.push_back(E);
    const bool Inside = Bounds(0, 0, W->Width, W->Height).Contains({E.X, E.Y});
    if (Ev.type == ButtonPress) {
      W->PointerInside = W->PointerInside || Inside;
      // The press activates the window; with no window manager to give it the keyboard too,
      // the window takes it itself, as a window manager would on the click.
      if (!W->Focused && !W->Gone && !WindowManagerRunning()) {
        TErrorTrap Trap(FDisplay);
        XSetInputFocus(FDisplay, W->Handle, RevertToParent, Ev.xbutton.time);
      }
    } else {
      const unsigned Released = Button1Mask << (Number - Button1);
      if ((Ev.xbutton.state & kButtonMasks & ~Released) == 0 && !Inside && W->PointerInside) {
        W->PointerInside = false;
        FHasLastMove = false;
        TInputEvent Leave = E;
        Leave.Kind = TInputEvent::PointerLeave;
        Leave.Shift = 0;
        FQueue.push_back(Leave);
      }
    }
    return;
  }
  case MotionNotify: {
    TWindow* W = FindHandle(Ev.xmotion.window);
    if (!W)
      return;
    // Only motions that follow each other directly merge; one after a press stays after it.
    while (XEventsQueued(FDisplay, QueuedAfterReading) > 0) {
      XEvent Next;
      XPeekEvent(FDisplay, &Next);
      if (Next.type != MotionNotify || Next.xmotion.window != Ev.xmotion.window ||
          Next.xmotion.state != Ev.xmotion.state)
        break;
      XNextEvent(FDisplay, &Ev);
    }
    TInputEvent E = MakeEvent(TInputEvent::MouseMove, *W, Ev.xmotion.time);
    E.X = Ev.xmotion.x;
    E.Y = Ev.xmotion.y;
    E.Shift = XStateToShiftState(Ev.xmotion.state);
    if (Bounds(0, 0, W->Width, W->Height).Contains({E.X, E.Y}))
      W->PointerInside = true;
    PushMove(E);
    return;
  }
  case EnterNotify: {
    TWindow* W = FindHandle(Ev.xcrossing.window);
    if (!W || Ev.xcrossing.detail == NotifyInferior)
      return;
    TInputEvent E = MakeEvent(TInputEvent::MouseMove, *W, Ev.xcrossing.time);
    E.X = Ev.xcrossing.x;
    E.Y = Ev.xcrossing.y;
    E.Shift = XStateToShiftState(Ev.xcrossing.state);
    W->PointerInside = true;
    PushMove(E);
    return;
  }
  case LeaveNotify: {
    TWindow* W = FindHandle(Ev.xcrossing.window);
    if (!W || Ev.xcrossing.detail == NotifyInferior || (Ev.xcrossing.state & kButtonMasks) ||
        !W->PointerInside)
      return;
    W->PointerInside = false;
    FHasLastMove = false;
    TInputEvent E = MakeEvent(TInputEvent::PointerLeave, *W, Ev.xcrossing.time);
    E.X = Ev.xcrossing.x;
    E.Y = Ev.xcrossing.y;
    E.Shift = XStateToShiftState(Ev.xcrossing.state);
    FQueue.push_back(E);
    return;
  }
  case FocusIn:
  case FocusOut: {
    // Pointer detail comes while the keyboard focus is the pointer root (no window manager, or
    // one that died) or the root window: keys then go to the window under the pointer, so the
    // pointer entering or leaving ours gains or loses them like any other focus change.
    TWindow* W = FindHandle(Ev.xfocus.window);
    if (!W || Ev.xfocus.detail == NotifyInferior)
      return;
    const bool In = Ev.type == FocusIn;
    if (W->Focused == In)
      return;
    W->Focused = In;
    if (W->Ic)
      (In ? XSetICFocus : XUnsetICFocus)(W->Ic);
    if (!In)
      FKeysDown.reset(); // their releases go to the window that has the focus now
    FQueue.push_back(MakeEvent(In ? kKindFocusIn : kKindFocusOut, *W, CurrentTime));
    return;
  }
  case KeyPress:
  case KeyRelease: {
    if (TWindow* W = FindHandle(Ev.xkey.window))
      TranslateKey(*W, Ev.xkey);
    return;
  }
  case ClientMessage: {
    TWindow* W = FindHandle(Ev.xclient.window);
    if (!W || Ev.xclient.message_type != FAtoms[aWM_PROTOCOLS] || Ev.xclient.format != 32)
      return;
    const Atom Protocol = Atom(Ev.xclient.data.l[0]);
    if (Protocol == FAtoms[aWM_DELETE_WINDOW])
      FQueue.push_back(MakeEvent(TInputEvent::CloseRequest, *W, CurrentTime));
    else if (Protocol == FAtoms[a_NET_WM_PING])
      AnswerPing(Ev.xclient);
    return;
  }
  case Expose: {
    TWindow* W = FindHandle(Ev.xexpose.window);
    if (!W || !W->Image)
      return;
    const TRect R = Bounds(Ev.xexpose.x, Ev.xexpose.y, Ev.xexpose.width, Ev.xexpose.height);
    PutImage(*W, R);
    FillOutsideFrame(*W, R);
    return;
  }
  case MapNotify: {
    TWindow* W = FindHandle(Ev.xmap.window);
    if (W && W->FocusOnMap) {
      // Nobody else gives the focus without a window manager; without it keys would follow
      // the pointer.
      W->FocusOnMap = false;
      TErrorTrap Trap(FDisplay);
      XSetInputFocus(FDisplay, W->Handle, RevertToParent, CurrentTime);
    }
    return;
  }
  case DestroyNotify: {
    // Our own windows leave FWindows before the server destroys them, so this one was
    // destroyed by someone else (a tool, a failing window manager): the program is asked to
    // close it, as with the close box, and nothing more goes to it.
    TWindow* W = FindHandle(Ev.xdestroywindow.window);
    if (!W || Ev.xdestroywindow.event != Ev.xdestroywindow.window || W->Gone)
      return;
    W->Gone = true;
    W->PutPending = false;
    if (W->Ic) {
      XDestroyIC(W->Ic);
      W->Ic = nullptr;
    }
    FQueue.push_back(MakeEvent(TInputEvent::CloseRequest, *W, CurrentTime));
    return;
  }
  case ConfigureNotify: {
    TWindow* W = FindHandle(Ev.xconfigure.window);
    if (!W)
      return;
    W->Width = Ev.xconfigure.width;
    W->Height = Ev.xconfigure.height;
    if (W->Width != W->ReportedWidth || W->Height != W->ReportedHeight) {
      W->ReportedWidth = W->Width;
      W->ReportedHeight = W->Height;
      TInputEvent E = MakeEvent(TInputEvent::SizeChanged, *W, CurrentTime);
      E.Width = W->Width;
      E.Height = W->Height;
      FQueue.push_back(E);
    }
    return;
  }
  case PropertyNotify: {
    TWindow* W = FindHandle(Ev.xproperty.window);
    if (W && !W->Gone && Ev.xproperty.atom == FAtoms[a_NET_WM_STATE])
      NoteWindowState(*W);
    return;
  }
  case MappingNotify:
    if (Ev.xmapping.request == MappingKeyboard || Ev.xmapping.request == MappingModifier)
      XRefreshKeyboardMapping(&Ev.xmapping);
    return;
  default:
    return;
  }
}

void TX11Backend::TImpl::PushMove(const TInputEvent& E) {
  if (FHasLastMove && FLastMove.Window == E.Window && FLastMove.X == E.X && FLastMove.Y == E.Y &&
      FLastMove.Shift == E.Shift)
    return;
  FLastMove = E;
  FHasLastMove = true;
  FQueue.push_back(E);
}

void TX11Backend::TImpl::TranslateKey(TWindow& W, XKeyEvent& Key) {
  const unsigned Code = Key.keycode & 0xFF;
  if (Key.type == KeyRelease) {
    if (IsRepeatRelease(Key))
      return;
    FKeysDown.reset(Code);
  }
  // The unshifted keysym names the key: Shift+Tab is still VK_TAB, Shift+1 still '1'.
  const KeySym Sym = XLookupKeysym(&Key, 0);
  TInputEvent E =
      MakeEvent(Key.type == KeyPress ? TInputEvent::KeyDown : TInputEvent::KeyUp, W, Key.time);
  E.Key = KeySymToVirtualKey(Sym);
  E.Shift = XStateToShiftState(Key.state);
  if (Key.type == KeyRelease) {
    FQueue.push_back(E);
    return;
  }
  E.Repeat = FKeysDown.test(Code);
  FKeysDown.set(Code);
  FQueue.push_back(E);
  std::string Text = LookupText(W, Key);
  // Delete gives DEL (0x7F), which no text control should insert.
  if (!Text.empty() && Text != "\x7f") {
    TInputEvent C = E;
    C.Kind = TInputEvent::Char;
    C.Key = 0;
    C.Repeat = false;
    C.Text = std::move(Text);
    FQueue.push_back(std::move(C));
  }
}

// A server without detectable auto-repeat sends a release and a press with the same time for
// each repeat of a held key: the pair is a repeat, not a release. The server writes the two
// together, but they may still reach us in two reads: with nothing after the release yet, the
// press is waited for a moment (kRepeatPairWaitMs), on such a server only.
bool TX11Backend::TImpl::IsRepeatRelease(const XKeyEvent& Key) {
  if (XEventsQueued(FDisplay, QueuedAfterReading) == 0) {
    if (FDetectableRepeat)
      return false;
    pollfd Connection{ConnectionNumber(FDisplay), POLLIN, 0};
    if (poll(&Connection, 1, kRepeatPairWaitMs) <= 0 ||
        XEventsQueued(FDisplay, QueuedAfterReading) == 0)
      return false;
  }
  XEvent Next;
  XPeekEvent(FDisplay, &Next);
  return Next.type == KeyPress && Next.xkey.keycode == Key.keycode && Next.xkey.time == Key.time;
}

std::string TX11Backend::TImpl::LookupText(TWindow& W, XKeyEvent& Key) {
  KeySym Sym = NoSymbol;
  if (W.Ic) {
    char Buffer[64];
    Status State = 0;
    int Length = Xutf8LookupString(W.Ic, &Key, Buffer, sizeof Buffer, &Sym, &State);
    if (State == XBufferOverflow) {
      std::string Long(std::size_t(Length), '\0');
      Length = Xutf8LookupString(W.Ic, &Key, Long.data(), Length, &Sym, &State);
      if (State == XLookupChars || State == XLookupBoth)
        return Long.substr(0, std::size_t(std::max(Length, 0)));
      return {};
    }
    if (State == XLookupChars || State == XLookupBoth)
      return std::string(Buffer, std::size_t(std::max(Length, 0)));
    return {};
  }
  char Buffer[32];
  const int Length = XLookupString(&Key, Buffer, sizeof Buffer, &Sym, nullptr);
  return Latin1ToUtf8(Buffer, Length);
}

// _NET_WM_PING: the window manager asks whether we still answer; the reply is the same message
// sent back to the root window.
void TX11Backend::TImpl::AnswerPing(const XClientMessageEvent& Message) {
  XEvent Reply{};
  Reply.xclient = Message;
  Reply.xclient.window = FRoot;
  XSendEvent(FDisplay, FRoot, False, SubstructureNotifyMask | SubstructureRedirectMask, &Reply);
  XFlush(FDisplay);
}

// ---------------------------------------------------------------------------------------------

TX11Backend::TX11Backend(const std::string& DisplayName)
    : FImpl(std::make_unique<TImpl>(DisplayName)) {}

TX11Backend::~TX11Backend() = default;

std::string TX11Backend::DisplayName() const {
  return FImpl->FDisplayName;
}

bool TX11Backend::UsesSharedMemory() const {
  return FImpl->FUseShm;
}

TWindowId TX11Backend::CreateWindow(const TWindowParams& Params) {
  TImpl& I = *FImpl;
  Display* Dpy = I.FDisplay;
  if (Params.ClientWidth <= 0 || Params.ClientHeight <= 0 || Params.ClientWidth > 32767 ||
      Params.ClientHeight > 32767)
    throw EInvalidOperation("CreateWindow: client size " + std::to_string(Params.ClientWidth) +
                            " x " + std::to_string(Params.ClientHeight) +
                            " is not between 1 and 32767");
  if (Params.Icon && std::int64_t(Params.Icon->Width()) * Params.Icon->Height() > 1024 * 1024)
    throw EInvalidGraphic("CreateWindow: the icon of " + std::to_string(Params.Icon->Width()) +
                          " x " + std::to_string(Params.Icon->Height()) +
                          " pixels is larger than 1024 x 1024");
  Window Owner = 0;
  if (Params.TransientFor)
    Owner = I.Find(Params.TransientFor, "CreateWindow (TransientFor)").Handle;

  auto W = std::make_unique<TImpl::TWindow>();
  W->ShowState = Params.ShowState;
  W->Left = Params.Left;
  W->Top = Params.Top;
  W->NormalWidth = W->Width = W->ReportedWidth = Params.ClientWidth;
  W->NormalHeight = W->Height = W->ReportedHeight = Params.ClientHeight;
  W->FixedSize = !Params.Resizable;
  W->CloseBoxOnly = Params.CloseBoxOnly;
  W->SizeRelaxed = W->FixedSize && Params.ShowState == TShowState::Maximized;

  XSetWindowAttributes Attributes{};
  // No background: we present every pixel, and the server painting one first would flicker.
  Attributes.background_pixmap = None;
  Attributes.border_pixel = 0;
  Attributes.colormap = I.FColormap;
  Attributes.event_mask = kEventMask;
  Attributes.bit_gravity = NorthWestGravity;
  W->Handle = XCreateWindow(Dpy, I.FRoot, Params.Left, Params.Top, unsigned(Params.ClientWidth),
                            unsigned(Params.ClientHeight), 0, I.FDepth, InputOutput, I.FVisual,
                            CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask | CWBitGravity,
                            &Attributes);
  const Window Handle = W->Handle;
  W->Gc = XCreateGC(Dpy, Handle, 0, nullptr);

  I.SetFrameHints(*W);

  XClassHint Class{};
  Class.res_name = const_cast<char*>(Params.InstanceName.c_str());
  Class.res_class = const_cast<char*>(Params.ClassName.c_str());
  XSetClassHint(Dpy, Handle, &Class);

  W->IconName = Params.IconName;
  I.SetNames(*W, Params.Caption);

  const long Pid = long(getpid());
  XChangeProperty(Dpy, Handle, I.FAtoms[a_NET_WM_PID], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Pid), 1);
  char Host[256] = "";
  if (gethostname(Host, sizeof Host - 1) == 0)
    XChangeProperty(Dpy, Handle, I.FAtoms[aWM_CLIENT_MACHINE], XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(Host), int(std::strlen(Host)));

  if (Params.Icon && !Params.Icon->Empty())
    I.SetIcon(Handle, *Params.Icon);

  const long Type =
      long(I.FAtoms[Owner ? a_NET_WM_WINDOW_TYPE_DIALOG : a_NET_WM_WINDOW_TYPE_NORMAL]);
  XChangeProperty(Dpy, Handle, I.FAtoms[a_NET_WM_WINDOW_TYPE], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&Type), 1);
  if (Owner)
    XSetTransientForHint(Dpy, Handle, Owner);

  Atom Protocols[] = {I.FAtoms[aWM_DELETE_WINDOW], I.FAtoms[a_NET_WM_PING]};
  XSetWMProtocols(Dpy, Handle, Protocols, 2);

  if (I.FIm)
    I.CreateInputContext(*W);

  gOwnWindows.insert(Handle);
  I.FWindows.emplace(Handle, std::move(W));
  XFlush(Dpy);
  return TWindowId(Handle);
}

void TX11Backend::DestroyWindow(TWindowId AWindow) {
  TImpl& I = *FImpl;
  I.FreeWindow(I.Find(AWindow, "DestroyWindow"));
  if (I.FLastMove.Window == AWindow)
    I.FHasLastMove = false;
  // Events already taken for it would name a window that no longer exists.
  std::erase_if(I.FQueue, [AWindow](const TInputEvent& E) { return E.Window == AWindow; });
}

void TX11Backend::ShowWindow(TWindowId AWindow) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "ShowWindow");
  Display* Dpy = I.FDisplay;
  if (W.Gone)
    return;
  if (!W.Shown) {
    W.Shown = true;
    XWMHints* Hints = XAllocWMHints();
    Hints->flags = InputHint | StateHint;
    Hints->input = True;
    Hints->initial_state = W.ShowState == TShowState::Minimized ? IconicState : NormalState;
    XSetWMHints(Dpy, W.Handle, Hints);
    XFree(Hints);
    if (W.ShowState == TShowState::Maximized) {
      const long States[2] = {long(I.FAtoms[a_NET_WM_STATE_MAXIMIZED_VERT]),
                              long(I.FAtoms[a_NET_WM_STATE_MAXIMIZED_HORZ])};
      XChangeProperty(Dpy, W.Handle, I.FAtoms[a_NET_WM_STATE], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(States), 2);
    }
    W.FocusOnMap = !I.WindowManagerRunning();
  }
  XMapRaised(Dpy, W.Handle);
  XFlush(Dpy);
}

void TX11Backend::SetCaption(TWindowId AWindow, const std::string& Caption) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "SetCaption");
  if (W.Gone)
    return;
  I.SetNames(W, Caption);
  XFlush(I.FDisplay);
}

void TX11Backend::Present(TWindowId AWindow, const TBitmap& Frame, const TRect& Dirty) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "Present");
  if (Frame.Empty() || W.Gone)
    return;
  TRect Part = IntersectRect(Dirty, Bounds(0, 0, Frame.Width(), Frame.Height()));
  bool Whole = false;
  if (!W.Image || W.Image->width != Frame.Width() || W.Image->height != Frame.Height()) {
    I.MakeImage(W, Frame.Width(), Frame.Height());
    Part = Bounds(0, 0, Frame.Width(), Frame.Height());
    Whole = true;
  }
  if (Part.IsEmpty())
    return;
  I.WaitForPut(W);
  I.CopyPixels(W, Frame, Part);
  I.PutImage(W, Part);
  if (Whole)
    I.FillOutsideFrame(W, Bounds(0, 0, W.Width, W.Height));
  // No flush of its own: the loop flushes before it waits (WaitForEvent), a few microseconds
  // from here, and the next present's round trip flushes too; a write to the server less per
  // frame.
}

bool TX11Backend::NextEvent(TInputEvent& Event) {
  TImpl& I = *FImpl;
  if (I.DrainSignals()) {
    TInputEvent T;
    T.Kind = TInputEvent::Terminate;
    T.Time = Now();
    I.FQueue.push_front(T);
  }
  while (I.FQueue.empty() && XPending(I.FDisplay) > 0) {
    XEvent Ev;
    XNextEvent(I.FDisplay, &Ev);
    if ((Ev.type == KeyPress || Ev.type == KeyRelease) && !I.FInputMethodOpened) {
      // Xlib's keyboard map is brought up to date for this key first: opening the input method
      // takes milliseconds, and a map read after that could already differ from the one the
      // key was pressed under (a tool that maps a key for one press and maps it back).
      XKeysymToKeycode(I.FDisplay, XK_space);
      I.EnsureInputMethod();
    }
    // The input method takes the key events it composes (dead keys, compose sequences).
    if (XFilterEvent(&Ev, None))
      continue;
    I.Translate(Ev);
  }
  if (I.FQueue.empty())
    return false;
  Event = std::move(I.FQueue.front());
  I.FQueue.pop_front();
  return true;
}

void TX11Backend::WaitForEvent() {
  TImpl& I = *FImpl;
  XFlush(I.FDisplay);
  if (!I.FQueue.empty() || XPending(I.FDisplay) > 0)
    return;
  pollfd Fds[2] = {{ConnectionNumber(I.FDisplay), POLLIN, 0}, {I.FSignalPipe[0], POLLIN, 0}};
  // An interrupted poll returns too: a signal that matters has written to the pipe by then.
  poll(Fds, 2, -1);
}

std::uint32_t TX11Backend::Now() const {
  return FImpl->FServerTime + (MonotonicMs() - FImpl->FServerTimeLocal);
}

std::unique_ptr<TBackend> CreateX11Backend() {
  return std::make_unique<TX11Backend>();
}

// ---------------------------------------------------------------------------------------------

unsigned KeySymToVirtualKey(unsigned long Sym) {
  if (Sym >= XK_a && Sym <= XK_z)
    return 'A' + unsigned(Sym - XK_a);
  if (Sym >= XK_A && Sym <= XK_Z)
    return 'A' + unsigned(Sym - XK_A);
  if (Sym >= XK_0 && Sym <= XK_9)
    return '0' + unsigned(Sym - XK_0);
  if (Sym >= XK_F1 && Sym <= XK_F24)
    return VK_F1 + unsigned(Sym - XK_F1);
  switch (Sym) {
  case XK_space:
    return VK_SPACE;
  case XK_Return:
  case XK_KP_Enter:
    return VK_RETURN;
  case XK_Tab:
  case XK_ISO_Left_Tab:
    return VK_TAB;
  case XK_Escape:
    return VK_ESCAPE;
  case XK_BackSpace:
    return VK_BACK;
  case XK_Left:
  case XK_KP_Left:
    return VK_LEFT;
  case XK_Up:
  case XK_KP_Up:
    return VK_UP;
  case XK_Right:
  case XK_KP_Right:
    return VK_RIGHT;
  case XK_Down:
  case XK_KP_Down:
    return VK_DOWN;
  case XK_Home:
  case XK_KP_Home:
    return VK_HOME;
  case XK_End:
  case XK_KP_End:
    return VK_END;
  case XK_Prior:
  case XK_KP_Prior:
    return VK_PRIOR;
  case XK_Next:
  case XK_KP_Next:
    return VK_NEXT;
  case XK_Insert:
  case XK_KP_Insert:
    return VK_INSERT;
  case XK_Delete:
  case XK_KP_Delete:
    return VK_DELETE;
  case XK_Shift_L:
  case XK_Shift_R:
    return VK_SHIFT;
  case XK_Control_L:
  case XK_Control_R:
    return VK_CONTROL;
  case XK_Alt_L:
  case XK_Alt_R:
  case XK_Meta_L:
  case XK_Meta_R:
    return VK_MENU;
  case XK_Pause:
    return VK_PAUSE;
  case XK_Caps_Lock:
    return VK_CAPITAL;
  case XK_Num_Lock:
    return VK_NUMLOCK;
  case XK_Scroll_Lock:
    return VK_SCROLL;
  case XK_Super_L:
    return VK_LWIN;
  case XK_Menu:
    return VK_APPS;
  default:
    return 0;
  }
}

TShiftState XStateToShiftState(unsigned State) {
  TShiftState Shift = 0;
  if (State & ShiftMask)
    Shift |= ssShift;
  if (State & ControlMask)
    Shift |= ssCtrl;
  if (State & Mod1Mask)
    Shift |= ssAlt;
  if (State & Button1Mask)
    Shift |= ssLeft;
  if (State & Button2Mask)
    Shift |= ssMiddle;
  if (State & Button3Mask)
    Shift |= ssRight;
  return Shift;
}
