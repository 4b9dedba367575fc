#include "a11y/BusConnection.h"

#include <algorithm>

#include "backend/Backend.h"

std::unique_ptr<TBusConnection> TBusConnection::Open(const TDBusLibrary& L, TBackend& Backend,
                                                     const std::string& Address, std::string& Why) {
  DBus::Error Error;
  L.error_init(&Error);
  DBus::Connection* Connection = L.connection_open_private(Address.c_str(), &Error);
  if (Connection && !L.bus_register(Connection, &Error)) {
    L.connection_close(Connection);
    L.connection_unref(Connection);
    Connection = nullptr;
  }
  if (!Connection) {
    Why = Error.Message ? Error.Message : "the bus does not answer";
    L.error_free(&Error);
    return nullptr;
  }
  return std::unique_ptr<TBusConnection>(new TBusConnection(L, Backend, Connection));
}

TBusConnection::TBusConnection(const TDBusLibrary& Library, TBackend& Backend,
                               DBus::Connection* Connection)
    : FLib(Library), FBackend(Backend), FConnection(Connection) {
  // A bus that goes away ends the bridge's use of it, never the program.
  FLib.connection_set_exit_on_disconnect(FConnection, false);
  FLib.connection_add_filter(FConnection, &Filter, this, nullptr);
  FLib.connection_set_watch_functions(FConnection, &AddWatch, &RemoveWatch, &ToggleWatch, this,
                                      nullptr);
  Dispatch(); // what came with the hello (NameAcquired) is already read
}

