// The X11 backend: top-level windows, their size and frame hints, names, icon and show state.
#include "backend/x11/X11Private.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace x11 {

namespace {

// _MOTIF_WM_HINTS: the frame a window manager draws, as five longs.
constexpr long kMwmHintsFunctions = 1L << 0;
constexpr long kMwmHintsDecorations = 1L << 1;
constexpr long kMwmFuncResize = 1L << 1;
constexpr long kMwmFuncMove = 1L << 2;
constexpr long kMwmFuncMaximize = 1L << 4;
constexpr long kMwmFuncClose = 1L << 5;
constexpr long kMwmDecorBorder = 1L << 1;
constexpr long kMwmDecorTitle = 1L << 3;

// The icon property holds a long for each pixel, so an icon is limited to a megapixel.
void CheckIconSize(const char* Operation, const TBitmap& Icon) {
  if (std::int64_t(Icon.Width()) * Icon.Height() > 1024 * 1024)
    throw EInvalidGraphic(std::string(Operation) + ": the icon of " + std::to_string(Icon.Width()) +
                          " x " + std::to_string(Icon.Height()) +
                          " pixels is larger than 1024 x 1024");
}

} // namespace

} // namespace x11

using namespace x11;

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
  SetText(W.Handle, XA_WM_ICON_NAME, a_NET_WM_ICON_NAME, W.IconName.empty() ? Caption : W.IconName);
}

