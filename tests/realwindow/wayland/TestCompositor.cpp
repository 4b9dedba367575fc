// A small Wayland compositor of the tests' own, for what sway 1.7 cannot do: offer fractional
// scales, offer no xdg-decoration at all, and hand a client the keymap a test chooses. It shows
// nothing; it keeps what each toplevel surface committed (its buffer's pixels, its buffer scale,
// its viewport's destination) and tells it on standard output, one line per commit. A toplevel
// gets the keyboard's focus with its first frame, as a desktop's new window does.
//
//   TestCompositor [--output-scale N] [--fractional SCALE120] [--server-decorations]
//                  --commands FIFO
//
// --fractional offers wp_viewporter and wp_fractional_scale_manager_v1, with SCALE120 (the
// preferred scale times 120) as the preferred scale; --server-decorations offers xdg-decoration
// and draws the decorations. The seat has a keyboard and a pointer. Lines read from FIFO drive it:
//
//   scale SCALE120          a new preferred scale for every surface
//   keymap KIND             a keymap for every keyboard: good, short (the file shorter than the
//                           size told), garbage, zero (size 0), huge (a sparse 1 GiB file),
//                           pipe (a pipe, not a file), format (a format other than xkb v1)
//   key CODE                an evdev key pressed and released
//   press CODE, release CODE  an evdev key pressed, or released
//   repeat RATE DELAY       key repeat: RATE keys a second after DELAY ms (0: none, the default)
//   pointer X Y             the pointer on the toplevel at surface coordinates X, Y
//   button CODE down|up     a pointer button
//   close                   xdg_toplevel.close
//   snapshot PATH           the toplevel's last committed pixels into PATH ("W H\n", then
//                           W x H XRGB pixels of 4 bytes, row by row)
//
// Each command ends with a line "done COMMAND" once its events are flushed to the client; a
// commit of a toplevel surface with a buffer prints
// "commit N buffer=WxH scale=S destination=WxH|none min=WxH max=WxH".
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"
#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

// Per-surface state, made by CreateSurface and deleted by SurfaceGone. The Pending fields are set
// by requests and copied into their live twins on commit. The role and extension resources carry
// this TSurface as user data until SurfaceGone clears it.
struct TSurface {
  wl_resource* Resource = nullptr;
  // The buffer last attached and not yet committed. PendingBufferGone watches it, so a buffer
  // destroyed before the commit is dropped rather than read. It is non-null exactly while that
  // listener is linked.
  wl_resource* PendingBuffer = nullptr;
  wl_listener PendingBufferGone{};
  // From wl_surface.set_buffer_scale; it becomes Scale only on the next commit.
  int PendingScale = 1;
  int Scale = 1;
  // Set by wp_viewport.set_destination, reset to -1 when the viewport goes, and latched into
  // DestinationWidth/Height on commit.
  int PendingDestinationWidth = -1; // -1: none
  int PendingDestinationHeight = -1;
  int DestinationWidth = -1;
  int DestinationHeight = -1;
  wl_resource* XdgSurface = nullptr;
  wl_resource* Toplevel = nullptr;
  wl_resource* Decoration = nullptr;
  wl_resource* Viewport = nullptr;
  wl_resource* Fractional = nullptr;
  // Set by the first commit of a toplevel, which gets a configure and nothing more.
  bool ConfigureSent = false;
  // Set by the first commit with a buffer, the one that sends wl_surface.enter and, for a
  // toplevel, keyboard focus.
  bool Entered = false;
  // Taken from xdg_toplevel set_min_size/set_max_size as soon as the request arrives, not at
  // commit; 0 until the client sets them.
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  int Width = 0; // of the last buffer committed
  int Height = 0;
  // A copy of the last committed shm buffer: Width*Height 32-bit pixels, row by row, without
  // stride padding; this is what snapshot writes.
  std::vector<std::uint32_t> Pixels;
  // Counts only toplevel commits that carry a buffer; it is the N of the commit line.
  int Commits = 0;
  // Answered and destroyed at the next commit of the surface.
  std::vector<wl_resource*> FrameCallbacks;
};

// The one global state, shared by every request handler, by main and by the command runner.
struct TState {
  wl_display* Display = nullptr;
  // From --output-scale; it multiplies the output's mode and is sent as wl_output.scale.
  int OutputScale = 1;
  // Fixed at start for whether the fractional and viewporter globals exist; the scale command
  // changes it later.
  int Preferred120 = 0; // 0: no fractional scale offered
  bool ServerDecorations = false;
  // Kept in creation order, so Toplevel() finds the oldest surface that has a toplevel role.
  std::vector<TSurface*> Surfaces;
  // These three lists hold the resources of every client and lose each one in its destroy handler.
  std::vector<wl_resource*> Outputs;
  std::vector<wl_resource*> Keyboards;
  std::vector<wl_resource*> Pointers;
  // Becomes true on the first pointer command; after that, pointer commands send motion instead of
  // enter.
  bool PointerIn = false;
  // Built once by UsKeymap in main, before any client can connect.
  std::string Keymap; // the good one, NUL included
  // Bytes read from the FIFO that do not yet end in a newline, kept across reads.
  std::string CommandText;
};

TState gState;

