#pragma once
#include <functional>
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
  // Connects to Address and says hello to the bus. Returns nullptr, with Why saying what
  // failed, when the bus does not answer.
  static std::unique_ptr<TBusConnection> Open(const TDBusLibrary& Library, TBackend& Backend,
                                              const std::string& Address, std::string& Why);
  TBusConnection(const TBusConnection&) = delete;
  TBusConnection& operator=(const TBusConnection&) = delete;
  ~TBusConnection();

  // The name the bus gave this connection (":1.42").
  std::string UniqueName() const;

  // Gets a boolean property through org.freedesktop.DBus.Properties, without letting the bus
  // start the service that owns Destination; nothing when it is not there or says no boolean.
  // FIXME: this waits for the answer (at most TimeoutMs); an answer through the loop would
  // keep a stuck bus from holding the window up.
  std::optional<bool> BoolProperty(const char* Destination, const char* Path, const char* Interface,
                                   const char* Property, int TimeoutMs = 1000);
  // Calls a method without arguments that answers one string, without auto-start.
  std::optional<std::string> StringCall(const char* Destination, const char* Path,
                                        const char* Interface, const char* Method,
                                        int TimeoutMs = 1000);

  // Asks the bus for the signals a match rule describes; OnSignal hears every signal that
  // arrives, until the connection goes.
  void AddMatch(const std::string& Rule);
  std::function<void(DBus::Message*)> OnSignal;

  const TDBusLibrary& Library() const { return FLib; }

private:
  TBusConnection(const TDBusLibrary& Library, TBackend& Backend, DBus::Connection* Connection);
  DBus::Message* Call(DBus::Message* Request, int TimeoutMs);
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
  bool FDispatching = false;
};
