#pragma once
// The X11 backend's private header, shared by its files and by nothing else:
//
//   X11Library.cpp  libX11, opened at run time (its calls keep their names: X11Library.h)
//   X11Display.cpp  the connection, the visual, atoms, the protocol error trap, the termination
//                   signals and the clock
//   X11Window.cpp   top-level windows: creation, size and frame hints, names, icon, show state
//   X11Present.cpp  frames on the screen: the window's image, shared memory, exposure
//   X11Input.cpp    X events turned into TInputEvent, the locale and the input method
//   X11Session.cpp  X session management: the session's end closes the program
//   X11KeyMap.cpp   keysyms and modifier masks turned into virtual keys and shift states
//
// What it implements: ICCCM and EWMH top-level windows (position and size hints, class, names
// and icon names in Latin-1, compound text and UTF-8, the icon, WM_DELETE_WINDOW and
// _NET_WM_PING, the start-up show state, the Motif frame hints, transient dialogs), frames on
// any TrueColor visual (its pixels in 8, 16 or 32 bits) through MIT-SHM or plain requests,
// mouse, keyboard (with the locale's input method), focus, close and size-change events, the
// session's termination signals and its manager's Die (XSMP), and integer magnification for
// high-density screens (X11Scale.h chooses the scale: windows, icons and frames are magnified by
// it, pointer positions divided by it).
//
// What it does not yet:
// - FIXME: a lost connection (the server ends) still goes to Xlib's I/O error handler, which
//   prints one line and exits with 1; the seam has no event to report it instead.
// - FIXME: the wheel (buttons 4 to 7) is not reported; the seam has no wheel event.
// - FIXME: input methods get no preedit or status area (XIMPreeditNothing only), so one that
//   composes on the spot cannot show what it composes.
// - FIXME: no selections or clipboard, no drag and drop.
// - FIXME: the scale of a high-density screen is chosen once at start; a desktop that changes
//   it later (a new Gdk/WindowScalingFactor) is not followed until the program starts again.
#include <bitset>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <signal.h>

#include "backend/DescriptorWatches.h"
#include "backend/Magnify.h"
#include "backend/TerminationSignals.h"
#include "backend/x11/X11Backend.h"
#include "backend/x11/X11PixelFormat.h"
#include "backend/x11/X11Scale.h"
#include "graphics/Bitmap.h"
#include "graphics/Color.h"
#include "graphics/Rect.h"
#include "system/Utf8.h"

namespace x11 {
// Xlib names two of its event types FocusIn and FocusOut with macros, so the event kinds of the
// same names are taken here, before Xlib is included.
constexpr TInputEvent::TKind kKindFocusIn = TInputEvent::FocusIn;
constexpr TInputEvent::TKind kKindFocusOut = TInputEvent::FocusOut;
} // namespace x11

// Xlib comes after our own headers: its macros (None, Bool, True, False, Status, FocusIn, ...)
// must not reach them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>

#include "backend/x11/X11SessionLibrary.h"
#include "backend/x11/X11ShmLibrary.h"
// Last: it makes the Xlib calls macros, which no header may see before.
#include "backend/x11/X11Library.h"

namespace x11 {

// Protocol errors. Xlib's default handler ends the program on any error; ours reports it on
// stderr and goes on, and a trap collects the errors of one request whose failure we expect
// (attaching shared memory to a remote server, reading a window that may be gone).
inline int (*gPreviousErrorHandler)(Display*, XErrorEvent*) = nullptr;
inline bool gTrapping = false;
inline int gTrappedError = 0;
// The windows the backends have created and not yet destroyed themselves.
inline std::set<XID> gOwnWindows;

int OnXError(Display* Dpy, XErrorEvent* Error);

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

// Milliseconds of a clock that never jumps.
std::uint32_t MonotonicMs();

constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;

// The atoms the backend speaks, interned in one round trip (those the protocol predefines, such
// as WM_CLIENT_MACHINE, are not asked for: Xatom.h has them).
enum TAtom {
  aWM_PROTOCOLS,
  aWM_DELETE_WINDOW,
  aUTF8_STRING,
  a_NET_WM_NAME,
  a_NET_WM_ICON_NAME,
  a_NET_WM_PID,
  a_NET_WM_ICON,
  a_NET_WM_PING,
  aWM_STATE,
  a_NET_WM_STATE,
  a_NET_WM_STATE_MAXIMIZED_VERT,
  a_NET_WM_STATE_MAXIMIZED_HORZ,
  a_NET_WM_WINDOW_TYPE,
  a_NET_WM_WINDOW_TYPE_NORMAL,
  a_NET_WM_WINDOW_TYPE_DIALOG,
  a_NET_SUPPORTING_WM_CHECK,
  a_MOTIF_WM_HINTS,
  a_XSETTINGS_SCREEN, // _XSETTINGS_S<screen>: owned by the settings manager of our screen
  a_XSETTINGS_SETTINGS,
  kAtomCount
};

extern const char* const kAtomNames[kAtomCount];

} // namespace x11