TBusConnection::~TBusConnection() {
  FLib.connection_set_watch_functions(FConnection, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<int> Fds;
  for (DBus::Watch* W : FWatches)
    Fds.push_back(FLib.watch_get_unix_fd(W));
  for (int Fd : Fds)
    FBackend.UnwatchDescriptor(Fd);
  FLib.connection_close(FConnection);
  FLib.connection_unref(FConnection);
}

std::string TBusConnection::UniqueName() const {
  const char* Name = FLib.bus_get_unique_name(FConnection);
  return Name ? Name : "";
}

DBus::Bool TBusConnection::AddWatch(DBus::Watch* Watch, void* Data) {
  auto* Self = static_cast<TBusConnection*>(Data);
  Self->FWatches.push_back(Watch);
  Self->Rewatch(Self->FLib.watch_get_unix_fd(Watch));
  return true;
}

void TBusConnection::RemoveWatch(DBus::Watch* Watch, void* Data) {
  auto* Self = static_cast<TBusConnection*>(Data);
  std::erase(Self->FWatches, Watch);
  Self->Rewatch(Self->FLib.watch_get_unix_fd(Watch));
}

void TBusConnection::ToggleWatch(DBus::Watch* Watch, void* Data) {
  auto* Self = static_cast<TBusConnection*>(Data);
  Self->Rewatch(Self->FLib.watch_get_unix_fd(Watch));
}

// libdbus keeps separate watches for reading and writing the same socket: the backend watches
// the socket once, for what its enabled watches want together.
void TBusConnection::Rewatch(int Fd) {
  unsigned Conditions = 0;
  bool Any = false;
  for (DBus::Watch* W : FWatches) {
    if (FLib.watch_get_unix_fd(W) != Fd)
      continue;
    Any = true;
    if (!FLib.watch_get_enabled(W))
      continue;
    const unsigned Flags = FLib.watch_get_flags(W);
    if (Flags & DBus::WatchReadable)
      Conditions |= wcReadable;
    if (Flags & DBus::WatchWritable)
      Conditions |= wcWritable;
  }
  if (!Any) {
    FBackend.UnwatchDescriptor(Fd);
    return;
  }
  FBackend.WatchDescriptor(Fd, Conditions, [this, Fd](unsigned Ready) { Handle(Fd, Ready); });
}

void TBusConnection::Handle(int Fd, unsigned Ready) {
  unsigned Flags = 0;
  if (Ready & wcReadable)
    Flags |= DBus::WatchReadable;
  if (Ready & wcWritable)
    Flags |= DBus::WatchWritable;
  // Handling a watch may remove watches (a hang-up closes the connection's socket).
  const std::vector<DBus::Watch*> Watches = FWatches;
  for (DBus::Watch* W : Watches) {
    if (std::find(FWatches.begin(), FWatches.end(), W) == FWatches.end())
      continue;
    if (FLib.watch_get_unix_fd(W) != Fd || !FLib.watch_get_enabled(W))
      continue;
    const unsigned Wanted = FLib.watch_get_flags(W) & Flags;
    if (Wanted)
      FLib.watch_handle(W, Wanted);
  }
  Dispatch();
}

void TBusConnection::Dispatch() {
  if (FDispatching)
    return; // a handler that calls out is inside a dispatch already
  FDispatching = true;
  while (FLib.connection_dispatch(FConnection) == DBus::DataRemains) {
  }
  FDispatching = false;
}

int TBusConnection::Filter(DBus::Connection*, DBus::Message* Message, void* Data) {
  auto* Self = static_cast<TBusConnection*>(Data);
  if (Self->OnSignal)
    Self->OnSignal(Message);
  return DBus::NotYetHandled;
}

DBus::Message* TBusConnection::Call(DBus::Message* Request, int TimeoutMs) {
  if (!Request)
    return nullptr;
  FLib.message_set_auto_start(Request, false);
  DBus::Error Error;
  FLib.error_init(&Error);
  DBus::Message* Reply =
      FLib.connection_send_with_reply_and_block(FConnection, Request, TimeoutMs, &Error);
  FLib.message_unref(Request);
  FLib.error_free(&Error);
  Dispatch(); // what arrived while it waited was read but not yet dispatched
  return Reply;
}

std::optional<bool> TBusConnection::BoolProperty(const char* Destination, const char* Path,
                                                 const char* Interface, const char* Property,
                                                 int TimeoutMs) {
  DBus::Message* Request =
      FLib.message_new_method_call(Destination, Path, "org.freedesktop.DBus.Properties", "Get");
  if (!Request)
    return std::nullopt;
  FLib.message_append_args(Request, DBus::TypeString, &Interface, DBus::TypeString, &Property,
                           DBus::TypeInvalid);
  DBus::Message* Reply = Call(Request, TimeoutMs);
  if (!Reply)
    return std::nullopt;
  std::optional<bool> Value;
  DBus::MessageIter Top, Inside;
  if (FLib.message_iter_init(Reply, &Top) &&
      FLib.message_iter_get_arg_type(&Top) == DBus::TypeVariant) {
    FLib.message_iter_recurse(&Top, &Inside);
    if (FLib.message_iter_get_arg_type(&Inside) == DBus::TypeBoolean) {
      DBus::Bool B = 0;
      FLib.message_iter_get_basic(&Inside, &B);
      Value = B != 0;
    }
  }
  FLib.message_unref(Reply);
  return Value;
}

std::optional<std::string> TBusConnection::StringCall(const char* Destination, const char* Path,
                                                      const char* Interface, const char* Method,
                                                      int TimeoutMs) {
  DBus::Message* Reply =
      Call(FLib.message_new_method_call(Destination, Path, Interface, Method), TimeoutMs);
  if (!Reply)
    return std::nullopt;
  std::optional<std::string> Value;
  DBus::MessageIter Top;
  if (FLib.message_iter_init(Reply, &Top) &&
      FLib.message_iter_get_arg_type(&Top) == DBus::TypeString) {
    const char* S = nullptr;
    FLib.message_iter_get_basic(&Top, &S);
    Value = S ? S : "";
  }
  FLib.message_unref(Reply);
  return Value;
}

void TBusConnection::AddMatch(const std::string& Rule) {
  // Without an error to fill in, the rule goes out without waiting for the bus's answer.
  FLib.bus_add_match(FConnection, Rule.c_str(), nullptr);
  FLib.connection_flush(FConnection);
}
