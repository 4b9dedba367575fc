/*
 * Opens libdbus-1 at run time and fills each pointer in TDBusLibrary from the symbol of the same
 * name, so callers reach libdbus only through that table. LoadOnce is handed the library name, a
 * binding mode and a filler lambda, and returns the shared table or nullptr with Why set. Every
 * field of the struct is bound by one Load call below. A field added to the struct needs its own
 * Load line, or its pointer is never set.
 */
#include "a11y/DBusLibrary.h"

#include "system/SharedLibrary.h"

namespace {

// The library's name with the major version of the interface the header describes.
constexpr const char* kLibraryName = "libdbus-1.so.3";

// Takes every function into L.
void LoadInto(TSharedLibrary& Handle, TDBusLibrary& L) {
  // Each symbol name is libdbus's exported spelling. The field it fills is called through its
  // declared type, so that prototype must match the library's own.
  Handle.Load("dbus_error_init", L.error_init);
  Handle.Load("dbus_error_free", L.error_free);
  // A private connection is one libdbus does not share with other users in the process; its owner
  // closes it before the last unref.
  Handle.Load("dbus_connection_open_private", L.connection_open_private);
  Handle.Load("dbus_bus_get_unique_name", L.bus_get_unique_name);
  Handle.Load("dbus_bus_add_match", L.bus_add_match);
  Handle.Load("dbus_connection_close", L.connection_close);
  Handle.Load("dbus_connection_unref", L.connection_unref);
  Handle.Load("dbus_connection_set_exit_on_disconnect", L.connection_set_exit_on_disconnect);
  Handle.Load("dbus_connection_set_watch_functions", L.connection_set_watch_functions);
  Handle.Load("dbus_connection_add_filter", L.connection_add_filter);
  Handle.Load("dbus_connection_dispatch", L.connection_dispatch);
  Handle.Load("dbus_connection_send", L.connection_send);
  Handle.Load("dbus_bus_set_unique_name", L.bus_set_unique_name);
  Handle.Load("dbus_watch_get_unix_fd", L.watch_get_unix_fd);
  Handle.Load("dbus_watch_get_flags", L.watch_get_flags);
  Handle.Load("dbus_watch_get_enabled", L.watch_get_enabled);
  Handle.Load("dbus_watch_handle", L.watch_handle);
  Handle.Load("dbus_message_new_method_call", L.message_new_method_call);
  Handle.Load("dbus_message_new_method_return", L.message_new_method_return);
  Handle.Load("dbus_message_new_error", L.message_new_error);
  Handle.Load("dbus_message_new_signal", L.message_new_signal);
  Handle.Load("dbus_message_get_type", L.message_get_type);
  Handle.Load("dbus_message_get_path", L.message_get_path);
  Handle.Load("dbus_message_get_interface", L.message_get_interface);
  Handle.Load("dbus_message_get_member", L.message_get_member);
  Handle.Load("dbus_message_get_signature", L.message_get_signature);
  Handle.Load("dbus_message_get_error_name", L.message_get_error_name);
  Handle.Load("dbus_message_get_sender", L.message_get_sender);
  Handle.Load("dbus_message_get_destination", L.message_get_destination);
  Handle.Load("dbus_message_set_destination", L.message_set_destination);
  Handle.Load("dbus_message_get_serial", L.message_get_serial);
  Handle.Load("dbus_message_get_reply_serial", L.message_get_reply_serial);
  Handle.Load("dbus_message_set_auto_start", L.message_set_auto_start);
  // Variadic: the arguments are type codes and value addresses, and the list is ended by
  // DBus::TypeInvalid.
  Handle.Load("dbus_message_append_args", L.message_append_args);
  Handle.Load("dbus_message_is_signal", L.message_is_signal);
  Handle.Load("dbus_message_unref", L.message_unref);
  Handle.Load("dbus_message_iter_init", L.message_iter_init);
  Handle.Load("dbus_message_iter_get_arg_type", L.message_iter_get_arg_type);
  Handle.Load("dbus_message_iter_recurse", L.message_iter_recurse);
  Handle.Load("dbus_message_iter_get_basic", L.message_iter_get_basic);
  Handle.Load("dbus_message_iter_next", L.message_iter_next);
  Handle.Load("dbus_message_iter_init_append", L.message_iter_init_append);
  Handle.Load("dbus_message_iter_append_basic", L.message_iter_append_basic);
  Handle.Load("dbus_message_iter_open_container", L.message_iter_open_container);
  Handle.Load("dbus_message_iter_close_container", L.message_iter_close_container);
}

} // namespace

// The lambda only fills the table. Opening the library, the binding mode and whether the result is
// kept are left to LoadOnce.
const TDBusLibrary* TDBusLibrary::Load(std::string& Why) {
  // Kept open once complete: the functions are used until the process ends.
  return LoadOnce<TDBusLibrary>(
      kLibraryName, TSharedLibrary::TBinding::Now, nullptr,
      [](TSharedLibrary& Handle, TDBusLibrary& L) { LoadInto(Handle, L); }, Why);
}
