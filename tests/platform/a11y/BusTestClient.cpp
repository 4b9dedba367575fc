/*
 * Starts a private dbus-daemon, turns message arguments into text, and runs a bus client on the
 * application's own event loop. TPrivateBus takes the daemon's address from its first line of
 * output. TBusTestClient opens a connection at that address and records incoming signals as text.
 * It waits for replies by turning the loop until a condition holds or a timerfd fires after 5 s.
 * Call and Listen both rely on TurnUntil, and PrintArguments walks nested containers through
 * PrintLevel.
 */
#include "platform/a11y/BusTestClient.h"

#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "ui/Application.h"

using namespace std::chrono_literals;

TPrivateBus::TPrivateBus() {
  FDaemon = std::make_unique<TChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"});
  // With --print-address the daemon's first output line is its address; if none arrives within 10
  // s, or the line is empty, construction throws with the daemon's error output.
  const std::optional<std::string> Line = FDaemon->ReadLine(10s);
  if (!Line || Line->empty())
    throw std::runtime_error("dbus-daemon gave no address: " + FDaemon->ErrorOutput());
  Address = *Line;
}

void TPrivateBus::Stop() {
  // SIGTERM asks the daemon to exit, then waiting up to 5 s lets it go before the object does.
  FDaemon->Signal(SIGTERM);
  FDaemon->Wait(5s);
}

namespace {

// T must match the width of the argument's D-Bus type, so each caller names the type that fits its
// case.
template <class T> std::string Number(const TDBusLibrary& L, DBus::MessageIter& It) {
  T V = 0;
  L.message_iter_get_basic(&It, &V);
  return std::to_string(V);
}

// Appends the arguments at one level, separated by ", ", into the shared Out, so nested containers
// print inline; containers recurse through a fresh Inner iterator.
void PrintLevel(const TDBusLibrary& L, DBus::MessageIter& It, std::string& Out) {
  bool First = true;
  for (int Type; (Type = L.message_iter_get_arg_type(&It)) != DBus::TypeInvalid;
       L.message_iter_next(&It)) {
    if (!First)
      Out += ", ";
    First = false;
    DBus::MessageIter Inner;
    switch (Type) {
    case DBus::TypeString:
    case DBus::TypeObjectPath: {
      const char* S = nullptr;
      L.message_iter_get_basic(&It, &S);
      // Only strings are quoted: a string abc gives "abc", an object path /a gives /a.
      Out += Type == DBus::TypeString ? "\"" + std::string(S) + "\"" : std::string(S);
      break;
    }
    case DBus::TypeBoolean: {
      DBus::Bool B = 0;
      L.message_iter_get_basic(&It, &B);
      Out += B ? "true" : "false";
      break;
    }
    case DBus::TypeInt16:
      Out += Number<std::int16_t>(L, It);
      break;
    case DBus::TypeInt32:
      Out += Number<std::int32_t>(L, It);
      break;
    case DBus::TypeUInt32:
      Out += Number<std::uint32_t>(L, It);
      break;
    case DBus::TypeDouble:
      Out += Number<double>(L, It);
      break;
    case DBus::TypeDictEntry: {
      L.message_iter_recurse(&It, &Inner);
      std::string Entry;
      PrintLevel(L, Inner, Entry);
      // An entry's inner level prints as key, value; splitting at the first ", " turns "k", 1 into
      // "k": 1.
      const std::size_t Comma = Entry.find(", ");
      Out += Entry.substr(0, Comma) + ": " + Entry.substr(Comma + 2);
      break;
    }
    default: {
      // Any type not matched above is taken as a container: arrays get [], variants <>, all others
      // ().
      const char* Brackets = Type == DBus::TypeArray     ? "[]"
                             : Type == DBus::TypeVariant ? "<>"
                                                         : "()";
      L.message_iter_recurse(&It, &Inner);
      Out += Brackets[0];
      PrintLevel(L, Inner, Out);
      Out += Brackets[1];
    }
    }
  }
}

} // namespace

