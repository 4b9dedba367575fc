#pragma once
#include <cstdint>
#include <string>

// libdbus-1, opened with dlopen when an accessibility bus is advertised: the program never
// links it, so a desktop without a screen reader loads nothing of it. The few functions used
// are declared here, after libdbus's stable ABI (soname libdbus-1.so.3), so the build needs no
// headers of it.
namespace DBus {

struct Connection;
struct Message;
struct Watch;
using Bool = std::uint32_t;

// libdbus's DBusError: two strings and private bits, filled in by the library.
struct Error {
  const char* Name = nullptr;
  const char* Message = nullptr;
  unsigned Bits = 0;
  void* Padding = nullptr;
};

// libdbus's DBusMessageIter is caller-allocated and opaque: room enough for its fields.
struct alignas(8) MessageIter {
  unsigned char Storage[128];
};

enum : unsigned { WatchReadable = 1, WatchWritable = 2, WatchError = 4, WatchHangup = 8 };
enum : int { DataRemains = 0, Complete = 1, NeedMemory = 2 };
enum : int {
  TypeInvalid = 0,
  TypeBoolean = 'b',
  TypeInt16 = 'n',
  TypeInt32 = 'i',
  TypeUInt32 = 'u',
  TypeDouble = 'd',
  TypeString = 's',
  TypeObjectPath = 'o',
  TypeArray = 'a',
  TypeVariant = 'v',
  TypeStruct = 'r',
  TypeDictEntry = 'e',
};
enum : int { MessageMethodCall = 1, MessageMethodReturn = 2, MessageError = 3, MessageSignal = 4 };
enum : int { Handled = 0, NotYetHandled = 1 };

using AddWatchFunction = Bool (*)(Watch*, void*);
using WatchFunction = void (*)(Watch*, void*);
using FreeFunction = void (*)(void*);
using FilterFunction = int (*)(Connection*, Message*, void*);

} // namespace DBus

// The functions taken from the library.
struct TDBusLibrary {
  void (*error_init)(DBus::Error*);
  void (*error_free)(DBus::Error*);
  DBus::Connection* (*connection_open_private)(const char*, DBus::Error*);
  const char* (*bus_get_unique_name)(DBus::Connection*);
  void (*bus_add_match)(DBus::Connection*, const char*, DBus::Error*);
  void (*connection_close)(DBus::Connection*);
  void (*connection_unref)(DBus::Connection*);
  void (*connection_set_exit_on_disconnect)(DBus::Connection*, DBus::Bool);
  DBus::Bool (*connection_set_watch_functions)(DBus::Connection*, DBus::AddWatchFunction,
                                               DBus::WatchFunction, DBus::WatchFunction, void*,
                                               DBus::FreeFunction);
  DBus::Bool (*connection_add_filter)(DBus::Connection*, DBus::FilterFunction, void*,
                                      DBus::FreeFunction);
  int (*connection_dispatch)(DBus::Connection*);
  DBus::Bool (*connection_send)(DBus::Connection*, DBus::Message*, std::uint32_t*);
  int (*watch_get_unix_fd)(DBus::Watch*);
  unsigned (*watch_get_flags)(DBus::Watch*);
  DBus::Bool (*watch_get_enabled)(DBus::Watch*);
  DBus::Bool (*watch_handle)(DBus::Watch*, unsigned);
  DBus::Bool (*bus_set_unique_name)(DBus::Connection*, const char*);
  DBus::Message* (*message_new_method_call)(const char*, const char*, const char*, const char*);
  DBus::Message* (*message_new_method_return)(DBus::Message*);
  DBus::Message* (*message_new_error)(DBus::Message*, const char*, const char*);
  DBus::Message* (*message_new_signal)(const char*, const char*, const char*);
  int (*message_get_type)(DBus::Message*);
  const char* (*message_get_path)(DBus::Message*);
  const char* (*message_get_interface)(DBus::Message*);
  const char* (*message_get_member)(DBus::Message*);
  const char* (*message_get_signature)(DBus::Message*);
  const char* (*message_get_error_name)(DBus::Message*);
  const char* (*message_get_sender)(DBus::Message*);
  const char* (*message_get_destination)(DBus::Message*);
  DBus::Bool (*message_set_destination)(DBus::Message*, const char*);
  std::uint32_t (*message_get_serial)(DBus::Message*);
  std::uint32_t (*message_get_reply_serial)(DBus::Message*);
  void (*message_set_auto_start)(DBus::Message*, DBus::Bool);
  DBus::Bool (*message_append_args)(DBus::Message*, int, ...);
  DBus::Bool (*message_is_signal)(DBus::Message*, const char*, const char*);
  void (*message_unref)(DBus::Message*);
  DBus::Bool (*message_iter_init)(DBus::Message*, DBus::MessageIter*);
  int (*message_iter_get_arg_type)(DBus::MessageIter*);
  void (*message_iter_recurse)(DBus::MessageIter*, DBus::MessageIter*);
  void (*message_iter_get_basic)(DBus::MessageIter*, void*);
  DBus::Bool (*message_iter_next)(DBus::MessageIter*);
  void (*message_iter_init_append)(DBus::Message*, DBus::MessageIter*);
  DBus::Bool (*message_iter_append_basic)(DBus::MessageIter*, int, const void*);
  DBus::Bool (*message_iter_open_container)(DBus::MessageIter*, int, const char*,
                                            DBus::MessageIter*);
  DBus::Bool (*message_iter_close_container)(DBus::MessageIter*, DBus::MessageIter*);

  // Opens the library once and takes every function; nullptr, with Why saying what failed,
  // when it is not installed or lacks one of them. It stays loaded until the process ends.
  static const TDBusLibrary* Load(std::string& Why);
};