// _NET_WM_ICON: width, height, then ARGB pixels, for each size offered; format 32 data is
// passed as longs. On a magnified screen the icon comes at its own size and magnified too, so
// that a task bar which takes the size nearest its own finds sharp pixels at either density.
void TX11Backend::TImpl::SetIcon(Window Handle, const TBitmap& Icon) {
  std::vector<long> Data;
  // The magnified copy is left out where it would pass the size the icon itself may have.
  const std::int64_t Magnified = std::int64_t(Icon.Width()) * Icon.Height() * FScale * FScale;
  const int Sizes = FScale > 1 && Magnified <= 1024 * 1024 ? 2 : 1;
  Data.reserve(std::size_t(Sizes) * 2 +
               std::size_t(Icon.Width()) * Icon.Height() * (1 + (Sizes - 1) * FScale * FScale));
  // A transparent icon leaves the pixels of its transparent colour see-through.
  const bool Keyed = Icon.Transparent();
  const TPixel Key = ColorToPixel(Icon.TransparentColor());
  for (const int Scale : {1, FScale}) {
    Data.push_back(Icon.Width() * Scale);
    Data.push_back(Icon.Height() * Scale);
    for (int Y = 0; Y < Icon.Height() * Scale; ++Y) {
      const TPixel* Row = Icon.ScanLine(Y / Scale);
      for (int X = 0; X < Icon.Width() * Scale; ++X) {
        const TPixel P = Row[X / Scale] & 0xFFFFFF;
        Data.push_back(Keyed && P == Key ? 0L : long(0xFF000000ul | P));
      }
    }
    if (Sizes == 1)
      break;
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

// The items of a property of 32-bit items and of type Type (at most Max of them); none when
// the window has no such property or it is of another type or format.
std::vector<unsigned long> TX11Backend::TImpl::LongProperty(Window Handle, Atom Property, Atom Type,
                                                            long Max) {
  Atom Actual = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  std::vector<unsigned long> Items;
  if (XGetWindowProperty(FDisplay, Handle, Property, 0, Max, False, Type, &Actual, &Format, &Count,
                         &After, &Data) == Success &&
      Data) {
    // Format 32 data comes as longs.
    const auto* Longs = reinterpret_cast<const unsigned long*>(Data);
    if (Actual == Type && Format == 32)
      Items.assign(Longs, Longs + Count);
    XFree(Data);
  }
  return Items;
}

// _NET_WM_STATE changed: a window the launcher had maximised and the window manager now
// restores gets its fixed size back, at its place.
void TX11Backend::TImpl::NoteWindowState(TWindow& W) {
  bool Maximized = false;
  for (const unsigned long State : LongProperty(W.Handle, FAtoms[a_NET_WM_STATE], XA_ATOM, 64))
    Maximized = Maximized || State == FAtoms[a_NET_WM_STATE_MAXIMIZED_VERT] ||
                State == FAtoms[a_NET_WM_STATE_MAXIMIZED_HORZ];
  const bool Restored = W.Maximized && !Maximized;
  W.Maximized = Maximized;
  if (!Restored || !W.SizeRelaxed)
    return;
  W.SizeRelaxed = false;
  SetFrameHints(W);
  XMoveResizeWindow(FDisplay, W.Handle, W.Left, W.Top, unsigned(W.NormalWidth),
                    unsigned(W.NormalHeight));
}

// WM_STATE changed: the window manager sets it on the windows it manages (ICCCM 4.1.3.1), its
// first item IconicState while the window is iconified, and takes it away when the window is
// withdrawn. The program hears when the window goes to its icon and when it comes back.
void TX11Backend::TImpl::NoteIconicState(TWindow& W) {
  const std::vector<unsigned long> State =
      LongProperty(W.Handle, FAtoms[aWM_STATE], FAtoms[aWM_STATE], 2);
  const bool Iconic = !State.empty() && State[0] == static_cast<unsigned long>(IconicState);
  if (Iconic == W.Iconic)
    return;
  W.Iconic = Iconic;
  FQueue.push_back(
      MakeEvent(Iconic ? TInputEvent::Minimized : TInputEvent::Restored, W, CurrentTime));
}

// A window manager that follows EWMH names its check window on the root, and the check window
// names itself; a stale property left by a window manager that died fails the second test.
bool TX11Backend::TImpl::WindowManagerRunning() {
  auto ReadCheck = [this](Window W) -> Window {
    const std::vector<unsigned long> Check =
        LongProperty(W, FAtoms[a_NET_SUPPORTING_WM_CHECK], XA_WINDOW, 1);
    return Check.size() == 1 ? Window(Check[0]) : 0;
  };
  const Window Check = ReadCheck(FRoot);
  if (!Check)
    return false;
  TErrorTrap Trap(FDisplay);
  const Window Self = ReadCheck(Check);
  return Trap.Finish() == 0 && Self == Check;
}

// Nobody else gives the focus without a window manager; without it keys would follow the
// pointer. Asked once, when the window has first mapped.
void TX11Backend::TImpl::TakeFocusOnMap(TWindow& W) {
  W.FocusOnMap = false;
  if (WindowManagerRunning())
    return;
  TErrorTrap Trap(FDisplay);
  XSetInputFocus(FDisplay, W.Handle, RevertToParent, CurrentTime);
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

TWindowId TX11Backend::CreateWindow(const TWindowParams& Params) {
  TImpl& I = *FImpl;
  Display* Dpy = I.FDisplay;
  // X sizes are 16-bit; the limit is the screen's, in design pixels.
  const int S = I.FScale;
  const int MaxSize = 32767 / S;
  if (Params.ClientWidth <= 0 || Params.ClientHeight <= 0 || Params.ClientWidth > MaxSize ||
      Params.ClientHeight > MaxSize)
    throw EInvalidOperation("CreateWindow: client size " + std::to_string(Params.ClientWidth) +
                            " x " + std::to_string(Params.ClientHeight) + " is not between 1 and " +
                            std::to_string(MaxSize) +
                            (S > 1 ? " (at " + std::to_string(S) + "x)" : std::string()));
  if (Params.Icon)
    CheckIconSize("CreateWindow", *Params.Icon);
  Window Owner = 0;
  if (Params.TransientFor)
    Owner = I.Find(Params.TransientFor, "CreateWindow (TransientFor)").Handle;

  auto W = std::make_unique<TImpl::TWindow>();
  W->ShowState = Params.ShowState;
  // The window lives in device pixels from here on; only what is reported to the program is
  // divided again.
  W->Left = Params.Left * S;
  W->Top = Params.Top * S;
  W->NormalWidth = W->Width = Params.ClientWidth * S;
  W->NormalHeight = W->Height = Params.ClientHeight * S;
  W->ReportedWidth = Params.ClientWidth;
  W->ReportedHeight = Params.ClientHeight;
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
  W->Handle = XCreateWindow(Dpy, I.FRoot, W->Left, W->Top, unsigned(W->Width), unsigned(W->Height),
                            0, I.FDepth, InputOutput, I.FVisual,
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
    XChangeProperty(Dpy, Handle, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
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
  // Nothing is sent yet: the window's requests go out with its map and first frame
  // (ShowWindow), in one write, or with whatever the loop sends before it waits.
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
  const bool FirstMap = !W.Shown;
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
    // Whether a window manager will give the focus is asked when the window has mapped, after
    // the first frame rather than before it.
    W.FocusOnMap = true;
  }
  XMapRaised(Dpy, W.Handle);
  // A frame presented before the map goes right behind it, in the same write. Without a window
  // manager the server maps the window before it draws the frame, so the frame shows with no
  // round trip for the exposure, and that exposure, older than the frame, is covered by it.
  // A window manager maps the window later: the frame drawn before is lost, and the exposure
  // that follows the real map is newer, so it puts the frame again.
  if (FirstMap && TImpl::HasPicture(W)) {
    W.CoveredBefore = NextRequest(Dpy);
    I.PutImage(W, Bounds(0, 0, TImpl::FrameWidth(W), TImpl::FrameHeight(W)));
    I.FillOutsideFrame(W, Bounds(0, 0, W.Width, W.Height));
  }
  XFlush(Dpy);
}

void TX11Backend::SetIcon(TWindowId AWindow, const TBitmap* Icon) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "SetIcon");
  if (Icon)
    CheckIconSize("SetIcon", *Icon);
  if (W.Gone)
    return;
  if (Icon && !Icon->Empty())
    I.SetIcon(W.Handle, *Icon);
  else
    XDeleteProperty(I.FDisplay, W.Handle, I.FAtoms[a_NET_WM_ICON]);
  // No flush of its own: the loop flushes before it waits.
}

void TX11Backend::SetCaption(TWindowId AWindow, const std::string& Caption) {
  TImpl& I = *FImpl;
  TImpl::TWindow& W = I.Find(AWindow, "SetCaption");
  if (W.Gone)
    return;
  I.SetNames(W, Caption);
  XFlush(I.FDisplay);
}

bool TX11Backend::ClientOrigin(TWindowId Id, int& X, int& Y) {
  TImpl& I = *FImpl;
  TImpl::TWindow* W = I.FindHandle(Window(Id));
  if (!W || W->Gone)
    return false;
  // Asked each time rather than followed from ConfigureNotify: a window manager's frame moves
  // the client without telling it where it is on the screen.
  Window Child = 0;
  return XTranslateCoordinates(I.FDisplay, W->Handle, I.FRoot, 0, 0, &X, &Y, &Child) != 0;
}

std::string TX11Backend::RootProperty(const std::string& Name) {
  TImpl& I = *FImpl;
  // Only an atom some client has made can name a property that is set.
  const Atom Property = XInternAtom(I.FDisplay, Name.c_str(), True);
  if (Property == None)
    return {};
  Atom Type = None;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  std::string Value;
  if (XGetWindowProperty(I.FDisplay, I.FRoot, Property, 0, 16384, False, AnyPropertyType, &Type,
                         &Format, &Count, &After, &Data) == Success &&
      Format == 8 && Data)
    Value.assign(reinterpret_cast<const char*>(Data), Count);
  if (Data)
    XFree(Data);
  return Value;
}
