// The X11 backend: X events turned into TInputEvent, the locale and the input method.
#include "backend/x11/X11Private.h"

#include "backend/KeySym.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <poll.h>
#include <utility>

namespace x11 {

namespace {

constexpr unsigned kButtonMasks =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// How long a key release with nothing after it waits for the press that would make it a repeat,
// on a server without detectable auto-repeat.
constexpr int kRepeatPairWaitMs = 20;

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

} // namespace

} // namespace x11

using namespace x11;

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

// Translation of X events (the Expose and Map bookkeeping is ours alone). Positions and sizes
// reach the program in design pixels: pointer positions divided by the scale and rounded down
// (a pixel left of the window is -1, never 0), sizes divided and rounded down.
//
//   X event                   reported as                  notes
//   ButtonPress/Release 1..3  ButtonDown/ButtonUp          4..7 (the wheel) are not reported;
//                                                          a press takes the keyboard focus
//                                                          when no window manager gives it
//   MotionNotify              MouseMove                    a run of motions becomes the last;
//                                                          none for an unchanged position
//   EnterNotify               MouseMove at the entry point;
//                             FocusIn                      when the focus is on the root or
//                                                          the pointer root (its focus member
//                                                          set): the keys come to the window
//                                                          while the pointer is in it
//   LeaveNotify               PointerLeave                 not while a button is held: the
//                                                          implicit grab goes on reporting
//                                                          motion, and the leave is reported
//                                                          after the last release outside;
//                             FocusOut                     for a focus that came with the
//                                                          pointer, at the same moment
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
//                                                          the size again; any: the server's
//                                                          time
//                             Minimized/Restored           WM_STATE: the window manager's
//                                                          IconicState, and the end of it
void TX11Backend::TImpl::Translate(XEvent& Ev) {
  switch (Ev.type) {
  case ButtonPress:
  case ButtonRelease:
    return TranslateButton(Ev.xbutton);
  case MotionNotify:
    return TranslateMotion(Ev.xmotion);
  case EnterNotify:
    return TranslateEnter(Ev.xcrossing);
  case LeaveNotify:
    return TranslateLeave(Ev.xcrossing);
  case FocusIn:
  case FocusOut:
    return TranslateFocus(Ev.xfocus);
  case KeyPress:
  case KeyRelease:
    if (TWindow* W = FindHandle(Ev.xkey.window))
      TranslateKey(*W, Ev.xkey);
    return;
  case ClientMessage:
    return TranslateClientMessage(Ev.xclient);
  case Expose:
    return TranslateExpose(Ev.xexpose);
  case MapNotify:
    return TranslateMap(Ev.xmap);
  case DestroyNotify:
    return TranslateDestroy(Ev.xdestroywindow);
  case ConfigureNotify:
    return TranslateConfigure(Ev.xconfigure);
  case PropertyNotify:
    return TranslateProperty(Ev.xproperty);
  case MappingNotify:
    if (Ev.xmapping.request == MappingKeyboard || Ev.xmapping.request == MappingModifier)
      XRefreshKeyboardMapping(&Ev.xmapping);
    return;
  default:
    return;
  }
}

TInputEvent TX11Backend::TImpl::MakePointerEvent(TInputEvent::TKind Kind, const TWindow& W, Time T,
                                                 int X, int Y, unsigned State) {
  TInputEvent E = MakeEvent(Kind, W, T);
  E.X = DesignCoordinate(X, FScale);
  E.Y = DesignCoordinate(Y, FScale);
  E.Shift = XStateToShiftState(State);
  return E;
}

void TX11Backend::TImpl::TranslateButton(const XButtonEvent& Button) {
  TWindow* W = FindHandle(Button.window);
  const unsigned Number = Button.button;
  if (!W || Number < Button1 || Number > Button3)
    return;
  const bool Press = Button.type == ButtonPress;
  TInputEvent E = MakePointerEvent(Press ? TInputEvent::ButtonDown : TInputEvent::ButtonUp, *W,
                                   Button.time, Button.x, Button.y, Button.state);
  E.Button = Number == Button1 ? mbLeft : Number == Button2 ? mbMiddle : mbRight;
  FQueue.push_back(E);
  const bool Inside = Bounds(0, 0, W->Width, W->Height).Contains({Button.x, Button.y});
  if (Press) {
    W->PointerInside = W->PointerInside || Inside;
    // The press activates the window; with no window manager to give it the keyboard too,
    // the window takes it itself, as a window manager would on the click (also from a focus
    // that would leave with the pointer).
    if ((!W->Focused || W->FocusFromPointer) && !W->Gone && !WindowManagerRunning()) {
      TErrorTrap Trap(FDisplay);
      XSetInputFocus(FDisplay, W->Handle, RevertToParent, Button.time);
    }
    return;
  }
  const unsigned Released = Button1Mask << (Number - Button1);
  if ((Button.state & kButtonMasks & ~Released) != 0 || Inside)
    return;
  if (W->PointerInside) {
    W->PointerInside = false;
    FHasLastMove = false;
    TInputEvent Leave = E;
    Leave.Kind = TInputEvent::PointerLeave;
    Leave.Shift = 0;
    FQueue.push_back(Leave);
  }
  if (W->FocusFromPointer)
    SetFocused(*W, false, false);
}

