// The Wayland backend: the seats' pointers and keyboards turned into TInputEvent, key repeat.
#include "backend/wayland/WaylandPrivate.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/KeySym.h"
#include "backend/wayland/WaylandKeymapFile.h"

using namespace wayland;

namespace {

using TImpl = TWaylandBackend::TImpl;

// Surface coordinates are design pixels; a position inside a pixel belongs to it. A fixed-point
// value has 8 bits of fraction, so the shift rounds towards minus infinity (-0.5 is pixel -1).
int DesignCoordinate(wl_fixed_t Value) {
  return int(Value >> 8);
}

TShiftState ButtonBit(std::uint32_t Button) {
  switch (Button) {
  case BTN_LEFT:
    return ssLeft;
  case BTN_RIGHT:
    return ssRight;
  case BTN_MIDDLE:
    return ssMiddle;
  default:
    return 0;
  }
}

// The pointer. Its events come between frames; each is reported as it comes.

void OnPointerEnter(void* Data, wl_pointer*, std::uint32_t Serial, wl_surface* Surface,
                    wl_fixed_t X, wl_fixed_t Y) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  TImpl::TWindow* W = S->Owner->FindSurface(Surface);
  S->PointerWindow = W ? W->Id : 0;
  if (!W)
    return;
  S->Owner->SetCursor(*S, Serial, W->Scale);
  S->InClient = false;
  S->Owner->PointerAt(*S, *W, DesignCoordinate(X), DesignCoordinate(Y), MonotonicMs());
}

void OnPointerLeave(void* Data, wl_pointer*, std::uint32_t, wl_surface*) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  S->Owner->PointerLeft(*S, MonotonicMs());
}

void OnPointerMotion(void* Data, wl_pointer*, std::uint32_t Time, wl_fixed_t X, wl_fixed_t Y) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  const int DX = DesignCoordinate(X), DY = DesignCoordinate(Y);
  if (!S->PointerWindow || (DX == S->PointerX && DY == S->PointerY))
    return; // a move inside one design pixel moves nothing the program sees
  if (auto It = S->Owner->FWindows.find(S->PointerWindow); It != S->Owner->FWindows.end())
    S->Owner->PointerAt(*S, *It->second, DX, DY, Time);
}

void OnPointerButton(void* Data, wl_pointer*, std::uint32_t Serial, std::uint32_t Time,
                     std::uint32_t Button, std::uint32_t State) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  const TShiftState Bit = ButtonBit(Button);
  auto It = S->Owner->FWindows.find(S->PointerWindow);
  if (It == S->Owner->FWindows.end() || !Bit)
    return;
  const bool Down = State == WL_POINTER_BUTTON_STATE_PRESSED;
  if (S->Owner->BarButton(*S, *It->second, Serial, Bit, Down))
    return;
  TInputEvent E = S->Owner->MakeEvent(Down ? TInputEvent::ButtonDown : TInputEvent::ButtonUp,
                                      S->PointerWindow, Time);
  E.Button = Bit == ssLeft ? mbLeft : Bit == ssRight ? mbRight : mbMiddle;
  E.X = S->PointerX;
  E.Y = S->PointerY - It->second->BarHeight();
  E.Shift = S->Modifiers | (S->Buttons & ~S->BarButtons); // before the press, as on X11
  if (Down)
    S->Buttons |= Bit;
  else
    S->Buttons &= ~Bit;
  S->Owner->FQueue.push_back(E);
}

void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void OnPointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener kPointerListener = {
    OnPointerEnter,        OnPointerLeave,       OnPointerMotion,     OnPointerButton,
    OnPointerAxis,         OnPointerFrame,       OnPointerAxisSource, OnPointerAxisStop,
    OnPointerAxisDiscrete, OnPointerAxisValue120};

// The keyboard.

void OnKeymap(void* Data, wl_keyboard*, std::uint32_t Format, std::int32_t Fd, std::uint32_t Size) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  S->Owner->Keymap(*S, Format, Fd, Size);
}

void OnKeyboardEnter(void* Data, wl_keyboard*, std::uint32_t, wl_surface* Surface, wl_array*) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  TImpl::TWindow* W = S->Owner->FindSurface(Surface);
  S->KeyboardWindow = W ? W->Id : 0;
  if (W)
    S->Owner->SetActive(*W, true);
}

void OnKeyboardLeave(void* Data, wl_keyboard*, std::uint32_t, wl_surface*) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  S->Owner->KeyboardLeft(*S);
}

