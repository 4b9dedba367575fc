#include "a11y/BusConnection.h"

#include <algorithm>

#include "a11y/BusMessage.h"
#include "backend/Backend.h"

// A method call in flight: the serial its answer names, where it went, and who hears it. Defined
// before the constructor, which (in clang) needs the list's element type complete.
struct TBusConnection::TPending {
  std::uint32_t Serial;
  std::string Destination;
  std::function<void(DBus::Message*)> OnReply;
};

std::unique_ptr<TBusConnection> TBusConnection::Open(const TDBusLibrary& L, TBackend& Backend,
                                                     const std::string& Address, std::string& Why) {
  DBus::Error Error;
  L.error_init(&Error);
  DBus::Connection* Connection = L.connection_open_private(Address.c_str(), &Error);
  if (!Connection) {
    Why = Error.Message ? Error.Message : "the bus does not answer";
    L.error_free(&Error);
    return nullptr;
  }
  std::unique_ptr<TBusConnection> Bus(new TBusConnection(L, Backend, Connection));
  Bus->Hello();
  return Bus;
}

TBusConnection::TBusConnection(const TDBusLibrary& Library, TBackend& Backend,
                               DBus::Connection* Connection)
    : FLib(Library), FBackend(Backend), FConnection(Connection) {
  // A bus that goes away ends the bridge's use of it, never the program.
  FLib.connection_set_exit_on_disconnect(FConnection, false);
  FLib.connection_add_filter(FConnection, &Filter, this, nullptr);
  FLib.connection_set_watch_functions(FConnection, &AddWatch, &RemoveWatch, &ToggleWatch, this,
                                      nullptr);
}

// The bus's Hello, as dbus_bus_register would send it but answered through the loop.
void TBusConnection::Hello() {
  const TDBusLibrary& L = FLib;
  Call(L.message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "Hello"),
       [this, &L](DBus::Message* Reply) {
         std::string Name;
         const bool Named = TMessageReader(L, Reply, "s").String(Name) &&
                            L.bus_set_unique_name(FConnection, Name.c_str());
         if (OnReady)
           OnReady(Named);
       });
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
  // A handler may free this object (the bridge lets a closed bus go when it hears so); libdbus
  // holds its own reference to the connection while it dispatches, and nothing of this object
  // is touched once it is gone.
  bool Gone = false;
  FGone = &Gone;
  FDispatching = true;
  const TDBusLibrary& L = FLib;
  DBus::Connection* Connection = FConnection;
  while (L.connection_dispatch(Connection) == DBus::DataRemains && !Gone) {
  }
  if (Gone)
    return;
  FGone = nullptr;
  FDispatching = false;
}

TBusConnection::~TBusConnection() {
  if (FGone)
    *FGone = true;
  // No answer is heard once the connection goes: the owner's handlers may be gone with it.
  FPending.clear();
  FLib.connection_set_watch_functions(FConnection, nullptr, nullptr, nullptr, nullptr, nullptr);
  std::vector<int> Fds;
  for (DBus::Watch* W : FWatches)
    Fds.push_back(FLib.watch_get_unix_fd(W));
  for (int Fd : Fds)
    FBackend.UnwatchDescriptor(Fd);
  FLib.connection_close(FConnection);
  FLib.connection_unref(FConnection);
}

namespace {

constexpr const char* kBusDriver = "org.freedesktop.DBus";

bool IsError(const TDBusLibrary& L, DBus::Message* Reply) {
  return !Reply || L.message_get_type(Reply) == DBus::MessageError;
}

std::string Text(const char* S) {
  return S ? S : "";
}

} // namespace

int TBusConnection::Filter(DBus::Connection*, DBus::Message* Message, void* Data) {
  auto* Self = static_cast<TBusConnection*>(Data);
  const TDBusLibrary& L = Self->FLib;
  const int Type = L.message_get_type(Message);
  if (Type == DBus::MessageMethodReturn || Type == DBus::MessageError)
    return Self->Answer(Message) ? DBus::Handled : DBus::NotYetHandled;
  if (Type == DBus::MessageSignal) {
    if (L.message_is_signal(Message, kBusDriver, "NameOwnerChanged"))
      Self->OwnerChanged(Message);
    bool* Gone = Self->FGone;
    if (L.message_is_signal(Message, "org.freedesktop.DBus.Local", "Disconnected")) {
      Self->Abandon();
      if (Gone && *Gone)
        return DBus::NotYetHandled;
    }
    if (Self->OnSignal) {
      // A copy, since the handler may free the connection and its OnSignal with it.
      const std::function<void(DBus::Message*)> Handler = Self->OnSignal;
      Handler(Message);
    }
    return DBus::NotYetHandled;
  }
  if (Type == DBus::MessageMethodCall && Self->OnMethodCall && Self->OnMethodCall(Message))
    return DBus::Handled;
  return DBus::NotYetHandled;
}

