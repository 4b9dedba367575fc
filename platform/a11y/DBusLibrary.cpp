#include "a11y/DBusLibrary.h"

#include <dlfcn.h>

namespace {

template <class T> bool Take(void* Handle, const char* Name, T& Into, std::string& Why) {
  void* Symbol = dlsym(Handle, Name);
  if (!Symbol) {
    Why = std::string("libdbus-1 has no ") + Name;
    return false;
  }
  Into = reinterpret_cast<T>(Symbol);
  return true;
}

bool TakeAll(void* H, TDBusLibrary& L, std::string& Why) {
  return Take(H, "dbus_error_init", L.error_init, Why) &&
         Take(H, "dbus_error_free", L.error_free, Why) &&
         Take(H, "dbus_connection_open_private", L.connection_open_private, Why) &&
         Take(H, "dbus_bus_get_unique_name", L.bus_get_unique_name, Why) &&
         Take(H, "dbus_bus_add_match", L.bus_add_match, Why) &&
         Take(H, "dbus_connection_close", L.connection_close, Why) &&
         Take(H, "dbus_connection_unref", L.connection_unref, Why) &&
         Take(H, "dbus_connection_set_exit_on_disconnect", L.connection_set_exit_on_disconnect,
              Why) &&
         Take(H, "dbus_connection_set_watch_functions", L.connection_set_watch_functions, Why) &&
         Take(H, "dbus_connection_add_filter", L.connection_add_filter, Why) &&
         Take(H, "dbus_connection_dispatch", L.connection_dispatch, Why) &&
         Take(H, "dbus_connection_send", L.connection_send, Why) &&
         Take(H, "dbus_connection_send_with_reply", L.connection_send_with_reply, Why) &&
         Take(H, "dbus_pending_call_set_notify", L.pending_call_set_notify, Why) &&
         Take(H, "dbus_pending_call_steal_reply", L.pending_call_steal_reply, Why) &&
         Take(H, "dbus_pending_call_cancel", L.pending_call_cancel, Why) &&
         Take(H, "dbus_pending_call_unref", L.pending_call_unref, Why) &&
         Take(H, "dbus_bus_set_unique_name", L.bus_set_unique_name, Why) &&
         Take(H, "dbus_watch_get_unix_fd", L.watch_get_unix_fd, Why) &&
         Take(H, "dbus_watch_get_flags", L.watch_get_flags, Why) &&
         Take(H, "dbus_watch_get_enabled", L.watch_get_enabled, Why) &&
         Take(H, "dbus_watch_handle", L.watch_handle, Why) &&
         Take(H, "dbus_message_new_method_call", L.message_new_method_call, Why) &&
         Take(H, "dbus_message_new_method_return", L.message_new_method_return, Why) &&
         Take(H, "dbus_message_new_error", L.message_new_error, Why) &&
         Take(H, "dbus_message_new_signal", L.message_new_signal, Why) &&
         Take(H, "dbus_message_get_type", L.message_get_type, Why) &&
         Take(H, "dbus_message_get_path", L.message_get_path, Why) &&
         Take(H, "dbus_message_get_interface", L.message_get_interface, Why) &&
         Take(H, "dbus_message_get_member", L.message_get_member, Why) &&
         Take(H, "dbus_message_get_signature", L.message_get_signature, Why) &&
         Take(H, "dbus_message_get_error_name", L.message_get_error_name, Why) &&
         Take(H, "dbus_message_set_auto_start", L.message_set_auto_start, Why) &&
         Take(H, "dbus_message_append_args", L.message_append_args, Why) &&
         Take(H, "dbus_message_is_signal", L.message_is_signal, Why) &&
         Take(H, "dbus_message_unref", L.message_unref, Why) &&
         Take(H, "dbus_message_iter_init", L.message_iter_init, Why) &&
         Take(H, "dbus_message_iter_get_arg_type", L.message_iter_get_arg_type, Why) &&
         Take(H, "dbus_message_iter_recurse", L.message_iter_recurse, Why) &&
         Take(H, "dbus_message_iter_get_basic", L.message_iter_get_basic, Why) &&
         Take(H, "dbus_message_iter_next", L.message_iter_next, Why) &&
         Take(H, "dbus_message_iter_init_append", L.message_iter_init_append, Why) &&
         Take(H, "dbus_message_iter_append_basic", L.message_iter_append_basic, Why) &&
         Take(H, "dbus_message_iter_open_container", L.message_iter_open_container, Why) &&
         Take(H, "dbus_message_iter_close_container", L.message_iter_close_container, Why);
}

} // namespace

const TDBusLibrary* TDBusLibrary::Load(std::string& Why) {
  static TDBusLibrary Library;
  static bool Tried = false, Loaded = false;
  static std::string FirstWhy;
  if (!Tried) {
    Tried = true;
    if (void* Handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL)) {
      Loaded = TakeAll(Handle, Library, FirstWhy);
      if (!Loaded)
        dlclose(Handle);
    } else {
      const char* Error = dlerror();
      FirstWhy = Error ? Error : "libdbus-1.so.3 does not open";
    }
  }
  Why = FirstWhy;
  return Loaded ? &Library : nullptr;
}
