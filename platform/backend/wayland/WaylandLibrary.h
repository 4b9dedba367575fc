#pragma once
// Only the Wayland backend includes this (WaylandPrivate.h), before any protocol header.
//
// libwayland-client and libxkbcommon are opened at run time, when the program is to show its
// windows on a Wayland compositor, so that a start on X11 maps and relocates neither. The
// protocols' interface tables are our own (generated from the XML files at build time, the core
// protocol's too), so nothing here needs the library's data; its functions are called through
// the pointers below. The generated headers call the proxy functions from inline functions:
// those names are made macros that call through the pointers, after the library's own header
// has declared them and before the generated headers use them.
#include <string>

#include <wayland-client-core.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace wayland {

struct TClientLibrary {
  decltype(&wl_display_connect) DisplayConnect = nullptr;
  decltype(&wl_display_disconnect) DisplayDisconnect = nullptr;
  decltype(&wl_display_get_fd) DisplayGetFd = nullptr;
  decltype(&wl_display_dispatch_pending) DisplayDispatchPending = nullptr;
  decltype(&wl_display_prepare_read) DisplayPrepareRead = nullptr;
  decltype(&wl_display_read_events) DisplayReadEvents = nullptr;
  decltype(&wl_display_cancel_read) DisplayCancelRead = nullptr;
  decltype(&wl_display_flush) DisplayFlush = nullptr;
  decltype(&wl_display_roundtrip) DisplayRoundtrip = nullptr;
  decltype(&wl_display_get_error) DisplayGetError = nullptr;
  decltype(&wl_proxy_marshal_flags) ProxyMarshalFlags = nullptr;
  decltype(&wl_proxy_add_listener) ProxyAddListener = nullptr;
  decltype(&wl_proxy_set_user_data) ProxySetUserData = nullptr;
  decltype(&wl_proxy_get_user_data) ProxyGetUserData = nullptr;
  decltype(&wl_proxy_get_version) ProxyGetVersion = nullptr;
  decltype(&wl_proxy_destroy) ProxyDestroy = nullptr;
  decltype(&wl_log_set_handler_client) LogSetHandlerClient = nullptr;
};

struct TXkbLibrary {
  decltype(&xkb_context_new) ContextNew = nullptr;
  decltype(&xkb_context_unref) ContextUnref = nullptr;
  decltype(&xkb_context_set_log_level) ContextSetLogLevel = nullptr;
  decltype(&xkb_keymap_new_from_buffer) KeymapNewFromBuffer = nullptr;
  decltype(&xkb_keymap_unref) KeymapUnref = nullptr;
  decltype(&xkb_keymap_key_repeats) KeymapKeyRepeats = nullptr;
  decltype(&xkb_keymap_key_get_syms_by_level) KeymapKeyGetSymsByLevel = nullptr;
  decltype(&xkb_state_new) StateNew = nullptr;
  decltype(&xkb_state_unref) StateUnref = nullptr;
  decltype(&xkb_state_update_mask) StateUpdateMask = nullptr;
  decltype(&xkb_state_key_get_layout) StateKeyGetLayout = nullptr;
  decltype(&xkb_state_key_get_utf8) StateKeyGetUtf8 = nullptr;
  decltype(&xkb_state_key_get_one_sym) StateKeyGetOneSym = nullptr;
  decltype(&xkb_state_mod_name_is_active) StateModNameIsActive = nullptr;
  // Compose sequences (dead keys, Multi_key).
  decltype(&xkb_compose_table_new_from_locale) ComposeTableNewFromLocale = nullptr;
  decltype(&xkb_compose_table_unref) ComposeTableUnref = nullptr;
  decltype(&xkb_compose_state_new) ComposeStateNew = nullptr;
  decltype(&xkb_compose_state_unref) ComposeStateUnref = nullptr;
  decltype(&xkb_compose_state_feed) ComposeStateFeed = nullptr;
  decltype(&xkb_compose_state_reset) ComposeStateReset = nullptr;
  decltype(&xkb_compose_state_get_status) ComposeStateGetStatus = nullptr;
  decltype(&xkb_compose_state_get_utf8) ComposeStateGetUtf8 = nullptr;
};

// libwayland-cursor: the cursor theme's images in wl_shm buffers.
struct TCursorLibrary {
  decltype(&wl_cursor_theme_load) ThemeLoad = nullptr;
  decltype(&wl_cursor_theme_destroy) ThemeDestroy = nullptr;
  decltype(&wl_cursor_theme_get_cursor) ThemeGetCursor = nullptr;
  decltype(&wl_cursor_image_get_buffer) ImageGetBuffer = nullptr;
};

// Filled by LoadClientLibrary, once per process; empty before.
extern TClientLibrary gClient;
extern TXkbLibrary gXkb;
extern TCursorLibrary gCursor;

// Opens libwayland-client (once per process) and fills gClient; on failure returns false and
// sets Error to one line saying why. The library's own messages are kept, not printed: the
// last one is LastClientMessage().
bool LoadClientLibrary(std::string& Error);
// The same for libxkbcommon and gXkb.
bool LoadXkbLibrary(std::string& Error);
// The same for libwayland-cursor and gCursor.
bool LoadCursorLibrary(std::string& Error);
// The last line libwayland-client logged, without its newline ("" for none).
std::string LastClientMessage();

} // namespace wayland

#define wl_display_connect(...) (::wayland::gClient.DisplayConnect(__VA_ARGS__))
#define wl_display_disconnect(...) (::wayland::gClient.DisplayDisconnect(__VA_ARGS__))
#define wl_display_get_fd(...) (::wayland::gClient.DisplayGetFd(__VA_ARGS__))
#define wl_display_dispatch_pending(...) (::wayland::gClient.DisplayDispatchPending(__VA_ARGS__))
#define wl_display_prepare_read(...) (::wayland::gClient.DisplayPrepareRead(__VA_ARGS__))
#define wl_display_read_events(...) (::wayland::gClient.DisplayReadEvents(__VA_ARGS__))
#define wl_display_cancel_read(...) (::wayland::gClient.DisplayCancelRead(__VA_ARGS__))
#define wl_display_flush(...) (::wayland::gClient.DisplayFlush(__VA_ARGS__))
#define wl_display_roundtrip(...) (::wayland::gClient.DisplayRoundtrip(__VA_ARGS__))
#define wl_display_get_error(...) (::wayland::gClient.DisplayGetError(__VA_ARGS__))
#define wl_proxy_marshal_flags(...) (::wayland::gClient.ProxyMarshalFlags(__VA_ARGS__))
#define wl_proxy_add_listener(...) (::wayland::gClient.ProxyAddListener(__VA_ARGS__))
#define wl_proxy_set_user_data(...) (::wayland::gClient.ProxySetUserData(__VA_ARGS__))
#define wl_proxy_get_user_data(...) (::wayland::gClient.ProxyGetUserData(__VA_ARGS__))
#define wl_proxy_get_version(...) (::wayland::gClient.ProxyGetVersion(__VA_ARGS__))
#define wl_proxy_destroy(...) (::wayland::gClient.ProxyDestroy(__VA_ARGS__))
