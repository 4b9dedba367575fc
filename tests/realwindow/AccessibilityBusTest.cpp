// The program and an accessibility bus: with none advertised it loads nothing of D-Bus; on a
// private session bus with the accessibility bus launcher it loads libdbus after its first
// frame and connects to the accessibility bus, also when accessibility is switched on later.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "realwindow/AppFixture.h"

using namespace std::chrono_literals;

namespace {

// Runs a command to its end and returns its standard output; raises std::runtime_error when it
// fails.
std::string Output(const std::vector<std::string>& Argv, const TEnvironmentEdits& Edits = {}) {
  TChildProcess Child(Argv, Edits);
  std::string Text;
  while (std::optional<std::string> Line = Child.ReadLine(10s))
    Text += *Line + "\n";
  if (Child.Wait(10s) != 0)
    throw std::runtime_error(Argv[0] + " failed: " + Child.ErrorOutput());
  return Text;
}

// dbus-send's answer on a bus, method Member of Interface at Path of Destination.
std::string Send(const std::string& Address, const std::string& Destination,
                 const std::string& Path, const std::string& Method,
                 const std::vector<std::string>& Args = {}) {
  std::vector<std::string> Argv = {
      "dbus-send", "--bus=" + Address, "--print-reply", "--dest=" + Destination, Path, Method};
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  return Output(Argv);
}

// The quoted strings of dbus-send's output, in order.
std::vector<std::string> Strings(const std::string& Reply) {
  std::vector<std::string> Found;
  for (std::size_t At = Reply.find("string \""); At != std::string::npos;
       At = Reply.find("string \"", At + 1)) {
    const std::size_t Start = At + 8;
    Found.push_back(Reply.substr(Start, Reply.find('"', Start) - Start));
  }
  return Found;
}

// Waits up to 5 s until Condition holds: a bus tells nobody when a client joins it.
bool Eventually(const std::function<bool()>& Condition) {
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() >= Deadline)
      return false;
    usleep(20000);
  }
  return true;
}

