#pragma once
// The Wayland backend's private header, shared by its files and by nothing else:
//
//   WaylandLibrary.cpp  libwayland-client and libxkbcommon, opened at run time
//   WaylandDisplay.cpp  the connection, the globals, outputs, the wait, a lost compositor
//   WaylandWindow.cpp   xdg-shell top-level windows, their configure sequence and their buffers
//   WaylandInput.cpp    the seats' pointers and keyboards turned into TInputEvent, key repeat
//   WaylandCompose.cpp  compose sequences (dead keys, Multi_key) through the locale's table
//
// What it implements: xdg_toplevel windows with their title, app_id and fixed size, server-side
// decorations where xdg-decoration is offered and a title bar of our own (TitleBar.h) above the
// client area in the same surface where it is not or the compositor asks for client-side ones,
// frames in two wl_shm buffers per window (a frame is drawn only into a buffer the compositor
// has released, and only its dirty part is damaged), sizes the compositor imposes (the part the
// frame misses in the form's colour), integer buffer scales from the outputs the window is on
// or, where wp_fractional_scale_v1 and wp_viewporter are offered, the next whole scale above the
// preferred fractional one with the viewport giving the surface its size in logical pixels,
// the seats' pointers and keyboards (the keymap, modifiers, key repeat and compose sequences
// through xkbcommon) with seats whose capabilities change, the close request, the session's
// termination signals, and a compositor that goes away.
//
// What it does not yet:
// - FIXME: no text input protocol (input methods), no clipboard.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backend/DescriptorWatches.h"
#include "backend/TerminationSignals.h"
#include "backend/TitleBar.h"
#include "backend/wayland/WaylandBackend.h"
#include "backend/wayland/WaylandLibrary.h"
#include "graphics/Bitmap.h"
#include "graphics/Rect.h"

// The generated protocol headers come after WaylandLibrary.h: their inline functions call the
// library through the macros it defines.
#include <wayland-client-protocol.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
// Milliseconds of a clock that never jumps.
std::uint32_t MonotonicMs();
} // namespace wayland

struct TWaylandBackend::TImpl {
  // One wl_shm buffer of a window, in its own memory file; the compositor reads it from the
  // commit that attaches it until it sends release.
  struct TBuffer {
    wl_buffer* Handle = nullptr;
    unsigned char* Data = nullptr;
    std::size_t Size = 0;
    int Width = 0; // in buffer pixels
    int Height = 0;
    int Scale = 1; // what it was last drawn at: its pixels are the frame's, so magnified,
    int Bar = 0;   // below a title bar of this height (design pixels)
    bool Busy = false;
    // What changed in the frames drawn into the other buffer since this one was drawn, in
    // design pixels: what a frame drawn into it must bring up to date besides its own change.
    TRect Stale;
  };