void OnKey(void* Data, wl_keyboard*, std::uint32_t, std::uint32_t Time, std::uint32_t Key,
           std::uint32_t State) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  S->Owner->Key(*S, Time, Key, State == WL_KEYBOARD_KEY_STATE_PRESSED, false);
}

void OnModifiers(void* Data, wl_keyboard*, std::uint32_t, std::uint32_t Depressed,
                 std::uint32_t Latched, std::uint32_t Locked, std::uint32_t Group) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  if (!S->State)
    return;
  gXkb.StateUpdateMask(S->State, Depressed, Latched, Locked, 0, 0, Group);
  TShiftState Shift = 0;
  const auto Active = [&](const char* Name) {
    return gXkb.StateModNameIsActive(S->State, Name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  if (Active(XKB_MOD_NAME_SHIFT))
    Shift |= ssShift;
  if (Active(XKB_MOD_NAME_CTRL))
    Shift |= ssCtrl;
  if (Active(XKB_MOD_NAME_ALT))
    Shift |= ssAlt;
  S->Modifiers = Shift;
}

void OnRepeatInfo(void* Data, wl_keyboard*, std::int32_t Rate, std::int32_t Delay) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  S->RepeatRate = std::max(0, int(Rate));
  S->RepeatDelay = std::max(1, int(Delay));
}

const wl_keyboard_listener kKeyboardListener = {OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                OnKey,    OnModifiers,     OnRepeatInfo};

// The seat: a pointer and a keyboard come and go with its devices (a tool that types adds a
// keyboard for the time it types).

void OnCapabilities(void* Data, wl_seat*, std::uint32_t Capabilities) {
  auto* S = static_cast<TImpl::TSeat*>(Data);
  S->Owner->SeatCapabilities(*S, Capabilities);
}

void OnSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {OnCapabilities, OnSeatName};

void ReleasePointer(TImpl::TSeat& S) {
  if (wl_pointer_get_version(S.Pointer) >= WL_POINTER_RELEASE_SINCE_VERSION)
    wl_pointer_release(S.Pointer);
  else
    wl_pointer_destroy(S.Pointer);
  S.Pointer = nullptr;
}