// Flushes after each line so a test reading a pipe sees it at once; stdout through a pipe is
// otherwise buffered.
void Say(const std::string& Line) {
  std::printf("%s\n", Line.c_str());
  std::fflush(stdout);
}

// A fresh serial from the display, taken once per event that needs one.
std::uint32_t Serial() {
  return wl_display_next_serial(gState.Display);
}

// Monotonic milliseconds, cut to 32 bits as Wayland timestamps are; for example, 5 s and 250000000
// ns give 5250.
std::uint32_t Millis() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return std::uint32_t(T.tv_sec * 1000 + T.tv_nsec / 1000000);
}

// A resource whose requests all come to nothing but its destructor's.
void DestroyResource(wl_client*, wl_resource* Resource) {
  // The destroy handler given to the resource then runs, if it has one.
  wl_resource_destroy(Resource);
}

// Removes Resource from List when it goes.
void Forget(std::vector<wl_resource*>& List, wl_resource* Resource) {
  // Only the first match is erased; each bind or get pushes a resource once.
  for (auto It = List.begin(); It != List.end(); ++It)
    if (*It == Resource) {
      List.erase(It);
      return;
    }
}

TSurface* SurfaceOf(wl_resource* Resource) {
  // For role and extension resources this is null once their wl_surface is gone, which is why
  // their handlers check it.
  return static_cast<TSurface*>(wl_resource_get_user_data(Resource));
}

// The oldest surface with an xdg_toplevel, or null when there is none; the pointer, close and
// snapshot commands act only on it.
TSurface* Toplevel() {
  for (TSurface* S : gState.Surfaces)
    if (S->Toplevel)
      return S;
  return nullptr;
}

