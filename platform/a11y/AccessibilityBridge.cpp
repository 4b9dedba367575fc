#include "a11y/AccessibilityBridge.h"

#include <cstdio>

#include "a11y/BusDiscovery.h"
#include "a11y/BusMessage.h"
#include "ui/Application.h"

namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";

} // namespace

TAccessibilityBridge::TAccessibilityBridge(TApplication& App) : FApp(App), FTree(App) {
  FApp.OnFirstFrame = [this] { Start(); };
}

TAccessibilityBridge::~TAccessibilityBridge() {
  FApp.OnFirstFrame = nullptr;
  Disconnect();
}

void TAccessibilityBridge::Report(const std::string& What, const std::string& Why) const {
  std::fprintf(stderr, "%s: %s: %s\n", FApp.Title().c_str(), What.c_str(), Why.c_str());
}

// One line, and the program goes on without accessibility.
void TAccessibilityBridge::RefuseAddress(const std::string& Source, const std::string& Why) const {
  Report("no accessibility",
         Source + " is refused (" + Why + "); only unix: with path= or abstract= is accepted");
}

bool TAccessibilityBridge::LoadLibrary() {
  if (FLib)
    return true;
  std::string Why;
  FLib = TDBusLibrary::Load(Why);
  if (!FLib)
    Report("no accessibility", Why);
  return FLib != nullptr;
}

void TAccessibilityBridge::Start() {
  if (FBus || FSession)
    return;
  const TBusChoice Choice = ChooseAccessibilityBus(ReadBusEnvironment(FApp.Backend()));
  if (Choice.Route == TBusChoice::Refused) {
    RefuseAddress(Choice.Source, Choice.Why);
    return;
  }
  if (Choice.Route == TBusChoice::Off || Choice.Route == TBusChoice::None)
    return; // nothing is loaded: the program stays as it is without a screen reader
  if (!LoadLibrary())
    return;
  if (Choice.Route == TBusChoice::AccessibilityBus) {
    Connect(Choice.Address);
    return;
  }
  std::string Why;
  FSession = TBusConnection::Open(*FLib, FApp.Backend(), Choice.Address, Why);
  if (!FSession) {
    Report("session bus " + Choice.Address, Why);
    return;
  }
  // Subscribed before asking, so a change between the answer and the subscription is not lost.
  FSession->OnSignal = [this](DBus::Message* Signal) { StatusChanged(Signal); };
  FSession->AddMatch(std::string("type='signal',sender='") + kBusName + "',path='" + kBusPath +
                     "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                     "arg0='" +
                     kStatus + "'");
  // Either answer that says accessibility is on is enough to connect.
  FSession->AskBoolProperty(kBusName, kBusPath, kStatus, "IsEnabled",
                            [this](std::optional<bool> On) {
                              FIsEnabled = On.value_or(false);
                              FollowStatus();
                            });
  FSession->AskBoolProperty(kBusName, kBusPath, kStatus, "ScreenReaderEnabled",
                            [this](std::optional<bool> On) {
                              FScreenReaderEnabled = On.value_or(false);
                              FollowStatus();
                            });
}

// PropertiesChanged(interface, {name: value}, [invalidated names]) of org.a11y.Status, taken
// only from the connection that owns org.a11y.Bus now: any client of the session bus may send
// the program a signal of that name.
void TAccessibilityBridge::StatusChanged(DBus::Message* Signal) {
  const TDBusLibrary& L = *FLib;
  if (!L.message_is_signal(Signal, "org.freedesktop.DBus.Properties", "PropertiesChanged") ||
      !FSession->SentBy(Signal, kBusName))
    return;
  TMessageReader Read(L, Signal, "sa{sv}as");
  std::string Interface;
  if (!Read.String(Interface) || Interface != kStatus || !Read.Enter(DBus::TypeArray))
    return;
  const std::size_t InArray = Read.Depth();
  while (Read.Enter(DBus::TypeDictEntry)) {
    std::string Name;
    bool Value = false;
    if (Read.String(Name) && Read.Enter(DBus::TypeVariant) && Read.Bool(Value)) {
      if (Name == "IsEnabled")
        FIsEnabled = Value;
      else if (Name == "ScreenReaderEnabled")
        FScreenReaderEnabled = Value;
    }
    while (Read.Depth() > InArray) // out of the variant, if it was entered, and the entry
      Read.Leave();
  }
  FollowStatus();
}