  struct TWindow {
    TWindowId Id = 0;
    TImpl* Owner = nullptr;
    wl_surface* Surface = nullptr;
    xdg_surface* XdgSurface = nullptr;
    xdg_toplevel* Toplevel = nullptr;
    zxdg_toplevel_decoration_v1* Decoration = nullptr;
    std::string Caption;
    TShowState ShowState = TShowState::Normal;
    TWindowId Parent = 0;
    bool FixedSize = false;
    // Sizes are in design pixels, which are the surface's coordinates.
    int DesignWidth = 0; // the size it is made with
    int DesignHeight = 0;
    int Width = 0; // the size it has now: its own, or the one the compositor imposed
    int Height = 0;
    bool Shown = false;
    bool MinimizeAsked = false; // -iconic: set_minimized follows the first frame
    bool Configured = false;    // the first configure has come and been acknowledged
    // What the toplevel's configure told, taken when the xdg_surface's configure ends it.
    int PendingWidth = 0;
    int PendingHeight = 0;
    bool PendingActivated = false;
    int ToldWidth = 0; // the size the configure before told
    int ToldHeight = 0;
    bool Active = false; // as the program was last told (FocusIn, FocusOut)
    int Scale = 1;       // buffer pixels per design pixel
    // Where fractional scales are offered: the viewport that shows the buffer at the surface's
    // size, and the preferred scale times 120 as the compositor last told it (0: not yet).
    wp_viewport* Viewport = nullptr;
    wp_fractional_scale_v1* FractionalScale = nullptr;
    int Preferred120 = 0;
    bool ScaleChanged = false;
    std::set<wl_output*> Outputs; // the outputs the surface is on
    // The frame presented and not yet drawn into a buffer (sharing the form's pixels), the size
    // of the last one, and what of it the compositor has not been shown yet. Once a buffer holds
    // the frame, the window's pixels are kept by its newest buffer alone (Latest), so the form
    // draws its next frame in its own bitmap rather than in a copy of the whole.
    TBitmap Frame;
    int FrameWidth = 0; // 0: no frame yet
    int FrameHeight = 0;
    int Latest = -1; // the buffer committed last
    TRect Damage;
    TPixel Fill = 0; // the form's colour: what shows where the frame does not reach
    TBuffer Buffers[2];
    // Our own title bar, drawn where the compositor draws no decorations: the surface is the bar
    // above the client area. PendingOwnBar is what the decoration's configure told, taken with
    // the rest of the configure sequence. Damage and the buffers' Stale count in the surface's
    // coordinates, the bar's rows included.
    bool OwnBar = false;
    bool PendingOwnBar = false;
    TBitmap BarImage;          // the bar as last painted (empty: to be painted)
    TTitleBarState BarShows;   // the state BarImage was painted in
    TFont Font;                // the form's, for the caption on the bar
    bool ClosePressed = false; // the left button went down on the close box and is held
    bool OnCloseBox = false;   // the pointer is over the close box, and the bar's
    int BarHeight() const { return OwnBar ? kTitleBarStyle.Height : 0; }
    TTitleBarState BarState() const {
      return {Active, !OnCloseBox    ? TCloseBoxState::Normal
                      : ClosePressed ? TCloseBoxState::Pressed
                                     : TCloseBoxState::Hot};
    }
  };

  struct TOutput {
    wl_output* Handle = nullptr;
    std::uint32_t Name = 0; // the registry's name for it
    int Scale = 1;
  };

  struct TSeat {
    TImpl* Owner = nullptr;
    wl_seat* Handle = nullptr;
    std::uint32_t Name = 0;
    wl_pointer* Pointer = nullptr;
    wl_keyboard* Keyboard = nullptr;
    xkb_keymap* Keymap = nullptr;
    xkb_state* State = nullptr;
    xkb_compose_state* Compose = nullptr; // from the first key that starts a sequence on
    TWindowId PointerWindow = 0;          // the window the pointer is in
    TWindowId KeyboardWindow = 0;         // the window with this seat's keyboard focus
    int PointerX = 0;
    int PointerY = 0;
    TShiftState Buttons = 0;          // mouse buttons held, as ssLeft, ssRight, ssMiddle
    TShiftState BarButtons = 0;       // those of them pressed on our title bar, not the form's
    bool InClient = false;            // the form was last told the pointer is in its client area
    TShiftState Modifiers = 0;        // as xkb's state says
    std::set<std::uint32_t> KeysDown; // evdev key codes
    // Key repeat as the compositor asks for it: RepeatRate keys a second (0: no repeat) after
    // RepeatDelay milliseconds.
    int RepeatRate = 25;
    int RepeatDelay = 600;
  };

  wl_display* FDisplay = nullptr;
  std::string FDisplayName;
  wl_registry* FRegistry = nullptr;
  wl_compositor* FCompositor = nullptr;
  std::uint32_t FCompositorVersion = 0;
  wl_shm* FShm = nullptr;
  xdg_wm_base* FWmBase = nullptr;
  zxdg_decoration_manager_v1* FDecorationManager = nullptr;
  wp_viewporter* FViewporter = nullptr;
  wp_fractional_scale_manager_v1* FFractionalScaleManager = nullptr;
  std::vector<std::unique_ptr<TOutput>> FOutputs;
  std::vector<std::unique_ptr<TSeat>> FSeats;
  xkb_context* FXkbContext = nullptr;
  // The locale's compose table, loaded when a key first starts a sequence (reading it takes as
  // long as the whole start, and some 400 KiB, that most runs never need); tried once.
  xkb_compose_table* FComposeTable = nullptr;
  bool FComposeTried = false;
  std::map<TWindowId, std::unique_ptr<TWindow>> FWindows;
  // The pointer's image over our windows: the cursor theme's arrow (XCURSOR_THEME, XCURSOR_SIZE),
  // loaded when the pointer first enters one, at the scale of the window it entered.
  wl_surface* FCursorSurface = nullptr;
  wl_cursor_theme* FCursorTheme = nullptr;
  wl_cursor_image* FCursorImage = nullptr;
  int FCursorScale = 0;
  bool FCursorFailed = false;
  TWindowId FNextId = 1;
  std::deque<TInputEvent> FQueue;
  TTerminationSignals FSignals;
  TDescriptorWatches FWatches;
  // Key repeat: one timer for the one key that repeats (the last one pressed), armed only while
  // it is held.
  int FRepeatTimer = -1;
  TSeat* FRepeatSeat = nullptr;
  std::uint32_t FRepeatKey = 0;