std::string PrintArguments(const TDBusLibrary& L, DBus::Message* Message) {
  std::string Out;
  DBus::MessageIter It;
  // A message with no arguments fails to initialise the iterator and prints as an empty string.
  if (L.message_iter_init(Message, &It))
    PrintLevel(L, It, Out);
  return Out;
}

TBusTestClient::TBusTestClient(TApplication& App, const std::string& Address) : FApp(App) {
  std::string Why;
  const TDBusLibrary* L = TDBusLibrary::Load(Why);
  if (!L)
    throw std::runtime_error(Why);
  FBus = TBusConnection::Open(*L, App.Backend(), Address, Why);
  if (!FBus)
    throw std::runtime_error(Why);
  FBus->OnSignal = [this](DBus::Message* Signal) {
    const TDBusLibrary& Lib = FBus->Library();
    const std::string Interface = Lib.message_get_interface(Signal);
    if (Interface == "org.freedesktop.DBus")
      return; // the bus's own news (NameAcquired)
    Signals.push_back(Interface + "." + Lib.message_get_member(Signal) + " " +
                      Lib.message_get_path(Signal) + ": " + PrintArguments(Lib, Signal));
  };
  // The handler drains the expiration count so the descriptor stops being readable, and marks the
  // wait as timed out.
  FTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  App.Backend().WatchDescriptor(FTimer, wcReadable, [this](unsigned) {
    std::uint64_t Expirations = 0;
    if (read(FTimer, &Expirations, sizeof Expirations) > 0)
      FTimedOut = true;
  });
  // A unique name shows the bus has registered the connection; without one within 5 s nothing can
  // be called.
  if (!TurnUntil([this] { return !FBus->UniqueName().empty(); }))
    throw std::runtime_error("the test's bus gives its client no name");
}

TBusTestClient::~TBusTestClient() {
  FApp.Backend().UnwatchDescriptor(FTimer);
  close(FTimer);
}

bool TBusTestClient::TurnUntil(const std::function<bool()>& Done) {
  itimerspec Limit{};
  Limit.it_value.tv_sec = 5;
  // Arms a one-shot 5 s limit (zero interval), and only then clears any flag left by an earlier
  // wait.
  timerfd_settime(FTimer, 0, &Limit, nullptr);
  FTimedOut = false;
  while (!Done() && !FTimedOut)
    FApp.HandleMessage();
  const itimerspec Off{};
  // Disarming keeps a later expiry from marking the next wait as timed out.
  timerfd_settime(FTimer, 0, &Off, nullptr);
  // Done is checked again, so a condition met on the last turn still counts even if the timer
  // fired too.
  return Done();
}

TCallResult TBusTestClient::Call(const std::string& Destination, const std::string& Path,
                                 const std::string& Interface, const std::string& Member,
                                 const std::function<void(TMessageWriter&)>& Arguments) {
  const TDBusLibrary& L = FBus->Library();
  DBus::Message* Request =
      L.message_new_method_call(Destination.c_str(), Path.c_str(),
                                Interface.empty() ? nullptr : Interface.c_str(), Member.c_str());
  if (Arguments) {
    TMessageWriter W(L, Request);
    Arguments(W);
  }
  // Shared with the handler, which a reply that comes after the time limit still reaches.
  struct TState {
    bool Answered = false;
    TCallResult Result;
  };
  // Kept on the heap because the handler may run after Call has returned.
  auto State = std::make_shared<TState>();
  FBus->Call(Request, [State, &L](DBus::Message* Reply) {
    State->Answered = true;
    TCallResult& R = State->Result;
    if (!Reply)
      R.Error = "no reply";
    else if (L.message_get_type(Reply) == DBus::MessageError)
      R.Error = L.message_get_error_name(Reply);
    else {
      R.Signature = L.message_get_signature(Reply);
      R.Text = PrintArguments(L, Reply);
    }
  });
  if (!TurnUntil([&] { return State->Answered; }))
    State->Result.Error = "no answer within 5 s";
  return State->Result;
}

void TBusTestClient::Listen(const std::string& Rule) {
  FBus->AddMatch(Rule);
  // The bus takes a connection's messages in order: once it has answered this, it has the rule.
  Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId");
}
