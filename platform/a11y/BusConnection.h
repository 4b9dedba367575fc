#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "a11y/DBusLibrary.h"

class TBackend;

// One private connection to a D-Bus bus through libdbus, read and written from the backend's
// wait: its socket is one of the descriptors the backend watches, and what arrives is
// dispatched as soon as it has been read.
class TBusConnection {
public:
  // Connects to Address and sends the bus its hello, without waiting for the answer: OnReady
  // hears it from the loop's wait (true once the bus has named the connection). Returns
  // nullptr, with Why saying what failed, when the address cannot be reached. Messages may be
  // sent at once; the bus takes them after the hello.
  static std::unique_ptr<TBusConnection> Open(const TDBusLibrary& Library, TBackend& Backend,
                                              const std::string& Address, std::string& Why);
  TBusConnection(const TBusConnection&) = delete;
  TBusConnection& operator=(const TBusConnection&) = delete;
  ~TBusConnection();

  // The name the bus gave this connection (":1.42"); "" until the bus has answered the hello.
  std::string UniqueName() const;
  std::function<void(bool Named)> OnReady;

  // Sends a message and lets it go; it leaves with the next write the wait allows.
  void Send(DBus::Message* Message);
  // Sends a method call and lets it go; OnReply hears its answer (a reply or an error) from a
  // later dispatch, or nullptr at once when it cannot be sent and when the bus closes first.
  // Only an answer from the peer the call went to is heard: from the unique name it was sent
  // to, or from the owner of the well-known name it was sent to (which the connection follows
  // from then on, see Follow); the bus's own errors about the call (no such service, the peer
  // left) come from the bus and are heard too. An answer from anyone else is dropped, and the
  // call still waits for its own. The loop never waits for it, and a reply still due when the
  // connection goes is never heard. With AutoStart the bus may start the service the call is
  // for.
  void Call(DBus::Message* Request, std::function<void(DBus::Message* Reply)> OnReply,
            bool AutoStart = false);
  // Asks for a boolean property through org.freedesktop.DBus.Properties without letting the
  // bus start the service that owns Destination; OnValue hears nothing when it is not there
  // or says no boolean.
  void AskBoolProperty(const char* Destination, const char* Path, const char* Interface,
                       const char* Property, std::function<void(std::optional<bool>)> OnValue);
  // Calls a method without arguments that answers one string, without auto-start.
  void AskString(const char* Destination, const char* Path, const char* Interface,
                 const char* Method, std::function<void(std::optional<std::string>)> OnValue);

  // Asks the bus for the signals a match rule describes; OnSignal hears every signal that
  // arrives, until the connection goes, and libdbus's own Disconnected
  // (org.freedesktop.DBus.Local) when the bus closes it. OnSignal may free the connection.
  void AddMatch(const std::string& Rule);
  std::function<void(DBus::Message*)> OnSignal;
  // Hears every method call to the connection; true when it has answered it. A call nobody
  // takes gets libdbus's own "unknown method" error.
  std::function<bool(DBus::Message*)> OnMethodCall;

  // Follows which connection owns the well-known name Name: asks the bus now, and hears each
  // change from the bus's NameOwnerChanged.
  void Follow(const std::string& Name);
  // The unique name of Name's owner, as last heard; "" when it has none or is not followed.
  std::string OwnerOf(const std::string& Name) const;
  // Whether Message was sent by Name: by that unique name, or by the followed owner of that
  // well-known name.
  bool SentBy(DBus::Message* Message, const std::string& Name) const;

  const TDBusLibrary& Library() const { return FLib; }

private:
  TBusConnection(const TDBusLibrary& Library, TBackend& Backend, DBus::Connection* Connection);
  void Hello();
  struct TPending;
  // A reply or error: told to the call it answers when it comes from that call's peer; true
  // when it was for one of this connection's calls.
  bool Answer(DBus::Message* Reply);
  // The bus closed: every call still waiting hears nullptr.
  void Abandon();
  void OwnerChanged(DBus::Message* Signal);
  void Rewatch(int Fd);
  void Handle(int Fd, unsigned Ready);
  void Dispatch();

  static DBus::Bool AddWatch(DBus::Watch* Watch, void* Self);
  static void RemoveWatch(DBus::Watch* Watch, void* Self);
  static void ToggleWatch(DBus::Watch* Watch, void* Self);
  static int Filter(DBus::Connection*, DBus::Message* Message, void* Self);

  const TDBusLibrary& FLib;
  TBackend& FBackend;
  DBus::Connection* FConnection;
  std::vector<DBus::Watch*> FWatches;
  std::vector<TPending> FPending;
  std::map<std::string, std::string> FOwners; // followed well-known name: its owner
  bool FDispatching = false;
  bool* FGone = nullptr; // set when this object is freed inside its own dispatch
};