bool TBusConnection::Answer(DBus::Message* Reply) {
  const std::uint32_t Serial = FLib.message_get_reply_serial(Reply);
  const auto It = std::find_if(FPending.begin(), FPending.end(),
                               [Serial](const TPending& P) { return P.Serial == Serial; });
  if (It == FPending.end())
    return false;
  // The bus speaks for itself about a call it could not deliver or that was left unanswered.
  const bool FromBus = IsError(FLib, Reply) && Text(FLib.message_get_sender(Reply)) == kBusDriver;
  if (!FromBus && !SentBy(Reply, It->Destination))
    return true; // someone else's answer: dropped, and the call waits for its own
  // Taken out of the list before it is told: what it does may close this connection.
  std::function<void(DBus::Message*)> OnReply = std::move(It->OnReply);
  FPending.erase(It);
  OnReply(Reply);
  return true;
}

void TBusConnection::Abandon() {
  bool* Gone = FGone;
  while (!(Gone && *Gone) && !FPending.empty()) {
    std::function<void(DBus::Message*)> OnReply = std::move(FPending.front().OnReply);
    FPending.erase(FPending.begin());
    OnReply(nullptr);
  }
}

// NameOwnerChanged(name, old owner, new owner), which only the bus itself sends.
void TBusConnection::OwnerChanged(DBus::Message* Signal) {
  if (Text(FLib.message_get_sender(Signal)) != kBusDriver)
    return;
  TMessageReader Read(FLib, Signal, "sss");
  std::string Name, Old, New;
  if (!Read.String(Name) || !Read.String(Old) || !Read.String(New))
    return;
  if (const auto It = FOwners.find(Name); It != FOwners.end())
    It->second = New;
}

void TBusConnection::Follow(const std::string& Name) {
  if (Name.empty() || Name[0] == ':' || Name == kBusDriver || FOwners.count(Name))
    return;
  FOwners[Name] = "";
  AddMatch(std::string("type='signal',sender='") + kBusDriver + "',interface='" + kBusDriver +
           "',member='NameOwnerChanged',arg0='" + Name + "'");
  // Asked after subscribing, so that no change between the two is missed; the bus answers in
  // the order it hears, so each of the two is taken as it comes.
  DBus::Message* Request =
      FLib.message_new_method_call(kBusDriver, "/org/freedesktop/DBus", kBusDriver, "GetNameOwner");
  if (Request)
    TMessageWriter(FLib, Request).String(Name);
  Call(Request, [this, Name](DBus::Message* Reply) {
    std::string Owner;
    if (TMessageReader(FLib, Reply, "s").String(Owner))
      FOwners[Name] = Owner;
    else if (IsError(FLib, Reply))
      FOwners[Name] = ""; // it has none now
  });
}

std::string TBusConnection::OwnerOf(const std::string& Name) const {
  const auto It = FOwners.find(Name);
  return It == FOwners.end() ? "" : It->second;
}

bool TBusConnection::SentBy(DBus::Message* Message, const std::string& Name) const {
  const std::string Sender = Text(FLib.message_get_sender(Message));
  if (Sender.empty())
    return false;
  if (Name.empty() || Name[0] == ':' || Name == kBusDriver)
    return Sender == Name;
  return Sender == OwnerOf(Name);
}

void TBusConnection::Send(DBus::Message* Message) {
  if (!Message)
    return;
  FLib.connection_send(FConnection, Message, nullptr);
  FLib.message_unref(Message);
}

void TBusConnection::Call(DBus::Message* Request, std::function<void(DBus::Message*)> OnReply,
                          bool AutoStart) {
  if (!Request) {
    OnReply(nullptr);
    return;
  }
  const std::string Destination = Text(FLib.message_get_destination(Request));
  Follow(Destination); // before the call, so the owner's name comes before its answer
  FLib.message_set_auto_start(Request, AutoStart);
  std::uint32_t Serial = 0;
  const bool Sent = FLib.connection_send(FConnection, Request, &Serial);
  FLib.message_unref(Request);
  if (!Sent) {
    OnReply(nullptr); // out of memory
    return;
  }
  FPending.push_back(TPending{Serial, Destination, std::move(OnReply)});
}

void TBusConnection::AskBoolProperty(const char* Destination, const char* Path,
                                     const char* Interface, const char* Property,
                                     std::function<void(std::optional<bool>)> OnValue) {
  DBus::Message* Request =
      FLib.message_new_method_call(Destination, Path, "org.freedesktop.DBus.Properties", "Get");
  if (Request)
    TMessageWriter(FLib, Request).String(Interface).String(Property);
  const TDBusLibrary& L = FLib;
  Call(Request, [&L, OnValue = std::move(OnValue)](DBus::Message* Reply) {
    bool Value = false;
    TMessageReader Read(L, Reply, "v");
    OnValue(Read.Enter(DBus::TypeVariant) && Read.Bool(Value) ? std::optional<bool>(Value)
                                                              : std::nullopt);
  });
}

void TBusConnection::AskString(const char* Destination, const char* Path, const char* Interface,
                               const char* Method,
                               std::function<void(std::optional<std::string>)> OnValue) {
  const TDBusLibrary& L = FLib;
  Call(FLib.message_new_method_call(Destination, Path, Interface, Method),
       [&L, OnValue = std::move(OnValue)](DBus::Message* Reply) {
         std::string Value;
         if (TMessageReader(L, Reply, "s").String(Value))
           OnValue(Value);
         else
           OnValue(std::nullopt);
       });
}

void TBusConnection::AddMatch(const std::string& Rule) {
  // Without an error to fill in, the rule goes out without waiting for the bus's answer.
  FLib.bus_add_match(FConnection, Rule.c_str(), nullptr);
}