// A private session bus, optionally with the accessibility bus launcher on it; both are
// stopped with the test, the launcher first so that it takes its bus with it.
class TPrivateSession {
public:
  TPrivateSession() : FRuntime(MakeFolder()) {
    FDaemon = std::make_unique<TChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"},
        Environment());
    const std::optional<std::string> Line = FDaemon->ReadLine(10s);
    if (!Line || Line->empty())
      throw std::runtime_error("dbus-daemon gave no address: " + FDaemon->ErrorOutput());
    Address = *Line;
  }
  ~TPrivateSession() {
    for (auto* Child : {FLauncher.get(), FDaemon.get()})
      if (Child) {
        Child->Signal(SIGTERM);
        Child->Wait(5s);
      }
    FLauncher.reset();
    FDaemon.reset();
    std::system(("rm -rf '" + FRuntime + "'").c_str());
  }

  // Starts at-spi-bus-launcher with accessibility on or off and waits for org.a11y.Bus.
  // The launcher keeps the status in GSettings: in memory here, so that neither the user's
  // settings nor the next test see what a test switched on.
  void StartLauncher(bool Enabled) {
    TEnvironmentEdits Edits = Environment();
    Edits.push_back({"GSETTINGS_BACKEND", "memory"});
    Edits.push_back({"HOME", FRuntime});
    Edits.push_back({"XDG_CONFIG_HOME", FRuntime + "/config"});
    FLauncher = std::make_unique<TChildProcess>(
        std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately",
                                 Enabled ? "--a11y=1" : "--a11y=0"},
        Edits);
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!HasOwner("org.a11y.Bus")) {
      if (std::chrono::steady_clock::now() > Deadline)
        throw std::runtime_error("org.a11y.Bus did not appear: " + FLauncher->ErrorOutput());
      usleep(20000);
    }
  }

  bool HasOwner(const std::string& Name) const {
    return Send(Address, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", {"string:" + Name})
               .find("boolean true") != std::string::npos;
  }

  std::string AccessibilityBusAddress() const {
    const auto Found =
        Strings(Send(Address, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"));
    return Found.empty() ? "" : Found[0];
  }

  // The name of the process's connection on the bus at BusAddress; "" when it has none there.
  static std::string NameOf(const std::string& BusAddress, pid_t Pid) {
    for (const std::string& Name :
         Strings(Send(BusAddress, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.ListNames"))) {
      if (Name.empty() || Name[0] != ':')
        continue;
      try {
        if (Send(BusAddress, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.GetConnectionUnixProcessID", {"string:" + Name})
                .find("uint32 " + std::to_string(Pid) + "\n") != std::string::npos)
          return Name;
      } catch (const std::runtime_error&) {
        // The name left the bus since the list was made: an earlier dbus-send's.
      }
    }
    return "";
  }

  // Whether a connection of the process is on the bus at BusAddress.
  static bool Connected(const std::string& BusAddress, pid_t Pid) {
    return !NameOf(BusAddress, Pid).empty();
  }

  // The environment of a program on this session alone: nothing of the test's own session.
  TEnvironmentEdits Environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS",
             Address.empty() ? std::nullopt : std::optional<std::string>(Address)},
            {"AT_SPI_BUS_ADDRESS", std::nullopt},
            {"NO_AT_BRIDGE", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"XDG_RUNTIME_DIR", FRuntime}};
  }

  std::string Address;
  const std::string& RuntimeFolder() const { return FRuntime; }

private:
  static std::string MakeFolder() {
    char Template[] = "/tmp/pelkarosh-a11y-XXXXXX";
    if (!mkdtemp(Template))
      throw std::runtime_error("no temporary folder");
    return Template;
  }
  std::string FRuntime;
  std::unique_ptr<TChildProcess> FDaemon;
  std::unique_ptr<TChildProcess> FLauncher;
};

} // namespace

class AccessibilityBus : public TAppTest {
protected:
  // Starts the program with the session's environment changed by Edits; returns once it has
  // shown its first frame and dispatched what came after it.
  void StartProgram(const TPrivateSession& Bus, TEnvironmentEdits Edits = {},
                    std::vector<std::string> Launcher = {}, TAppStart How = {}) {
    How.App = TApp::Program;
    How.Launcher = std::move(Launcher);
    for (auto& Edit : Bus.Environment())
      if (Edit.first != "DISPLAY") // the program's display is the X session's
        How.Environment.push_back(Edit);
    How.Environment.insert(How.Environment.end(), Edits.begin(), Edits.end());
    Start(How);
    Settle();
  }
};

TEST_F(AccessibilityBus, WithoutAnAdvertisedBusNothingOfDBusIsLoaded) {
  // No session bus, no accessibility bus, an empty runtime folder: the program never loads
  // libdbus. And NO_AT_BRIDGE=1 keeps it out where accessibility is on.
  {
    TPrivateSession Bus;
    Bus.Address.clear();
    StartProgram(Bus);
    EXPECT_FALSE(Program->Maps("libdbus-1")) << "with no bus at all";
    Program->Signal(SIGTERM);
    EXPECT_EQ(Program->Wait(5s), 0);
  }
  TPrivateSession Bus;
  Bus.StartLauncher(true);
  StartProgram(Bus, {{"NO_AT_BRIDGE", "1"}});
  EXPECT_FALSE(Program->Maps("libdbus-1")) << "with NO_AT_BRIDGE=1";
  EXPECT_FALSE(TPrivateSession::Connected(Bus.AccessibilityBusAddress(), Program->Pid()));
}

// Any X client may set the root window's AT_SPI_BUS, and libdbus's unixexec: transport runs the
// program an address names. Such an address, from the root window or from the environment, is
// refused with one line, nothing is run, and the program goes on without accessibility, though
// a session bus would have been there to ask.
TEST_F(AccessibilityBus, AnAddressThatWouldRunAProgramIsRefused) {
  for (const bool FromRoot : {true, false}) {
    TPrivateSession Bus;
    const std::string Proof = Bus.RuntimeFolder() + "/proof";
    // The address of `sh -c 'id >PROOF'`, escaped as D-Bus addresses are.
    const std::string Address = "unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=id%20%3e" + Proof;
    const std::string Source = FromRoot ? "the root window's AT_SPI_BUS" : "AT_SPI_BUS_ADDRESS";
    if (FromRoot)
      StartProgram(Bus, {},
                   {"sh", "-c",
                    "xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS \"$0\" && exec \"$@\"", Address});
    else
      StartProgram(Bus, {{"AT_SPI_BUS_ADDRESS", Address}});
    const std::string Refusal =
        Source +
        " is refused (transport unixexec:); only unix: with path= or abstract= is accepted";
    Eventually([&] {
      return access(Proof.c_str(), F_OK) == 0 ||
             Program->ErrorOutput().find(Refusal) != std::string::npos;
    });
    EXPECT_NE(access(Proof.c_str(), F_OK), 0) << Source << ": the address ran its command";
    EXPECT_EQ(Program->ErrorOutput(), "pelkarosh: no accessibility: " + Refusal + "\n") << Source;
    EXPECT_FALSE(Program->Maps("libdbus-1")) << Source;
    Program->Signal(SIGTERM);
    EXPECT_EQ(Program->Wait(5s), 0) << Source;
  }
}

TEST_F(AccessibilityBus, ConnectsWhereTheSessionSaysAccessibilityIsOn) {
  TPrivateSession Bus;
  Bus.StartLauncher(true);
  StartProgram(Bus);
  EXPECT_TRUE(Program->Maps("libdbus-1"));
  const std::string A11y = Bus.AccessibilityBusAddress();
  EXPECT_TRUE(Eventually([&] { return TPrivateSession::Connected(A11y, Program->Pid()); }))
      << "not on the accessibility bus " << A11y;
}

TEST_F(AccessibilityBus, ConnectsToTheBusNamedByAtSpiBusAddress) {
  TPrivateSession Bus;
  Bus.StartLauncher(false); // the session says off, but the environment names the bus
  const std::string A11y = Bus.AccessibilityBusAddress();
  StartProgram(Bus, {{"AT_SPI_BUS_ADDRESS", A11y}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
  EXPECT_TRUE(Eventually([&] { return TPrivateSession::Connected(A11y, Program->Pid()); }));
}

TEST_F(AccessibilityBus, AsksWithoutStartingTheLauncherAndFollowsAccessibilitySwitchedOnAndOff) {
  // A session bus without the launcher: the program asks, and the bus must not start the
  // launcher for it (its service file is installed).
  {
    TPrivateSession Bus;
    StartProgram(Bus);
    EXPECT_TRUE(Program->Maps("libdbus-1"));
    EXPECT_FALSE(Bus.HasOwner("org.a11y.Bus")) << "the program's question started the launcher";
    Program->Signal(SIGTERM);
    EXPECT_EQ(Program->Wait(5s), 0);
  }
  // Accessibility off at start, switched on by a screen reader later.
  TPrivateSession Bus;
  Bus.StartLauncher(false);
  StartProgram(Bus);
  const std::string A11y = Bus.AccessibilityBusAddress();
  EXPECT_FALSE(TPrivateSession::Connected(A11y, Program->Pid()));
  Send(Bus.Address, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
       {"string:org.a11y.Status", "string:ScreenReaderEnabled", "variant:boolean:true"});
  EXPECT_TRUE(Eventually([&] { return TPrivateSession::Connected(A11y, Program->Pid()); }));
  // Switched off again: the launcher turned IsEnabled on with the screen reader, so the
  // program stays while either is on, and leaves the accessibility bus when both are off.
  for (const char* Property : {"ScreenReaderEnabled", "IsEnabled"}) {
    EXPECT_TRUE(TPrivateSession::Connected(A11y, Program->Pid())) << "before " << Property;
    Send(Bus.Address, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
         {"string:org.a11y.Status", std::string("string:") + Property, "variant:boolean:false"});
    Settle();
  }
  EXPECT_TRUE(Eventually([&] { return !TPrivateSession::Connected(A11y, Program->Pid()); }));
}

namespace {

// The (bus name, object path) pairs of a dbus-send answer, in order.
std::vector<std::pair<std::string, std::string>> References(const std::string& Reply) {
  std::vector<std::pair<std::string, std::string>> Found;
  const std::vector<std::string> Names = Strings(Reply);
  std::size_t Name = 0;
  for (std::size_t At = Reply.find("object path \""); At != std::string::npos;
       At = Reply.find("object path \"", At + 1), ++Name) {
    const std::size_t Start = At + 13;
    Found.emplace_back(Name < Names.size() ? Names[Name] : "",
                       Reply.substr(Start, Reply.find('"', Start) - Start));
  }
  return Found;
}

} // namespace

// The program on a desktop with a screen reader: it registers with the registry, which the bus
// starts for it, and a client that finds it there reads its window and buttons.
TEST_F(AccessibilityBus, RegistersAndServesTheWindowAndItsButtons) {
  TPrivateSession Bus;
  Bus.StartLauncher(true);
  StartProgram(Bus);
  const std::string A11y = Bus.AccessibilityBusAddress();
  const std::string Root = "/org/a11y/atspi/accessible/root";
  std::vector<std::pair<std::string, std::string>> Apps;
  ASSERT_TRUE(Eventually([&] {
    Apps = References(
        Send(A11y, "org.a11y.atspi.Registry", Root, "org.a11y.atspi.Accessible.GetChildren"));
    return !Apps.empty();
  })) << "the registry lists no application";
  ASSERT_EQ(Apps.size(), 1u);
  EXPECT_EQ(Apps[0].second, Root);
  const std::string Name = Apps[0].first;
  EXPECT_NE(Send(A11y, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.GetConnectionUnixProcessID", {"string:" + Name})
                .find("uint32 " + std::to_string(Program->Pid()) + "\n"),
            std::string::npos);

  const auto Forms = References(Send(A11y, Name, Root, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(Forms.size(), 1u);
  EXPECT_NE(
      Send(A11y, Name, Forms[0].second, "org.a11y.atspi.Accessible.GetRole").find("uint32 23\n"),
      std::string::npos);
  const auto Buttons =
      References(Send(A11y, Name, Forms[0].second, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(Buttons.size(), 2u);
  const struct {
    const char* Name;
    const char* Extents;
  } Expected[] = {{"Vo Veva", "int32 491\n      int32 357\n      int32 249\n      int32 17\n"},
                  {"Zovovar", "int32 491\n      int32 381\n      int32 249\n      int32 17\n"}};
  for (std::size_t I = 0; I < 2; ++I) {
    const std::string& Path = Buttons[I].second;
    EXPECT_EQ(Strings(Send(A11y, Name, Path, "org.freedesktop.DBus.Properties.Get",
                           {"string:org.a11y.atspi.Accessible", "string:Name"})),
              std::vector<std::string>{Expected[I].Name});
    EXPECT_NE(Send(A11y, Name, Path, "org.a11y.atspi.Accessible.GetRole").find("uint32 43\n"),
              std::string::npos);
    const std::string Extents =
        Send(A11y, Name, Path, "org.a11y.atspi.Component.GetExtents", {"uint32:0"});
    EXPECT_NE(Extents.find(Expected[I].Extents), std::string::npos) << Extents;
  }
}

// Any client of the session bus may send the program a PropertiesChanged of org.a11y.Status. One
// whose dictionary is keyed by int32, and one switching accessibility off from a client that
// does not own org.a11y.Bus, leave it running, on the accessibility bus, and registered there,
// answering a client.
TEST_F(AccessibilityBus, StatusSignalsOfAnotherShapeOrFromAnotherClientChangeNothing) {
  TPrivateSession Bus;
  Bus.StartLauncher(true);
  StartProgram(Bus);
  const std::string A11y = Bus.AccessibilityBusAddress();
  ASSERT_TRUE(Eventually([&] { return TPrivateSession::Connected(A11y, Program->Pid()); }));
  const std::string OnSession = TPrivateSession::NameOf(Bus.Address, Program->Pid());
  ASSERT_NE(OnSession, "");
  const struct {
    const char* What;
    const char* Changes;
  } Signals[] = {
      {"a dictionary keyed by int32", "{int32 66: <true>}"},
      {"accessibility switched off by a client that is not org.a11y.Bus",
       "{'IsEnabled': <false>, 'ScreenReaderEnabled': <false>}"},
  };
  const std::string Root = "/org/a11y/atspi/accessible/root";
  for (const auto& S : Signals) {
    Output({"gdbus", "emit", "--address", Bus.Address, "--dest", OnSession, "--object-path",
            "/org/a11y/bus", "--signal", "org.freedesktop.DBus.Properties.PropertiesChanged",
            "'org.a11y.Status'", S.Changes, "@as []"});
    // Answered only once the program has dispatched the signal that came before it.
    try {
      Send(Bus.Address, OnSession, "/", "org.freedesktop.DBus.Peer.Ping");
    } catch (const std::runtime_error&) {
      // Nobody answers for a program that is gone: said below.
    }
    ASSERT_TRUE(Program->Running()) << S.What << ": " << Program->ErrorOutput();
    EXPECT_TRUE(TPrivateSession::Connected(A11y, Program->Pid())) << S.What;
    const std::string Name = TPrivateSession::NameOf(A11y, Program->Pid());
    EXPECT_TRUE(Eventually([&] {
      const auto Apps = References(
          Send(A11y, "org.a11y.atspi.Registry", Root, "org.a11y.atspi.Accessible.GetChildren"));
      return Apps.size() == 1 && Apps[0].first == Name;
    })) << S.What
        << ": the registry does not list the program";
    EXPECT_NE(Send(A11y, Name, Root, "org.a11y.atspi.Accessible.GetRole").find("uint32 75\n"),
              std::string::npos)
        << S.What;
  }
}

namespace {

// The two 32-bit words of a GetState answer.
std::vector<unsigned long> StateWords(const std::string& Reply) {
  std::vector<unsigned long> Words;
  for (std::size_t At = Reply.find("uint32 "); At != std::string::npos;
       At = Reply.find("uint32 ", At + 1))
    Words.push_back(std::stoul(Reply.substr(At + 7)));
  return Words;
}

} // namespace

// A minimised window is on no screen: the window and its buttons do not report showing (bit
// 25) while the window manager keeps the window iconified, and do again once it is restored.
TEST_F(AccessibilityBus, AMinimisedWindowIsNotShowing) {
  TPrivateSession Bus;
  Bus.StartLauncher(true);
  TAppStart How;
  How.WindowManager = TWindowManager::IceWm;
  How.Args = {"-iconic"};
  How.Active = false;
  StartProgram(Bus, {}, {}, How);
  if (IsSkipped())
    return;
  const std::string A11y = Bus.AccessibilityBusAddress();
  const std::string Root = "/org/a11y/atspi/accessible/root";
  std::string Name;
  ASSERT_TRUE(
      Eventually([&] { return !(Name = TPrivateSession::NameOf(A11y, Program->Pid())).empty(); }));
  const auto Forms = References(Send(A11y, Name, Root, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(Forms.size(), 1u);
  const auto Buttons =
      References(Send(A11y, Name, Forms[0].second, "org.a11y.atspi.Accessible.GetChildren"));
  ASSERT_EQ(Buttons.size(), 2u);
  const unsigned long Showing = 1ul << 25, Visible = 1ul << 30;
  const auto ShowingEverywhere = [&](bool Expected) {
    for (const std::string& Path : {Forms[0].second, Buttons[0].second, Buttons[1].second}) {
      const auto Words = StateWords(Send(A11y, Name, Path, "org.a11y.atspi.Accessible.GetState"));
      if (Words.size() != 2 || bool(Words[0] & Showing) != Expected || !(Words[0] & Visible))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(Eventually([&] { return ShowingEverywhere(false); })) << "showing while iconified";
  XDoTool({"windowactivate", "--sync", "%W"});
  EXPECT_TRUE(Eventually([&] { return ShowingEverywhere(true); })) << "not showing once restored";
}