void TX11Backend::TImpl::TranslateMotion(XMotionEvent Motion) {
  TWindow* W = FindHandle(Motion.window);
  if (!W)
    return;
  // Only motions that follow each other directly merge; one after a press stays after it.
  while (XEventsQueued(FDisplay, QueuedAfterReading) > 0) {
    XEvent Next;
    XPeekEvent(FDisplay, &Next);
    if (Next.type != MotionNotify || Next.xmotion.window != Motion.window ||
        Next.xmotion.state != Motion.state)
      break;
    XNextEvent(FDisplay, &Next);
    Motion = Next.xmotion;
  }
  const TInputEvent E =
      MakePointerEvent(TInputEvent::MouseMove, *W, Motion.time, Motion.x, Motion.y, Motion.state);
  if (Bounds(0, 0, W->Width, W->Height).Contains({Motion.x, Motion.y}))
    W->PointerInside = true;
  PushMove(E);
}

void TX11Backend::TImpl::TranslateEnter(const XCrossingEvent& Crossing) {
  TWindow* W = FindHandle(Crossing.window);
  if (!W || Crossing.detail == NotifyInferior)
    return;
  W->PointerInside = true;
  PushMove(MakePointerEvent(TInputEvent::MouseMove, *W, Crossing.time, Crossing.x, Crossing.y,
                            Crossing.state));
  // The server sends no FocusIn when the pointer enters while the focus is on the root (where
  // it reverts when the focused window goes) or the pointer root, yet the keys now come here.
  if (Crossing.focus && !W->Focused && FocusFollowsPointer())
    SetFocused(*W, true, true);
}

void TX11Backend::TImpl::TranslateLeave(const XCrossingEvent& Crossing) {
  TWindow* W = FindHandle(Crossing.window);
  if (!W || Crossing.detail == NotifyInferior || (Crossing.state & kButtonMasks))
    return;
  if (W->PointerInside) {
    W->PointerInside = false;
    FHasLastMove = false;
    FQueue.push_back(MakePointerEvent(TInputEvent::PointerLeave, *W, Crossing.time, Crossing.x,
                                      Crossing.y, Crossing.state));
  }
  if (W->FocusFromPointer)
    SetFocused(*W, false, false);
}

// Pointer detail comes while the keyboard focus is the pointer root (no window manager, or one
// that died) or the root window: keys then go to the window under the pointer, so the pointer
// entering or leaving ours gains or loses them like any other focus change.
void TX11Backend::TImpl::TranslateFocus(const XFocusChangeEvent& Focus) {
  TWindow* W = FindHandle(Focus.window);
  if (!W || Focus.detail == NotifyInferior)
    return;
  // A window that takes the focus from the root with the pointer in it (a click, or a window
  // manager giving it) loses the pointer's focus and gains its own at once: the server sends
  // the two together, and the window stays active between them.
  if (Focus.type == FocusOut && Focus.detail == NotifyPointer &&
      XEventsQueued(FDisplay, QueuedAfterReading) > 0) {
    XEvent Next;
    XPeekEvent(FDisplay, &Next);
    if (Next.type == FocusIn && Next.xfocus.window == Focus.window &&
        Next.xfocus.detail != NotifyPointer)
      return;
  }
  SetFocused(*W, Focus.type == FocusIn, Focus.detail == NotifyPointer);
}

// The window gains or loses the keyboard; FromPointer: only while the pointer stays in it.
void TX11Backend::TImpl::SetFocused(TWindow& W, bool In, bool FromPointer) {
  W.FocusFromPointer = In && FromPointer;
  if (W.Focused == In)
    return;
  W.Focused = In;
  if (W.Ic && In)
    XSetICFocus(W.Ic);
  else if (W.Ic)
    XUnsetICFocus(W.Ic);
  if (!In)
    FKeysDown.reset(); // their releases go to the window that has the focus now
  FQueue.push_back(MakeEvent(In ? kKindFocusIn : kKindFocusOut, W, CurrentTime));
}

// Whether the keyboard focus is on the root window or the pointer root, where keys go to the
// window under the pointer. A round trip, asked only when the pointer enters an unfocused window
// that the server says is in the focus.
bool TX11Backend::TImpl::FocusFollowsPointer() {
  Window Focus = 0;
  int Revert = 0;
  XGetInputFocus(FDisplay, &Focus, &Revert);
  return Focus == PointerRoot || Focus == FRoot;
}