// The first configure of a toplevel: the client's own size, activated, decorations as offered.
void SendConfigure(TSurface& S) {
  // The only state is ACTIVATED, and the size is 0x0 so the client picks its own. The decoration
  // configure goes before xdg_surface.configure because that event ends the configure sequence.
  wl_array States;
  wl_array_init(&States);
  *static_cast<std::uint32_t*>(wl_array_add(&States, sizeof(std::uint32_t))) =
      XDG_TOPLEVEL_STATE_ACTIVATED;
  xdg_toplevel_send_configure(S.Toplevel, 0, 0, &States);
  wl_array_release(&States);
  if (S.Decoration)
    zxdg_toplevel_decoration_v1_send_configure(S.Decoration,
                                               ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  xdg_surface_send_configure(S.XdgSurface, Serial());
}

// Enters with no keys held and no modifiers. Only keyboards of the surface's own client are used,
// since an event can name only a surface of the same client.
void FocusKeyboard(TSurface& S) {
  wl_array Keys;
  wl_array_init(&Keys);
  for (wl_resource* K : gState.Keyboards)
    if (wl_resource_get_client(K) == wl_resource_get_client(S.Resource)) {
      wl_keyboard_send_enter(K, Serial(), S.Resource, &Keys);
      wl_keyboard_send_modifiers(K, Serial(), 0, 0, 0, 0);
    }
  wl_array_release(&Keys);
}

// wl_surface

void ForgetPendingBuffer(TSurface& S) {
  // Unlinks the listener only when a buffer is pending, keeping the rule that PendingBuffer is set
  // exactly while the listener is linked.
  if (S.PendingBuffer)
    wl_list_remove(&S.PendingBufferGone.link);
  S.PendingBuffer = nullptr;
}

// Runs when a pending buffer is destroyed before any commit, so SurfaceCommit never touches a
// freed resource.
void OnPendingBufferGone(wl_listener* Listener, void*) {
  TSurface* S = wl_container_of(Listener, S, PendingBufferGone);
  wl_list_remove(&S->PendingBufferGone.link);
  S->PendingBuffer = nullptr;
}

// The x and y offsets are ignored. A null buffer only clears what was pending, so the next commit
// reports nothing.
void SurfaceAttach(wl_client*, wl_resource* Resource, wl_resource* Buffer, std::int32_t,
                   std::int32_t) {
  TSurface& S = *SurfaceOf(Resource);
  // Unlinks the previous buffer's listener first, since the one wl_listener can sit in only one
  // list.
  ForgetPendingBuffer(S);
  if (!Buffer)
    return;
  S.PendingBuffer = Buffer;
  S.PendingBufferGone.notify = OnPendingBufferGone;
  wl_resource_add_destroy_listener(Buffer, &S.PendingBufferGone);
}

// Damage is ignored because each commit copies the whole buffer; the same function serves
// damage_buffer in kSurface.
void SurfaceDamage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {}

// The callback is held until the surface's next commit, which answers it at once.
void SurfaceFrame(wl_client* Client, wl_resource* Resource, std::uint32_t Id) {
  wl_resource* Callback = wl_resource_create(Client, &wl_callback_interface, 1, Id);
  SurfaceOf(Resource)->FrameCallbacks.push_back(Callback);
}

// Serves both set_opaque_region and set_input_region; regions have no effect here.
void SurfaceRegion(wl_client*, wl_resource*, wl_resource*) {}

void SurfaceCommit(wl_client*, wl_resource* Resource) {
  TSurface& S = *SurfaceOf(Resource);
  // Scale and destination are latched before anything else, so even the configure-only first
  // commit applies them.
  S.Scale = S.PendingScale;
  S.DestinationWidth = S.PendingDestinationWidth;
  S.DestinationHeight = S.PendingDestinationHeight;
  // Every commit answers its frame callbacks, buffer or not, since nothing is drawn that could
  // pace them.
  for (wl_resource* Callback : S.FrameCallbacks) {
    wl_callback_send_done(Callback, Millis());
    wl_resource_destroy(Callback);
  }
  S.FrameCallbacks.clear();
  // The first commit of a toplevel only gets a configure. Returning here leaves any attached
  // buffer pending until the next commit.
  if (S.Toplevel && !S.ConfigureSent) {
    S.ConfigureSent = true;
    SendConfigure(S);
    return;
  }
  // The buffer is taken and its listener unlinked before it is read.
  wl_resource* Buffer = S.PendingBuffer;
  ForgetPendingBuffer(S);
  if (!Buffer)
    return;
  // Only shm buffers are copied. Other buffers are still released and reported, but keep the
  // previous Width, Height and Pixels.
  if (wl_shm_buffer* Shm = wl_shm_buffer_get(Buffer)) {
    const int Width = wl_shm_buffer_get_width(Shm);
    const int Height = wl_shm_buffer_get_height(Shm);
    const int Stride = wl_shm_buffer_get_stride(Shm);
    S.Width = Width;
    S.Height = Height;
    S.Pixels.assign(std::size_t(Width) * std::size_t(Height), 0);
    // Access is bracketed so that libwayland can catch a SIGBUS if the client shrinks its pool
    // under the copy.
    wl_shm_buffer_begin_access(Shm);
    const auto* Data = static_cast<const unsigned char*>(wl_shm_buffer_get_data(Shm));
    // Each row copies Width*4 bytes from a Stride-sized step. With Width 100 and Stride 416, row 2
    // reads from byte 832 and fills pixels 200 to 299.
    for (int Y = 0; Y < Height; ++Y)
      std::memcpy(&S.Pixels[std::size_t(Y) * std::size_t(Width)], Data + std::size_t(Y) * Stride,
                  std::size_t(Width) * 4);
    wl_shm_buffer_end_access(Shm);
  }
  // Released at once because the pixels are already copied.
  wl_buffer_send_release(Buffer);
  // Only the first buffer commit sends enter, once for each output this client bound, and gives
  // focus if the surface is a toplevel.
  if (!S.Entered) {
    S.Entered = true;
    for (wl_resource* Output : gState.Outputs)
      if (wl_resource_get_client(Output) == wl_resource_get_client(Resource))
        wl_surface_send_enter(Resource, Output);
    if (S.Toplevel)
      FocusKeyboard(S);
  }
  // Surfaces without a toplevel role, a cursor for instance, are not reported.
  if (!S.Toplevel)
    return;
  // For example, "commit 3 buffer=200x100 scale=2 destination=none min=0x0 max=0x0".
  std::ostringstream Line;
  Line << "commit " << ++S.Commits << " buffer=" << S.Width << "x" << S.Height
       << " scale=" << S.Scale << " destination=";
  if (S.DestinationWidth < 0)
    Line << "none";
  else
    Line << S.DestinationWidth << "x" << S.DestinationHeight;
  Line << " min=" << S.MinWidth << "x" << S.MinHeight << " max=" << S.MaxWidth << "x"
       << S.MaxHeight;
  Say(Line.str());
}

// Buffer transforms are ignored; no transform shows in the commit line.
void SurfaceTransform(wl_client*, wl_resource*, std::int32_t) {}

void SurfaceScale(wl_client*, wl_resource* Resource, std::int32_t Scale) {
  // Pending until commit, like every double-buffered state here.
  SurfaceOf(Resource)->PendingScale = Scale;
}

// Offsets are ignored, like the offsets of attach.
void SurfaceOffset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}

// The entries are positional and follow the request order of wl_surface: destroy, attach, damage,
// frame, opaque and input region, commit, transform, scale, damage_buffer, offset.
const struct wl_surface_interface kSurface = {
    DestroyResource, SurfaceAttach,    SurfaceDamage, SurfaceFrame,  SurfaceRegion, SurfaceRegion,
    SurfaceCommit,   SurfaceTransform, SurfaceScale,  SurfaceDamage, SurfaceOffset};

// The destroy handler of wl_surface, which owns and frees the TSurface.
void SurfaceGone(wl_resource* Resource) {
  TSurface* S = SurfaceOf(Resource);
  ForgetPendingBuffer(*S);
  // The surface's roles and extensions that outlive it reach it no more.
  for (wl_resource* Part : {S->XdgSurface, S->Toplevel, S->Viewport, S->Fractional})
    if (Part)
      wl_resource_set_user_data(Part, nullptr);
  // Callbacks still waiting are destroyed without a done.
  for (wl_resource* Callback : S->FrameCallbacks)
    wl_resource_destroy(Callback);
  // Removed from Surfaces before the delete, so Toplevel() and the scale command never reach freed
  // memory.
  for (auto It = gState.Surfaces.begin(); It != gState.Surfaces.end(); ++It)
    if (*It == S) {
      gState.Surfaces.erase(It);
      break;
    }
  delete S;
}

