#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "a11y/BusConnection.h"
#include "a11y/BusMessage.h"
#include "support/ChildProcess.h"

class TApplication;

// A bus daemon of the test's own, stopped with it.
class TPrivateBus {
public:
  TPrivateBus();
  // Stops the daemon, closing every connection to it.
  void Stop();
  std::string Address;

private:
  std::unique_ptr<TChildProcess> FDaemon;
};

// A message's arguments as text: strings quoted, object paths bare, structs in (), arrays in
// [], variants in <>, dictionary entries as key: value.
std::string PrintArguments(const TDBusLibrary& L, DBus::Message* Message);

// What came back from a call: the reply's signature and its arguments as text, or the error's
// name as Error.
struct TCallResult {
  std::string Error;
  std::string Signature;
  std::string Text;
};

// A client of the bus in the test's own process, on the application's loop: each call turns
// the loop until the answer arrives, so the program under test answers it from its own wait.
// A stuck answer fails the test after 5 s instead of hanging it.
class TBusTestClient {
public:
  TBusTestClient(TApplication& App, const std::string& Address);
  ~TBusTestClient();

  TCallResult Call(const std::string& Destination, const std::string& Path,
                   const std::string& Interface, const std::string& Member,
                   const std::function<void(TMessageWriter&)>& Arguments = {});
  // Asks for the signals the rule matches, and returns once the bus has taken the rule.
  void Listen(const std::string& Rule);
  // Turns the loop until Done says so (false when 5 s pass first).
  bool TurnUntil(const std::function<bool()>& Done);

  const TDBusLibrary& Library() const { return FBus->Library(); }
  TBusConnection& Bus() { return *FBus; }

  // The signals that came since the last look, as "Interface.Member Path: arguments".
  std::vector<std::string> Signals;

private:
  TApplication& FApp;
  std::unique_ptr<TBusConnection> FBus;
  int FTimer = -1;
  bool FTimedOut = false;
};
