// The Wayland backend: libwayland-client, libxkbcommon and libwayland-cursor, opened at run time.
#include "backend/wayland/WaylandLibrary.h"

#include <cstdarg>
#include <cstdio>

#include "system/SharedLibrary.h"

namespace wayland {

// The tables the header's macros call through, all null until the matching Load function copies a
// filled table in.
TClientLibrary gClient;
TXkbLibrary gXkb;
TCursorLibrary gCursor;

namespace {

// Holds the last message libwayland-client logged, cut to 255 characters by vsnprintf.
char gLastMessage[256] = "";

// Formats into the buffer, then drops trailing newlines and spaces, so "lost connection\n" is kept
// as "lost connection". The text goes through a std::string first because snprintf may not write
// into the buffer it reads from.
extern "C" void KeepClientMessage(const char* Format, va_list Arguments) {
  std::vsnprintf(gLastMessage, sizeof gLastMessage, Format, Arguments);
  std::string Text = gLastMessage;
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
    Text.pop_back();
  std::snprintf(gLastMessage, sizeof gLastMessage, "%s", Text.c_str());
}

} // namespace

// Returns a copy, so a later message does not change a string already returned.
std::string LastClientMessage() {
  return gLastMessage;
}

bool LoadClientLibrary(std::string& Error) {
  // A null result means the library or one of its functions could not be had, and Error then says
  // why; the lambda fills a table with one pointer per exported function.
  const TClientLibrary* Loaded = LoadOnce<TClientLibrary>(
      "libwayland-client.so.0", TSharedLibrary::TBinding::Now, "Wayland client library",
      [](TSharedLibrary& L, TClientLibrary& T) {
        L.Load("wl_display_connect", T.DisplayConnect);
        L.Load("wl_display_disconnect", T.DisplayDisconnect);
        L.Load("wl_display_get_fd", T.DisplayGetFd);
        L.Load("wl_display_dispatch_pending", T.DisplayDispatchPending);
        L.Load("wl_display_prepare_read", T.DisplayPrepareRead);
        L.Load("wl_display_read_events", T.DisplayReadEvents);
        L.Load("wl_display_cancel_read", T.DisplayCancelRead);
        L.Load("wl_display_flush", T.DisplayFlush);
        L.Load("wl_display_roundtrip", T.DisplayRoundtrip);
        L.Load("wl_display_get_error", T.DisplayGetError);
        L.Load("wl_proxy_marshal_flags", T.ProxyMarshalFlags);
        L.Load("wl_proxy_add_listener", T.ProxyAddListener);
        L.Load("wl_proxy_set_user_data", T.ProxySetUserData);
        L.Load("wl_proxy_get_user_data", T.ProxyGetUserData);
        L.Load("wl_proxy_get_version", T.ProxyGetVersion);
        L.Load("wl_proxy_destroy", T.ProxyDestroy);
        L.Load("wl_log_set_handler_client", T.LogSetHandlerClient);
      },
      Error);
  if (!Loaded)
    return false;
  // The copy must come before any protocol header's inline function or macro runs, since they all
  // call through gClient.
  gClient = *Loaded;
  // Called through the table just filled, so it must follow the copy; from here on
  // libwayland-client's messages go to KeepClientMessage.
  gClient.LogSetHandlerClient(KeepClientMessage);
  return true;
}

bool LoadXkbLibrary(std::string& Error) {
  const TXkbLibrary* Loaded = LoadOnce<TXkbLibrary>(
      "libxkbcommon.so.0", TSharedLibrary::TBinding::Now, "keyboard map library",
      [](TSharedLibrary& L, TXkbLibrary& T) {
        L.Load("xkb_context_new", T.ContextNew);
        L.Load("xkb_context_unref", T.ContextUnref);
        L.Load("xkb_context_set_log_level", T.ContextSetLogLevel);
        L.Load("xkb_keymap_new_from_buffer", T.KeymapNewFromBuffer);
        L.Load("xkb_keymap_unref", T.KeymapUnref);
        L.Load("xkb_keymap_key_repeats", T.KeymapKeyRepeats);
        L.Load("xkb_keymap_key_get_syms_by_level", T.KeymapKeyGetSymsByLevel);
        L.Load("xkb_state_new", T.StateNew);
        L.Load("xkb_state_unref", T.StateUnref);
        L.Load("xkb_state_update_mask", T.StateUpdateMask);
        L.Load("xkb_state_key_get_layout", T.StateKeyGetLayout);
        L.Load("xkb_state_key_get_utf8", T.StateKeyGetUtf8);
        L.Load("xkb_state_key_get_one_sym", T.StateKeyGetOneSym);
        L.Load("xkb_state_mod_name_is_active", T.StateModNameIsActive);
        L.Load("xkb_compose_table_new_from_locale", T.ComposeTableNewFromLocale);
        L.Load("xkb_compose_table_unref", T.ComposeTableUnref);
        L.Load("xkb_compose_state_new", T.ComposeStateNew);
        L.Load("xkb_compose_state_unref", T.ComposeStateUnref);
        L.Load("xkb_compose_state_feed", T.ComposeStateFeed);
        L.Load("xkb_compose_state_reset", T.ComposeStateReset);
        L.Load("xkb_compose_state_get_status", T.ComposeStateGetStatus);
        L.Load("xkb_compose_state_get_utf8", T.ComposeStateGetUtf8);
      },
      Error);
  if (!Loaded)
    return false;
  // Needed before any keymap, state or compose call, which all go through gXkb.
  gXkb = *Loaded;
  return true;
}

bool LoadCursorLibrary(std::string& Error) {
  const TCursorLibrary* Loaded = LoadOnce<TCursorLibrary>(
      "libwayland-cursor.so.0", TSharedLibrary::TBinding::Now, "Wayland cursor library",
      [](TSharedLibrary& L, TCursorLibrary& T) {
        L.Load("wl_cursor_theme_load", T.ThemeLoad);
        L.Load("wl_cursor_theme_destroy", T.ThemeDestroy);
        L.Load("wl_cursor_theme_get_cursor", T.ThemeGetCursor);
        L.Load("wl_cursor_image_get_buffer", T.ImageGetBuffer);
      },
      Error);
  if (!Loaded)
    return false;
  // Until this copy, every pointer in gCursor is null.
  gCursor = *Loaded;
  return true;
}

} // namespace wayland