// The backend's state, kept out of the public header so that Xlib's types stay in the backend.
struct TX11Backend::TImpl {
  // One top-level window and the copy of its last frame, kept in the server's pixel format.
  struct TWindow {
    Window Handle = 0;
    std::string IconName; // the task bar's text; empty: the caption
    TShowState ShowState = TShowState::Normal;
    GC Gc = nullptr;
    XIC Ic = nullptr;
    // Sizes and places are in device pixels (design pixels times FScale) unless said otherwise.
    int Width = 0; // current client size, as the server last told it
    int Height = 0;
    int ReportedWidth = 0; // the client size the program was last told of, in design pixels
    int ReportedHeight = 0;
    int Left = 0; // where the frame's outer corner goes, and the size the window is made with
    int Top = 0;
    int NormalWidth = 0;
    int NormalHeight = 0;
    bool FixedSize = false;    // the user cannot resize it: the size hints hold it at its size
    bool CloseBoxOnly = false; // a dialog frame: title and close box
    bool SizeRelaxed = false;  // maximised at the launcher's request: the hints let it grow
    bool Maximized = false;    // as _NET_WM_STATE says
    bool Iconic = false;       // as WM_STATE says (and as the program was last told)
    XImage* Image = nullptr;   // the last frame, magnified; null before the first Present
    // A first frame given as its parts (PresentLayers) stands in for Image until the start-up is
    // finished: FillPixel over the frame, then each layer's pixels, put together by the server.
    // The layers' bitmaps share the controls' buffers, which their images show as they are.
    struct TLayer {
      TBitmap Pixels;
      XImage* Image = nullptr;
      TRect Area; // in the frame, in device pixels (the layers come at 1x only)
      TPoint Source;
    };
    std::vector<TLayer> Layers;
    int LayersWidth = 0; // the frame's size; 0 when there is no frame of parts
    int LayersHeight = 0;
    XShmSegmentInfo Shm{};
    bool ShmAttached = false;
    bool PutPending = false;     // a shared-memory put the server may still be reading
    unsigned long FillPixel = 0; // paints the part of a larger window that the frame misses
    bool Shown = false;
    // Exposures the server made before it took the request of this serial are covered by it:
    // the put of the whole first frame, right behind the map.
    unsigned long CoveredBefore = 0;
    bool Gone = false;       // destroyed by another client: nothing more is drawn or asked of it
    bool FocusOnMap = false; // at its first map: take the focus unless a window manager gives it
    bool MapSeen = false;    // its first MapNotify has come
    bool Focused = false;
    // The keyboard comes to the window only while the pointer is in it: the focus is on the
    // root or the pointer root, so the pointer's leaving takes it away without a FocusOut.
    bool FocusFromPointer = false;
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
  x11::TPixelFormat FFormat;  // the visual's masks and pixel size
  bool FUseShm = false;
  TShmLibrary FShm; // filled when the server is first asked about shared memory
  // The session manager's connection (X11Session.cpp), made after the first frame; null when
  // there is none.
  TSessionLibrary FSession;
  SmcConn FSessionConnection = nullptr;
  int FSessionFd = -1;
  // Whether the first frame has been shown and what it did not wait for (shared memory,
  // detectable auto-repeat) has been asked of the server since.
  bool FStartupDone = false;
  // Each design pixel is a FScale x FScale block on the screen: window places and sizes, icons
  // and frames are magnified by it, and pointer positions divided by it.
  int FScale = 1;
  bool FDetectableRepeat = false; // a held key repeats as presses alone
  bool FInputMethodOpened = false;
  bool FLocaleChosen = false;
  Atom FAtoms[x11::kAtomCount] = {};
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