// Connected while the status says accessibility is on, and let go when it goes off.
void TAccessibilityBridge::FollowStatus() {
  const bool Wanted = FIsEnabled || FScreenReaderEnabled;
  if (!Wanted) {
    Disconnect();
    return;
  }
  if (FBus || FAskingAddress)
    return;
  FAskingAddress = true;
  FSession->AskString(kBusName, kBusPath, kBusName, "GetAddress",
                      [this](std::optional<std::string> Address) {
                        FAskingAddress = false;
                        if (!(FIsEnabled || FScreenReaderEnabled) || FBus)
                          return; // switched off again while the address was on its way
                        if (!Address || Address->empty()) {
                          Report("accessibility bus", "org.a11y.Bus gives no address");
                          return;
                        }
                        const TBusAddressCheck Check = CheckAccessibilityBusAddress(*Address);
                        if (Check.Accepted)
                          Connect(*Address);
                        else
                          RefuseAddress("org.a11y.Bus.GetAddress", Check.Refused);
                      });
}

void TAccessibilityBridge::Connect(const std::string& Address) {
  std::string Why;
  FBus = TBusConnection::Open(*FLib, FApp.Backend(), Address, Why);
  if (!FBus) {
    Report("accessibility bus " + Address, Why);
    return;
  }
  FServer = std::make_unique<TAccessibleServer>(FTree, *FBus);
  FEvents = std::make_unique<TAccessibleEvents>(*FServer);
  FBus->OnMethodCall = [this](DBus::Message* Call) { return FServer->HandleCall(Call); };
  // A bus that closes is let go, so that the forms stop telling a listener nobody hears; the
  // status on the session bus brings the bridge back when accessibility is switched on again.
  FBus->OnSignal = [this](DBus::Message* Signal) {
    if (FLib->message_is_signal(Signal, "org.freedesktop.DBus.Local", "Disconnected")) {
      Report("accessibility bus", "closed");
      Disconnect();
    }
  };
  FApp.SetAccessibleListener(FEvents.get());
  // The application is embedded under the name the bus gives the connection.
  FBus->OnReady = [this](bool Named) {
    if (Named)
      Embed();
    else
      Report("accessibility bus", "the bus gives the connection no name");
  };
}

void TAccessibilityBridge::Disconnect() {
  if (!FBus)
    return;
  FApp.SetAccessibleListener(nullptr);
  FEvents.reset();
  FServer.reset();
  FBus.reset();
  FRegistered = false;
}

// Socket.Embed hands the registry the application's root; the registry sets Application.Id
// and may ask about the tree before it answers, which the loop serves meanwhile. Its answer
// names the registry's root, the application's parent. The registry is started by the bus
// when the first client asks for it, so this call may start it.
void TAccessibilityBridge::Embed() {
  const TDBusLibrary& L = *FLib;
  DBus::Message* Request = L.message_new_method_call(
      "org.a11y.atspi.Registry", TAccessibleTree::kRootPath, "org.a11y.atspi.Socket", "Embed");
  if (Request)
    TMessageWriter(L, Request).Reference(FBus->UniqueName(), TAccessibleTree::kRootPath);
  FBus->Call(
      Request,
      [this, &L](DBus::Message* Reply) {
        std::string Bus, Path;
        TMessageReader Read(L, Reply, "(so)");
        if (Read.Enter(DBus::TypeStruct) && Read.String(Bus) && Read.ObjectPath(Path)) {
          FServer->SetParent(Bus, Path);
          FRegistered = true;
        } else {
          Report("accessibility registry", Reply && L.message_get_error_name(Reply)
                                               ? L.message_get_error_name(Reply)
                                               : "Socket.Embed has no answer");
        }
        if (OnRegistered)
          OnRegistered();
      },
      true);
}