// wl_compositor, wl_region

void RegionRect(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
// Both add and subtract are ignored.
const struct wl_region_interface kRegion = {DestroyResource, RegionRect, RegionRect};

// The surface takes the compositor's bound version, so it can use requests up to version 4. The
// resource owns S until SurfaceGone.
void CreateSurface(wl_client* Client, wl_resource* Resource, std::uint32_t Id) {
  auto* S = new TSurface;
  S->Resource =
      wl_resource_create(Client, &wl_surface_interface, wl_resource_get_version(Resource), Id);
  wl_resource_set_implementation(S->Resource, &kSurface, S, SurfaceGone);
  gState.Surfaces.push_back(S);
}

void CreateRegion(wl_client* Client, wl_resource*, std::uint32_t Id) {
  wl_resource* Region = wl_resource_create(Client, &wl_region_interface, 1, Id);
  // Regions have no user data and need no destroy handler.
  wl_resource_set_implementation(Region, &kRegion, nullptr, nullptr);
}

const struct wl_compositor_interface kCompositor = {CreateSurface, CreateRegion};

void BindCompositor(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  // Bound at the client's requested version, which libwayland caps at the 4 given in main.
  wl_resource* R = wl_resource_create(Client, &wl_compositor_interface, int(Version), Id);
  wl_resource_set_implementation(R, &kCompositor, nullptr, nullptr);
}

// xdg-shell

void ToplevelParent(wl_client*, wl_resource*, wl_resource*) {}
// Serves both set_title and set_app_id; both are ignored.
void ToplevelText(wl_client*, wl_resource*, const char*) {}
void ToplevelMenu(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::int32_t X,
                  std::int32_t Y) {
  // Prints the menu's surface coordinates; the seat and serial are ignored.
  Say("window_menu " + std::to_string(X) + " " + std::to_string(Y));
}
void ToplevelMove(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {
  // Reports the interactive move the client asked for; nothing moves.
  Say("move");
}
void ToplevelResize(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::uint32_t) {}
// Applied at once; S is null once the wl_surface is gone.
void ToplevelMaxSize(wl_client*, wl_resource* Resource, std::int32_t Width, std::int32_t Height) {
  if (TSurface* S = SurfaceOf(Resource)) {
    S->MaxWidth = Width;
    S->MaxHeight = Height;
  }
}
void ToplevelMinSize(wl_client*, wl_resource* Resource, std::int32_t Width, std::int32_t Height) {
  if (TSurface* S = SurfaceOf(Resource)) {
    S->MinWidth = Width;
    S->MinHeight = Height;
  }
}
void ToplevelState(wl_client*, wl_resource*) {}
void ToplevelFullscreen(wl_client*, wl_resource*, wl_resource*) {}

// Positional, in xdg_toplevel request order; ToplevelState fills the maximize, minimize and
// fullscreen slots that take no output.
const struct xdg_toplevel_interface kToplevel = {
    DestroyResource, ToplevelParent,     ToplevelText,    ToplevelText,    ToplevelMenu,
    ToplevelMove,    ToplevelResize,     ToplevelMaxSize, ToplevelMinSize, ToplevelState,
    ToplevelState,   ToplevelFullscreen, ToplevelState,   ToplevelState};

void ToplevelGone(wl_resource* Resource) {
  // With Toplevel null, later commits are not reported and Toplevel() skips this surface.
  if (TSurface* S = SurfaceOf(Resource))
    S->Toplevel = nullptr;
}

// The toplevel takes the xdg_surface's version and shares its TSurface, which is null if the
// wl_surface is gone.
void GetToplevel(wl_client* Client, wl_resource* Resource, std::uint32_t Id) {
  TSurface* S = SurfaceOf(Resource);
  wl_resource* R =
      wl_resource_create(Client, &xdg_toplevel_interface, wl_resource_get_version(Resource), Id);
  wl_resource_set_implementation(R, &kToplevel, S, ToplevelGone);
  if (S)
    S->Toplevel = R;
}

void GetPopup(wl_client*, wl_resource* Resource, std::uint32_t, wl_resource*, wl_resource*) {
  // The protocol error disconnects the client, so it cannot make popups.
  wl_resource_post_error(Resource, XDG_WM_BASE_ERROR_INVALID_POPUP_PARENT, "no popups here");
}
void WindowGeometry(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t) {}
// Acks are not checked; commits are handled the same whether or not one came first.
void AckConfigure(wl_client*, wl_resource*, std::uint32_t) {}

const struct xdg_surface_interface kXdgSurface = {DestroyResource, GetToplevel, GetPopup,
                                                  WindowGeometry, AckConfigure};

void XdgSurfaceGone(wl_resource* Resource) {
  // The next get_toplevel would then have no xdg_surface to reach.
  if (TSurface* S = SurfaceOf(Resource))
    S->XdgSurface = nullptr;
}

void CreatePositioner(wl_client*, wl_resource* Resource, std::uint32_t) {
  // Posts a protocol error that disconnects the client, so popups cannot even be positioned.
  wl_resource_post_error(Resource, XDG_WM_BASE_ERROR_INVALID_POSITIONER, "no positioners here");
}

void GetXdgSurface(wl_client* Client, wl_resource* Resource, std::uint32_t Id,
                   wl_resource* Surface) {
  // The TSurface is reached through the wl_surface's user data; the xdg_surface shares it and
  // takes the wm_base's version.
  TSurface& S = *SurfaceOf(Surface);
  S.XdgSurface =
      wl_resource_create(Client, &xdg_surface_interface, wl_resource_get_version(Resource), Id);
  wl_resource_set_implementation(S.XdgSurface, &kXdgSurface, &S, XdgSurfaceGone);
}

// Pongs are ignored; nothing here sends a ping.
void Pong(wl_client*, wl_resource*, std::uint32_t) {}

const struct xdg_wm_base_interface kWmBase = {DestroyResource, CreatePositioner, GetXdgSurface,
                                              Pong};

void BindWmBase(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  // Bound at the client's version, capped at 2 by the global in main.
  wl_resource* R = wl_resource_create(Client, &xdg_wm_base_interface, int(Version), Id);
  wl_resource_set_implementation(R, &kWmBase, nullptr, nullptr);
}

// xdg-decoration: the compositor draws them, whatever the client asks.

void DecorationMode(wl_client*, wl_resource* Resource, std::uint32_t) {
  zxdg_toplevel_decoration_v1_send_configure(Resource,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}
void DecorationUnset(wl_client*, wl_resource* Resource) {
  // Unsetting the mode falls back to the same server-side answer.
  DecorationMode(nullptr, Resource, 0);
}
const struct zxdg_toplevel_decoration_v1_interface kDecoration = {DestroyResource, DecorationMode,
                                                                  DecorationUnset};

// The toplevel's user data is its TSurface, or null once the wl_surface is gone. The decoration
// itself keeps no user data and has no destroy handler.
void GetDecoration(wl_client* Client, wl_resource*, std::uint32_t Id, wl_resource* Toplevel) {
  TSurface* S = SurfaceOf(Toplevel);
  wl_resource* R = wl_resource_create(Client, &zxdg_toplevel_decoration_v1_interface, 1, Id);
  wl_resource_set_implementation(R, &kDecoration, nullptr, nullptr);
  if (S)
    S->Decoration = R;
}

const struct zxdg_decoration_manager_v1_interface kDecorationManager = {DestroyResource,
                                                                        GetDecoration};

// Always bound at version 1, the only version the global offers.
void BindDecorationManager(wl_client* Client, void*, std::uint32_t, std::uint32_t Id) {
  wl_resource* R = wl_resource_create(Client, &zxdg_decoration_manager_v1_interface, 1, Id);
  wl_resource_set_implementation(R, &kDecorationManager, nullptr, nullptr);
}

// wp_viewporter, wp_fractional_scale_manager_v1

void ViewportSource(wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t, wl_fixed_t, wl_fixed_t) {}
// A client sending -1,-1 unsets the destination; the commit line then prints none.
void ViewportDestination(wl_client*, wl_resource* Resource, std::int32_t Width,
                         std::int32_t Height) {
  if (TSurface* S = SurfaceOf(Resource)) {
    S->PendingDestinationWidth = Width;
    S->PendingDestinationHeight = Height;
  }
}
const struct wp_viewport_interface kViewport = {DestroyResource, ViewportSource,
                                                ViewportDestination};

void ViewportGone(wl_resource* Resource) {
  // Pending destination is reset, so the next commit reports none.
  if (TSurface* S = SurfaceOf(Resource)) {
    S->Viewport = nullptr;
    S->PendingDestinationWidth = S->PendingDestinationHeight = -1;
  }
}

// Binds the viewport to the TSurface so that ViewportDestination and ViewportGone can reach it.
void GetViewport(wl_client* Client, wl_resource*, std::uint32_t Id, wl_resource* Surface) {
  TSurface& S = *SurfaceOf(Surface);
  S.Viewport = wl_resource_create(Client, &wp_viewport_interface, 1, Id);
  wl_resource_set_implementation(S.Viewport, &kViewport, &S, ViewportGone);
}

const struct wp_viewporter_interface kViewporter = {DestroyResource, GetViewport};

void BindViewporter(wl_client* Client, void*, std::uint32_t, std::uint32_t Id) {
  wl_resource* R = wl_resource_create(Client, &wp_viewporter_interface, 1, Id);
  wl_resource_set_implementation(R, &kViewporter, nullptr, nullptr);
}

// Only destroy exists; the scale goes one way, from the compositor.
const struct wp_fractional_scale_v1_interface kFractional = {DestroyResource};

void FractionalGone(wl_resource* Resource) {
  if (TSurface* S = SurfaceOf(Resource))
    S->Fractional = nullptr;
}

// The preferred scale is sent at once, in 120ths: 180 means 1.5.
void GetFractional(wl_client* Client, wl_resource*, std::uint32_t Id, wl_resource* Surface) {
  TSurface& S = *SurfaceOf(Surface);
  S.Fractional = wl_resource_create(Client, &wp_fractional_scale_v1_interface, 1, Id);
  wl_resource_set_implementation(S.Fractional, &kFractional, &S, FractionalGone);
  wp_fractional_scale_v1_send_preferred_scale(S.Fractional, std::uint32_t(gState.Preferred120));
}

const struct wp_fractional_scale_manager_v1_interface kFractionalManager = {DestroyResource,
                                                                            GetFractional};

void BindFractionalManager(wl_client* Client, void*, std::uint32_t, std::uint32_t Id) {
  wl_resource* R = wl_resource_create(Client, &wp_fractional_scale_manager_v1_interface, 1, Id);
  wl_resource_set_implementation(R, &kFractionalManager, nullptr, nullptr);
}

// wl_output

void OutputGone(wl_resource* Resource) {
  // Keeps later enter events from naming a destroyed output.
  Forget(gState.Outputs, Resource);
}

const struct wl_output_interface kOutput = {DestroyResource};

// The mode grows with OutputScale: scale 2 gives 2560x2048, with a refresh of 60000 mHz. Scale and
// done go only to versions that define them.
void BindOutput(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  wl_resource* R = wl_resource_create(Client, &wl_output_interface, int(Version), Id);
  wl_resource_set_implementation(R, &kOutput, nullptr, OutputGone);
  gState.Outputs.push_back(R);
  wl_output_send_geometry(R, 0, 0, 340, 270, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Pelkarosh", "test",
                          WL_OUTPUT_TRANSFORM_NORMAL);
  wl_output_send_mode(R, WL_OUTPUT_MODE_CURRENT, 1280 * gState.OutputScale,
                      1024 * gState.OutputScale, 60000);
  if (Version >= WL_OUTPUT_SCALE_SINCE_VERSION)
    wl_output_send_scale(R, gState.OutputScale);
  if (Version >= WL_OUTPUT_DONE_SINCE_VERSION)
    wl_output_send_done(R);
}

// wl_seat: one keyboard and one pointer.

// A memory file holding Size bytes of Text (a sparse file where Text is shorter).
int MemoryFile(const std::string& Text, off_t Size) {
  // Writes Text, then sets the length to Size. Bytes past Text read as zeros, and a smaller Size
  // cuts Text. Any failure exits with status 2.
  const int Fd = memfd_create("keymap", MFD_CLOEXEC);
  if (Fd < 0 || write(Fd, Text.data(), Text.size()) != ssize_t(Text.size()) ||
      ftruncate(Fd, Size) != 0) {
    std::perror("keymap file");
    std::exit(2);
  }
  return Fd;
}

// Sends the keymap of Kind to Keyboard; false for an unknown kind.
bool SendKeymap(wl_resource* Keyboard, const std::string& Kind) {
  // The keymap is sent with this Format and Size; each kind sets them and the file, and a pipe
  // failure also returns false.
  const std::string& Good = gState.Keymap;
  std::uint32_t Format = WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1;
  int Fd = -1;
  std::uint32_t Size = 0;
  // The format kind is the good file; only the format value differs.
  if (Kind == "good" || Kind == "format") {
    Fd = MemoryFile(Good, off_t(Good.size()));
    Size = std::uint32_t(Good.size());
    if (Kind == "format")
      Format = 7;
  } else if (Kind == "short") {
    // For a 50000-byte keymap, the file holds 25000 bytes while the size told is 50000.
    Fd = MemoryFile(Good.substr(0, Good.size() / 2), off_t(Good.size() / 2));
    Size = std::uint32_t(Good.size());
  } else if (Kind == "garbage") {
    std::string Garbage(4096, '\0');
    for (std::size_t I = 0; I < Garbage.size(); ++I)
      Garbage[I] = char(1 + (I * 131 + 7) % 254); // no NUL: the text has no end of its own
    Fd = MemoryFile(Garbage, off_t(Garbage.size()));
    Size = std::uint32_t(Garbage.size());
  } else if (Kind == "zero") {
    // Size stays 0, as does the file.
    Fd = MemoryFile("", 0);
  } else if (Kind == "huge") {
    // The text goes in without its NUL, and the file runs on in zeros up to 1 GiB, the size told.
    Fd = MemoryFile(Good.substr(0, Good.size() - 1), off_t(1) << 30);
    Size = std::uint32_t(1) << 30;
  } else if (Kind == "pipe") {
    // Only the read end is sent, with the write end already closed, so a reader sees end of file
    // at once.
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0)
      return false;
    Fd = Pipe[0];
    close(Pipe[1]);
    Size = std::uint32_t(Good.size());
  } else {
    return false;
  }
  wl_keyboard_send_keymap(Keyboard, Format, Fd, Size);
  close(Fd);
  return true;
}

// Only release exists for wl_keyboard.
const struct wl_keyboard_interface kKeyboard = {DestroyResource};

void KeyboardGone(wl_resource* Resource) {
  Forget(gState.Keyboards, Resource);
}

// Cursor images are ignored; the pointer has set_cursor and release only.
void PointerCursor(wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::int32_t,
                   std::int32_t) {}
const struct wl_pointer_interface kPointer = {PointerCursor, DestroyResource};

void PointerGone(wl_resource* Resource) {
  Forget(gState.Pointers, Resource);
}

// The pointer takes the seat's version, which PointerFrame checks.
void GetPointer(wl_client* Client, wl_resource* Seat, std::uint32_t Id) {
  wl_resource* R =
      wl_resource_create(Client, &wl_pointer_interface, wl_resource_get_version(Seat), Id);
  wl_resource_set_implementation(R, &kPointer, nullptr, PointerGone);
  gState.Pointers.push_back(R);
}

// Each new keyboard gets the good keymap, even after a keymap command sent another kind to the
// keyboards then bound.
void GetKeyboard(wl_client* Client, wl_resource* Seat, std::uint32_t Id) {
  wl_resource* R =
      wl_resource_create(Client, &wl_keyboard_interface, wl_resource_get_version(Seat), Id);
  wl_resource_set_implementation(R, &kKeyboard, nullptr, KeyboardGone);
  gState.Keyboards.push_back(R);
  SendKeymap(R, "good");
  if (wl_resource_get_version(R) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
    wl_keyboard_send_repeat_info(R, 0, 600); // no repeat: a key is one press
}

void GetTouch(wl_client*, wl_resource* Seat, std::uint32_t) {
  // Posts a protocol error that disconnects the client, since the seat announces no touch
  // capability.
  wl_resource_post_error(Seat, WL_SEAT_ERROR_MISSING_CAPABILITY, "no touch here");
}

const struct wl_seat_interface kSeat = {GetPointer, GetKeyboard, GetTouch, DestroyResource};

void BindSeat(wl_client* Client, void*, std::uint32_t Version, std::uint32_t Id) {
  wl_resource* R = wl_resource_create(Client, &wl_seat_interface, int(Version), Id);
  wl_resource_set_implementation(R, &kSeat, nullptr, nullptr);
  // The capabilities match the two get requests that succeed.
  wl_seat_send_capabilities(R, WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
  if (Version >= WL_SEAT_NAME_SINCE_VERSION)
    wl_seat_send_name(R, "seat0");
}

// wl_pointer.frame closes a group of events, and exists only from version 5.
void PointerFrame(wl_resource* Pointer) {
  if (wl_resource_get_version(Pointer) >= WL_POINTER_FRAME_SINCE_VERSION)
    wl_pointer_send_frame(Pointer);
}

// The commands.

bool Run(const std::string& Line) {
  std::istringstream Words(Line);
  std::string Command;
  Words >> Command;
  TSurface* Top = Toplevel();
  if (Command == "scale") {
    // The scale is stored for fractional objects made later, too, and sent to each surface that
    // has one now.
    Words >> gState.Preferred120;
    for (TSurface* S : gState.Surfaces)
      if (S->Fractional)
        wp_fractional_scale_v1_send_preferred_scale(S->Fractional,
                                                    std::uint32_t(gState.Preferred120));
  } else if (Command == "keymap") {
    std::string Kind;
    Words >> Kind;
    // With no keyboards bound, any kind reports done.
    for (wl_resource* K : gState.Keyboards)
      if (!SendKeymap(K, Kind))
        return false;
  } else if (Command == "key" || Command == "press" || Command == "release") {
    std::uint32_t Code = 0;
    Words >> Code;
    // Each keyboard gets the key, focused or not. key sends press then release, each with its own
    // serial.
    for (wl_resource* K : gState.Keyboards) {
      if (Command != "release")
        wl_keyboard_send_key(K, Serial(), Millis(), Code, WL_KEYBOARD_KEY_STATE_PRESSED);
      if (Command != "press")
        wl_keyboard_send_key(K, Serial(), Millis(), Code, WL_KEYBOARD_KEY_STATE_RELEASED);
    }
  } else if (Command == "repeat") {
    // A rate of 0 turns repeat off, as at bind.
    std::int32_t Rate = 0, Delay = 0;
    Words >> Rate >> Delay;
    for (wl_resource* K : gState.Keyboards)
      wl_keyboard_send_repeat_info(K, Rate, Delay);
  } else if (Command == "pointer" && Top) {
    double X = 0, Y = 0;
    Words >> X >> Y;
    // The first pointer command enters the toplevel at X, Y, and later ones move within it.
    for (wl_resource* P : gState.Pointers) {
      if (gState.PointerIn)
        wl_pointer_send_motion(P, Millis(), wl_fixed_from_double(X), wl_fixed_from_double(Y));
      else
        wl_pointer_send_enter(P, Serial(), Top->Resource, wl_fixed_from_double(X),
                              wl_fixed_from_double(Y));
      PointerFrame(P);
    }
    gState.PointerIn = true;
  } else if (Command == "button") {
    std::uint32_t Code = 0;
    std::string State;
    Words >> Code >> State;
    for (wl_resource* P : gState.Pointers) {
      // Any state other than down is sent as a release.
      wl_pointer_send_button(P, Serial(), Millis(), Code,
                             State == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                             : WL_POINTER_BUTTON_STATE_RELEASED);
      PointerFrame(P);
    }
  } else if (Command == "close" && Top) {
    // Only asks; the client decides whether to go.
    xdg_toplevel_send_close(Top->Toplevel);
  } else if (Command == "snapshot" && Top) {
    std::string Path;
    Words >> Path;
    // The file is a text header followed by the raw pixel bytes as the client's buffer held them.
    std::ofstream Out(Path, std::ios::binary);
    Out << Top->Width << " " << Top->Height << "\n";
    Out.write(reinterpret_cast<const char*>(Top->Pixels.data()),
              std::streamsize(Top->Pixels.size() * 4));
    if (!Out)
      return false;
  } else {
    return false;
  }
  // Flushed before returning, so the events reach the client before OnCommands prints done.
  wl_display_flush_clients(gState.Display);
  return true;
}

// Reads at most 512 bytes per wakeup and runs each complete line in order. Reading "key 30\nkey"
// runs "key 30" and keeps "key" for later. A read of 0 or less is ignored.
int OnCommands(int Fd, std::uint32_t, void*) {
  char Chunk[512];
  const ssize_t Got = read(Fd, Chunk, sizeof Chunk);
  if (Got <= 0)
    return 0;
  gState.CommandText.append(Chunk, std::size_t(Got));
  for (std::size_t End; (End = gState.CommandText.find('\n')) != std::string::npos;) {
    const std::string Line = gState.CommandText.substr(0, End);
    gState.CommandText.erase(0, End + 1);
    Say((Run(Line) ? "done " : "failed ") + Line);
  }
  return 0;
}

// The keymap of a US keyboard, as text with its NUL.
std::string UsKeymap() {
  // A failure at any step exits with status 2 before the display exists.
  xkb_context* Context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  // Rules evdev, model pc105, layout us, with no variant or options.
  const xkb_rule_names Names = {"evdev", "pc105", "us", "", ""};
  xkb_keymap* Keymap =
      Context ? xkb_keymap_new_from_names(Context, &Names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  char* Text = Keymap ? xkb_keymap_get_as_string(Keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  if (!Text) {
    std::fprintf(stderr, "TestCompositor: no US keymap from xkbcommon\n");
    std::exit(2);
  }
  // The length counts the NUL, as the keymap Size does.
  std::string Result(Text, std::strlen(Text) + 1);
  std::free(Text);
  xkb_keymap_unref(Keymap);
  xkb_context_unref(Context);
  return Result;
}

} // namespace

int main(int Argc, char** Argv) {
  std::string Commands;
  // A flag missing its value falls to the unknown-argument branch and exits with status 2.
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    if (Arg == "--output-scale" && I + 1 < Argc)
      gState.OutputScale = std::atoi(Argv[++I]);
    else if (Arg == "--fractional" && I + 1 < Argc)
      gState.Preferred120 = std::atoi(Argv[++I]);
    else if (Arg == "--server-decorations")
      gState.ServerDecorations = true;
    else if (Arg == "--commands" && I + 1 < Argc)
      Commands = Argv[++I];
    else {
      std::fprintf(stderr, "TestCompositor: unknown argument %s\n", Arg.c_str());
      return 2;
    }
  }
  // The FIFO is the only required argument.
  if (Commands.empty()) {
    std::fprintf(stderr, "TestCompositor: --commands FIFO is needed\n");
    return 2;
  }
  // Built first so that a failure ends the process before any socket exists.
  gState.Keymap = UsKeymap();
  gState.Display = wl_display_create();
  // Picks a free socket name in XDG_RUNTIME_DIR; the name is printed once setup is done.
  const char* Socket = wl_display_add_socket_auto(gState.Display);
  if (!Socket) {
    std::fprintf(stderr, "TestCompositor: no socket (is XDG_RUNTIME_DIR set?)\n");
    return 2;
  }
  wl_display_init_shm(gState.Display);
  // These versions cap what binds can get; each bind handler then uses the client's version.
  wl_global_create(gState.Display, &wl_compositor_interface, 4, nullptr, BindCompositor);
  wl_global_create(gState.Display, &xdg_wm_base_interface, 2, nullptr, BindWmBase);
  wl_global_create(gState.Display, &wl_output_interface, 2, nullptr, BindOutput);
  wl_global_create(gState.Display, &wl_seat_interface, 5, nullptr, BindSeat);
  // Without the flag, there is no xdg-decoration global at all.
  if (gState.ServerDecorations)
    wl_global_create(gState.Display, &zxdg_decoration_manager_v1_interface, 1, nullptr,
                     BindDecorationManager);
  // Viewporter and fractional scale exist only if --fractional gave a positive scale; a later
  // scale command cannot add them.
  if (gState.Preferred120 > 0) {
    wl_global_create(gState.Display, &wp_viewporter_interface, 1, nullptr, BindViewporter);
    wl_global_create(gState.Display, &wp_fractional_scale_manager_v1_interface, 1, nullptr,
                     BindFractionalManager);
  }
  // Opened for reading and writing, so that it never ends when a writer closes it.
  const int CommandFd = open(Commands.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  // O_NONBLOCK keeps both the open and each read from waiting for a writer.
  if (CommandFd < 0) {
    std::perror(Commands.c_str());
    return 2;
  }
  wl_event_loop* Loop = wl_display_get_event_loop(gState.Display);
  // OnCommands runs inside the display's loop, between client requests.
  wl_event_loop_add_fd(Loop, CommandFd, WL_EVENT_READABLE, OnCommands, nullptr);
  // Printed last, once the globals and the FIFO are ready, so a test can connect as soon as it
  // reads this line.
  Say(std::string("socket ") + Socket);
  wl_display_run(gState.Display); // until it is killed
  return 0;
}