  explicit TImpl(const std::string& Name);
  ~TImpl();

  void Connect(const std::string& Name);
  void Disconnect();
  void BindGlobal(std::uint32_t Name, const char* Interface, std::uint32_t Version);
  void RemoveGlobal(std::uint32_t Name);
  [[noreturn]] void ConnectionLost();
  // Sends what is queued; false when the socket is full and the rest must wait for it.
  bool Flush();
  void Dispatch();

  TWindow& Find(TWindowId Id, const char* Operation);
  TWindow* FindSurface(wl_surface* Surface);
  TOutput* FindOutput(wl_output* Output);
  void FreeWindow(TWindow& W);
  void FreeBuffer(TBuffer& B);
  bool MakeBuffer(TWindow& W, TBuffer& B, int Width, int Height);
  void Configure(TWindow& W);
  int ScaleOf(const TWindow& W) const;
  void UpdateScale(TWindow& W);
  void Draw(TWindow& W);
  // The last frame as its newest buffer shows it, where a buffer is to be drawn again without a
  // frame presented since (a new scale, size or title bar): the parts the buffer cut off in the
  // form's colour.
  TBitmap ShownFrame(const TWindow& W) const;
  void SetOwnBar(TWindow& W, bool Own);
  // Our title bar painted again (its caption or its state changed) and shown.
  void InvalidateBar(TWindow& W);
  // The same when the state the bar shows is no longer the window's.
  void UpdateBar(TWindow& W);
  // The pointer at surface coordinates (X, Y): on our title bar, or in the client area (told
  // to the form in its coordinates). A button held since a press in the client area keeps the
  // pointer the form's.
  void PointerAt(TSeat& S, TWindow& W, int X, int Y, std::uint32_t Time);
  // A button pressed or released with the pointer on our title bar; false when it is the form's.
  bool BarButton(TSeat& S, TWindow& W, std::uint32_t Serial, TShiftState Bit, bool Down);
  // The pointer left the window, or the seat lost it: the form and the bar are told.
  void PointerLeft(TSeat& S, std::uint32_t Time);
  void SetActive(TWindow& W, bool Active);
  bool HasKeyboard() const;

  void AddSeatListener(TSeat& S);
  void SeatCapabilities(TSeat& S, std::uint32_t Capabilities);
  void SetCursor(TSeat& S, std::uint32_t Serial, int Scale);
  void FreeCursor();
  void FreeSeat(TSeat& S);
  void FreeKeymap(TSeat& S);
  void Keymap(TSeat& S, std::uint32_t Format, int Fd, std::uint32_t Size);
  void Key(TSeat& S, std::uint32_t Time, std::uint32_t Code, bool Down, bool Repeat);
  void KeyboardLeft(TSeat& S);
  // What a press of a key with the symbol Sym types, Text being what it types alone: Text when no
  // sequence is under way, the composed text when Sym ends one, nothing while one goes on or
  // when Sym cancels it.
  std::string Compose(TSeat& S, xkb_keysym_t Sym, std::string Text);
  void LoadComposeTable();
  void ResetCompose(TSeat& S);
  void FreeCompose(TSeat& S);
  void StopRepeat();
  void StartRepeat(TSeat& S, std::uint32_t Code);
  void RepeatTimerFired();
  TInputEvent MakeEvent(TInputEvent::TKind Kind, TWindowId Window, std::uint32_t Time) const;
};