void TX11Backend::TImpl::TranslateClientMessage(const XClientMessageEvent& Message) {
  TWindow* W = FindHandle(Message.window);
  if (!W || Message.message_type != FAtoms[aWM_PROTOCOLS] || Message.format != 32)
    return;
  const Atom Protocol = Atom(Message.data.l[0]);
  if (Protocol == FAtoms[aWM_DELETE_WINDOW])
    FQueue.push_back(MakeEvent(TInputEvent::CloseRequest, *W, CurrentTime));
  else if (Protocol == FAtoms[a_NET_WM_PING])
    AnswerPing(Message);
}

void TX11Backend::TImpl::TranslateExpose(const XExposeEvent& Exposure) {
  TWindow* W = FindHandle(Exposure.window);
  if (!W || !HasPicture(*W))
    return;
  // The exposed part grows to whole blocks: the image holds them whole, and a put never splits
  // one.
  const TRect R = Bounds(Exposure.x, Exposure.y, Exposure.width, Exposure.height);
  // The serial is that of the last request the server had taken when it made the exposure.
  if (Exposure.serial >= W->CoveredBefore) {
    PutImage(*W, ScaledRect(CoveringRect(R, FScale), FScale));
    FillOutsideFrame(*W, R);
  }
  FinishStartup();
}

void TX11Backend::TImpl::TranslateMap(const XMapEvent& Map) {
  TWindow* W = FindHandle(Map.window);
  if (W && W->FocusOnMap) {
    // Before the first frame has shown, this waits for it (FinishStartup): its exposure
    // follows the map.
    W->MapSeen = true;
    if (FStartupDone)
      TakeFocusOnMap(*W);
  }
}

// Our own windows leave FWindows before the server destroys them, so this one was destroyed by
// someone else (a tool, a failing window manager): the program is asked to close it, as with
// the close box, and nothing more goes to it.
void TX11Backend::TImpl::TranslateDestroy(const XDestroyWindowEvent& Destroy) {
  TWindow* W = FindHandle(Destroy.window);
  if (!W || Destroy.event != Destroy.window || W->Gone)
    return;
  W->Gone = true;
  W->PutPending = false;
  if (W->Ic) {
    XDestroyIC(W->Ic);
    W->Ic = nullptr;
  }
  FQueue.push_back(MakeEvent(TInputEvent::CloseRequest, *W, CurrentTime));
}

void TX11Backend::TImpl::TranslateConfigure(const XConfigureEvent& Configure) {
  TWindow* W = FindHandle(Configure.window);
  if (!W)
    return;
  W->Width = Configure.width;
  W->Height = Configure.height;
  // The program is told of whole design pixels; a maximised size that is no multiple of the
  // scale leaves a strip of less than one block, which the fill colour covers.
  const int Width = W->Width / FScale;
  const int Height = W->Height / FScale;
  if (Width == W->ReportedWidth && Height == W->ReportedHeight)
    return;
  W->ReportedWidth = Width;
  W->ReportedHeight = Height;
  TInputEvent E = MakeEvent(TInputEvent::SizeChanged, *W, CurrentTime);
  E.Width = Width;
  E.Height = Height;
  FQueue.push_back(E);
}

void TX11Backend::TImpl::TranslateProperty(const XPropertyEvent& Property) {
  TWindow* W = FindHandle(Property.window);
  if (!W)
    return;
  NoteTime(Property.time);
  if (!W->Gone && Property.atom == FAtoms[a_NET_WM_STATE])
    NoteWindowState(*W);
  if (!W->Gone && Property.atom == FAtoms[aWM_STATE])
    NoteIconicState(*W);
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

bool TX11Backend::NextEvent(TInputEvent& Event) {
  TImpl& I = *FImpl;
  if (I.FSignals.Drain()) {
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
  const bool Pending = !I.FQueue.empty() || XPending(I.FDisplay) > 0;
  if (Pending && I.FWatches.Empty())
    return;
  pollfd Fds[2] = {{ConnectionNumber(I.FDisplay), POLLIN, 0}, {I.FSignals.Fd(), POLLIN, 0}};
  // An interrupted poll returns too: a signal that matters has written to the pipe by then.
  // With events pending the watched descriptors are only looked at, not waited for.
  I.FWatches.Poll(Fds, 2, Pending ? 0 : -1);
}

void TX11Backend::WatchDescriptor(int Fd, unsigned Conditions, TWatchHandler OnReady) {
  FImpl->FWatches.Watch(Fd, Conditions, std::move(OnReady));
}

void TX11Backend::UnwatchDescriptor(int Fd) {
  FImpl->FWatches.Unwatch(Fd);
}