  TTerminationSignals FSignals;
  TDescriptorWatches FWatches; // what others watch in our wait: the accessibility bus's socket

  explicit TImpl(const std::string& Name);
  ~TImpl();

  void OpenDisplay(const std::string& Name);
  void ChooseVisual();
  void ChooseLocale();
  void OpenInputMethod();
  void EnsureInputMethod();
  void CreateInputContext(TWindow& W);
  static void OnInputMethodDestroyed(XIM Im, XPointer ClientData, XPointer CallData);
  void FinishStartup();
  void ConnectSessionManager();
  void SetSessionProperties();
  void EndSession(bool Dying);
  static void OnSaveYourself(SmcConn Connection, SmPointer Data, int SaveType, Bool Shutdown,
                             int InteractStyle, Bool Fast);
  static void OnDie(SmcConn Connection, SmPointer Data);
  bool ServerHasSharedMemory();
  std::optional<int> ReadWindowScalingFactor();

  TWindow& Find(TWindowId Id, const char* Operation);
  TWindow* FindHandle(Window Handle);
  void SetText(Window Handle, Atom Legacy, x11::TAtom Net, const std::string& Text);
  void SetNames(TWindow& W, const std::string& Caption);
  void SetIcon(Window Handle, const TBitmap& Icon);
  void SetFrameHints(TWindow& W);
  std::vector<unsigned long> LongProperty(Window Handle, Atom Property, Atom Type, long Max);
  void NoteWindowState(TWindow& W);
  void NoteIconicState(TWindow& W);
  bool WindowManagerRunning();
  void TakeFocusOnMap(TWindow& W);
  void FreeImage(TWindow& W);
  void MakeImage(TWindow& W, int Width, int Height);
  XImage* PlainImage(char* Data, int Width, int Height);
  void OwnImage(TWindow& W);
  void DropLayers(TWindow& W);
  static void DestroyLayerImages(std::vector<TWindow::TLayer>& Layers);
  void PutLayers(TWindow& W, const TRect& R);
  // Whether the window has a frame to show: an image, or a first frame of parts (which may
  // have no layers at all, the background alone), and that frame's size.
  static bool HasPicture(const TWindow& W) { return W.Image || W.LayersWidth > 0; }
  static int FrameWidth(const TWindow& W) { return W.Image ? W.Image->width : W.LayersWidth; }
  static int FrameHeight(const TWindow& W) { return W.Image ? W.Image->height : W.LayersHeight; }
  bool ServerSharesSegment(TWindow& W);
  void WaitForPut(TWindow& W);
  void PutImage(TWindow& W, const TRect& R);
  void FillOutsideFrame(TWindow& W, const TRect& R);
  void CopyPixels(TWindow& W, const TBitmap& Frame, const TRect& R);
  void FreeWindow(TWindow& W);

  void NoteTime(Time T);
  TInputEvent MakeEvent(TInputEvent::TKind Kind, const TWindow& W, Time T);
  // One X event turned into what it means to the program (X11Input.cpp has the table).
  void Translate(XEvent& Ev);
  TInputEvent MakePointerEvent(TInputEvent::TKind Kind, const TWindow& W, Time T, int X, int Y,
                               unsigned State);
  void TranslateButton(const XButtonEvent& Button);
  void TranslateMotion(XMotionEvent Motion);
  void TranslateEnter(const XCrossingEvent& Crossing);
  void TranslateLeave(const XCrossingEvent& Crossing);
  void TranslateFocus(const XFocusChangeEvent& Focus);
  void TranslateClientMessage(const XClientMessageEvent& Message);
  void TranslateExpose(const XExposeEvent& Exposure);
  void TranslateMap(const XMapEvent& Map);
  void TranslateDestroy(const XDestroyWindowEvent& Destroy);
  void TranslateConfigure(const XConfigureEvent& Configure);
  void TranslateProperty(const XPropertyEvent& Property);
  void TranslateKey(TWindow& W, XKeyEvent& Key);
  bool IsRepeatRelease(const XKeyEvent& Key);
  std::string LookupText(TWindow& W, XKeyEvent& Key);
  void AnswerPing(const XClientMessageEvent& Message);
  void PushMove(const TInputEvent& E);
  void SetFocused(TWindow& W, bool In, bool FromPointer);
  bool FocusFollowsPointer();
};