void ReleaseKeyboard(TImpl::TSeat& S) {
  if (wl_keyboard_get_version(S.Keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
    wl_keyboard_release(S.Keyboard);
  else
    wl_keyboard_destroy(S.Keyboard);
  S.Keyboard = nullptr;
}

} // namespace

void TWaylandBackend::TImpl::AddSeatListener(TSeat& S) {
  wl_seat_add_listener(S.Handle, &kSeatListener, &S);
}

void TWaylandBackend::TImpl::SeatCapabilities(TSeat& S, std::uint32_t Capabilities) {
  const bool Pointer = Capabilities & WL_SEAT_CAPABILITY_POINTER;
  const bool Keyboard = Capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (Pointer && !S.Pointer) {
    S.Pointer = wl_seat_get_pointer(S.Handle);
    wl_pointer_add_listener(S.Pointer, &kPointerListener, &S);
  } else if (!Pointer && S.Pointer) {
    PointerLeft(S, MonotonicMs());
    ReleasePointer(S);
  }
  if (Keyboard && !S.Keyboard) {
    S.Keyboard = wl_seat_get_keyboard(S.Handle);
    wl_keyboard_add_listener(S.Keyboard, &kKeyboardListener, &S);
  } else if (!Keyboard && S.Keyboard) {
    // The last keyboard went (the tool that typed has ended): the window keeps its activation,
    // which the compositor still gives it, and the keys it held are up.
    if (FRepeatSeat == &S)
      StopRepeat();
    S.KeysDown.clear();
    S.KeyboardWindow = 0;
    ReleaseKeyboard(S);
    FreeKeymap(S);
  }
  Flush();
}

// Where the pointer is, as each frame of the pointer's events leaves it:
//
//   pointer on             button held since a press   told to the form
//   the client area        none, or on the bar         MouseMove in client coordinates
//   anywhere               in the client area          MouseMove (the press's grab)
//   our title bar          none, or on the bar         PointerLeave once, when it came from
//                                                      the client area
//
// The close box shows the pointer over it (hot) unless the form holds the pointer, and pressed
// while the left button pressed on it is held there.
void TWaylandBackend::TImpl::PointerAt(TSeat& S, TWindow& W, int X, int Y, std::uint32_t Time) {
  S.PointerX = X;
  S.PointerY = Y;
  const int Bar = W.BarHeight();
  const bool FormHolds = (S.Buttons & ~S.BarButtons) != 0;
  W.OnCloseBox =
      W.OwnBar && !FormHolds && TitleBarPartAt(W.Width, {X, Y}) == TTitleBarPart::CloseBox;
  UpdateBar(W);
  if (Y < Bar && !FormHolds) {
    if (S.InClient)
      FQueue.push_back(MakeEvent(TInputEvent::PointerLeave, W.Id, Time));
    S.InClient = false;
    return;
  }
  S.InClient = true;
  TInputEvent E = MakeEvent(TInputEvent::MouseMove, W.Id, Time);
  E.X = X;
  E.Y = Y - Bar;
  E.Shift = S.Modifiers | (S.Buttons & ~S.BarButtons);
  FQueue.push_back(E);
}

// Our title bar's buttons. A left press on the caption hands the move to the compositor
// (xdg_toplevel.move, which takes the pointer until the button is up); a left press and release
// on the close box closes the window as the compositor's close request does; a right press
// anywhere on the bar asks for the compositor's window menu. The release of a button pressed on
// the bar is the bar's too, wherever the pointer is then.
bool TWaylandBackend::TImpl::BarButton(TSeat& S, TWindow& W, std::uint32_t Serial, TShiftState Bit,
                                       bool Down) {
  if (!Down) {
    if (!(S.BarButtons & Bit))
      return false;
    S.BarButtons &= ~Bit;
    S.Buttons &= ~Bit;
    const bool Close = Bit == ssLeft && W.ClosePressed &&
                       TitleBarPartAt(W.Width, {S.PointerX, S.PointerY}) == TTitleBarPart::CloseBox;
    W.ClosePressed = false;
    UpdateBar(W);
    if (Close)
      FQueue.push_back(MakeEvent(TInputEvent::CloseRequest, W.Id, MonotonicMs()));
    return true;
  }
  const TTitleBarPart Part =
      W.OwnBar ? TitleBarPartAt(W.Width, {S.PointerX, S.PointerY}) : TTitleBarPart::None;
  if (Part == TTitleBarPart::None || (S.Buttons & ~S.BarButtons) != 0)
    return false;
  S.BarButtons |= Bit;
  S.Buttons |= Bit;
  if (Bit == ssLeft && Part == TTitleBarPart::CloseBox) {
    W.ClosePressed = true;
    UpdateBar(W);
  } else if (Bit == ssLeft)
    xdg_toplevel_move(W.Toplevel, S.Handle, Serial);
  else if (Bit == ssRight)
    xdg_toplevel_show_window_menu(W.Toplevel, S.Handle, Serial, S.PointerX, S.PointerY);
  Flush();
  return true;
}

void TWaylandBackend::TImpl::PointerLeft(TSeat& S, std::uint32_t Time) {
  if (auto It = FWindows.find(S.PointerWindow); It != FWindows.end()) {
    TWindow& W = *It->second;
    if (S.InClient)
      FQueue.push_back(MakeEvent(TInputEvent::PointerLeave, W.Id, Time));
    W.ClosePressed = false;
    W.OnCloseBox = false;
    UpdateBar(W);
  }
  S.PointerWindow = 0;
  S.InClient = false;
  // A button held as the pointer left is released where the program no longer sees it.
  S.Buttons = 0;
  S.BarButtons = 0;
}

void TWaylandBackend::TImpl::FreeSeat(TSeat& S) {
  if (FRepeatSeat == &S)
    StopRepeat();
  if (S.Pointer)
    ReleasePointer(S);
  if (S.Keyboard)
    ReleaseKeyboard(S);
  FreeKeymap(S);
  FreeCompose(S);
  if (wl_seat_get_version(S.Handle) >= WL_SEAT_RELEASE_SINCE_VERSION)
    wl_seat_release(S.Handle);
  else
    wl_seat_destroy(S.Handle);
}

// The seat's keymap goes (a new one comes, or the keyboard goes): a key repeating under it
// repeats no more, since its repeats and its release would find no keymap to read them.
void TWaylandBackend::TImpl::FreeKeymap(TSeat& S) {
  if (FRepeatSeat == &S)
    StopRepeat();
  if (S.State)
    gXkb.StateUnref(S.State);
  if (S.Keymap)
    gXkb.KeymapUnref(S.Keymap);
  S.State = nullptr;
  S.Keymap = nullptr;
  S.Modifiers = 0;
  ResetCompose(S);
}

// The theme's arrow, its image scaled for the window's scale. A theme that does not load leaves
// the compositor's cursor (and says so once).
void TWaylandBackend::TImpl::SetCursor(TSeat& S, std::uint32_t Serial, int Scale) {
  if (FCursorFailed)
    return;
  if (FCursorScale != Scale) {
    FreeCursor();
    std::string Error;
    if (!LoadCursorLibrary(Error)) {
      FCursorFailed = true;
      std::fprintf(stderr, "no cursor image: %s\n", Error.c_str());
      return;
    }
    const char* Theme = std::getenv("XCURSOR_THEME");
    const char* SizeText = std::getenv("XCURSOR_SIZE");
    const int Size = SizeText && std::atoi(SizeText) > 0 ? std::atoi(SizeText) : 24;
    FCursorTheme = gCursor.ThemeLoad(Theme && *Theme ? Theme : nullptr, Size * Scale, FShm);
    wl_cursor* Cursor = nullptr;
    if (FCursorTheme && !(Cursor = gCursor.ThemeGetCursor(FCursorTheme, "left_ptr")))
      Cursor = gCursor.ThemeGetCursor(FCursorTheme, "default");
    wl_buffer* Buffer =
        Cursor && Cursor->image_count > 0 ? gCursor.ImageGetBuffer(Cursor->images[0]) : nullptr;
    if (!Buffer) {
      FreeCursor();
      FCursorFailed = true;
      return;
    }
    FCursorImage = Cursor->images[0];
    FCursorScale = Scale;
    FCursorSurface = wl_compositor_create_surface(FCompositor);
    wl_surface_set_buffer_scale(FCursorSurface, Scale);
    wl_surface_attach(FCursorSurface, Buffer, 0, 0);
    wl_surface_damage(FCursorSurface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(FCursorSurface);
  }
  wl_pointer_set_cursor(S.Pointer, Serial, FCursorSurface, int(FCursorImage->hotspot_x) / Scale,
                        int(FCursorImage->hotspot_y) / Scale);
}

void TWaylandBackend::TImpl::FreeCursor() {
  if (FCursorSurface)
    wl_surface_destroy(FCursorSurface);
  if (FCursorTheme)
    gCursor.ThemeDestroy(FCursorTheme);
  FCursorSurface = nullptr;
  FCursorTheme = nullptr;
  FCursorImage = nullptr;
  FCursorScale = 0;
}

bool TWaylandBackend::TImpl::HasKeyboard() const {
  for (const auto& S : FSeats)
    if (S->Keyboard)
      return true;
  return false;
}

void TWaylandBackend::TImpl::SetActive(TWindow& W, bool Active) {
  if (W.Active == Active)
    return;
  W.Active = Active;
  FQueue.push_back(
      MakeEvent(Active ? TInputEvent::FocusIn : TInputEvent::FocusOut, W.Id, MonotonicMs()));
  UpdateBar(W); // the bar of a window without the keyboard is dimmer
}

// The compositor hands the keymap over as a file, checked and read by TKeymapFile; then
// xkbcommon compiles the text. A keymap that fails leaves the keyboard without keys and says why
// in one line, not the program without a window; a later keymap that loads gives the keys back.
void TWaylandBackend::TImpl::Keymap(TSeat& S, std::uint32_t Format, int Fd, std::uint32_t Size) {
  FreeKeymap(S);
  const TKeymapFile File(Format, Fd, Size);
  close(Fd);
  std::string Error = File.Error();
  if (Error.empty() && LoadXkbLibrary(Error)) {
    if (!FXkbContext && (FXkbContext = gXkb.ContextNew(XKB_CONTEXT_NO_FLAGS)))
      gXkb.ContextSetLogLevel(FXkbContext, XKB_LOG_LEVEL_CRITICAL); // our line says it
    if (FXkbContext)
      S.Keymap = gXkb.KeymapNewFromBuffer(FXkbContext, File.Text().data(), File.Text().size(),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (S.Keymap)
      S.State = gXkb.StateNew(S.Keymap);
    if (!S.State) {
      FreeKeymap(S);
      Error = "the compositor's keymap is not one xkbcommon can compile";
    }
  }
  if (!Error.empty())
    std::fprintf(stderr, "keyboard ignored: %s\n", Error.c_str());
}

void TWaylandBackend::TImpl::KeyboardLeft(TSeat& S) {
  if (FRepeatSeat == &S)
    StopRepeat();
  S.KeysDown.clear();
  ResetCompose(S);
  const TWindowId Left = S.KeyboardWindow;
  S.KeyboardWindow = 0;
  if (auto It = FWindows.find(Left); It != FWindows.end())
    SetActive(*It->second, false);
}

// One key as a KeyDown or KeyUp for the key's unshifted symbol (Shift+Tab is still VK_TAB), and
// after a KeyDown the text it types as a Char, through a compose sequence where one is under way
// (the keys of a sequence are still told as KeyDown and KeyUp).
void TWaylandBackend::TImpl::Key(TSeat& S, std::uint32_t Time, std::uint32_t Code, bool Down,
                                 bool Repeat) {
  if (!S.KeyboardWindow || !S.State)
    return;
  const xkb_keycode_t KeyCode = Code + 8; // evdev codes are xkb's less 8
  const xkb_keysym_t* Syms = nullptr;
  const xkb_layout_index_t Layout = gXkb.StateKeyGetLayout(S.State, KeyCode);
  const int Count = gXkb.KeymapKeyGetSymsByLevel(S.Keymap, KeyCode, Layout, 0, &Syms);
  TInputEvent E =
      MakeEvent(Down ? TInputEvent::KeyDown : TInputEvent::KeyUp, S.KeyboardWindow, Time);
  E.Key = Count > 0 ? KeySymToVirtualKey(Syms[0]) : 0;
  E.Shift = S.Modifiers | S.Buttons;
  if (!Down) {
    S.KeysDown.erase(Code);
    if (FRepeatSeat == &S && FRepeatKey == Code)
      StopRepeat();
    FQueue.push_back(E);
    return;
  }
  E.Repeat = Repeat;
  FQueue.push_back(E);
  char Own[64] = "";
  const int Length = gXkb.StateKeyGetUtf8(S.State, KeyCode, Own, sizeof Own);
  const std::string Text = Compose(S, gXkb.StateKeyGetOneSym(S.State, KeyCode),
                                   Length > 0 && std::size_t(Length) < sizeof Own ? Own : "");
  // Delete gives DEL (0x7F), which no text control should insert.
  if (!Text.empty() && Text != "\x7f") {
    TInputEvent C = E;
    C.Kind = TInputEvent::Char;
    C.Key = 0;
    C.Repeat = false;
    C.Text = Text;
    FQueue.push_back(std::move(C));
  }
  if (!Repeat) {
    S.KeysDown.insert(Code);
    if (gXkb.KeymapKeyRepeats(S.Keymap, KeyCode))
      StartRepeat(S, Code);
  }
}

void TWaylandBackend::TImpl::StartRepeat(TSeat& S, std::uint32_t Code) {
  StopRepeat();
  if (S.RepeatRate <= 0 || FRepeatTimer < 0)
    return;
  FRepeatSeat = &S;
  FRepeatKey = Code;
  const long Interval = std::max(1L, 1000L / S.RepeatRate);
  itimerspec Due{};
  Due.it_value.tv_sec = S.RepeatDelay / 1000;
  Due.it_value.tv_nsec = long(S.RepeatDelay % 1000) * 1000000L;
  Due.it_interval.tv_sec = Interval / 1000;
  Due.it_interval.tv_nsec = (Interval % 1000) * 1000000L;
  timerfd_settime(FRepeatTimer, 0, &Due, nullptr);
}

void TWaylandBackend::TImpl::StopRepeat() {
  FRepeatSeat = nullptr;
  FRepeatKey = 0;
  if (FRepeatTimer >= 0) {
    const itimerspec Off{};
    timerfd_settime(FRepeatTimer, 0, &Off, nullptr);
  }
}

// The held key repeats once for each interval that passed (a few at most: a program that was
// busy does not get a burst of them).
void TWaylandBackend::TImpl::RepeatTimerFired() {
  std::uint64_t Expirations = 0;
  if (read(FRepeatTimer, &Expirations, sizeof Expirations) != sizeof Expirations || !FRepeatSeat)
    return;
  for (std::uint64_t I = 0; I < std::min<std::uint64_t>(Expirations, 3); ++I)
    Key(*FRepeatSeat, MonotonicMs(), FRepeatKey, true, true);
}
