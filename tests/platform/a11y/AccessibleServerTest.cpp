// What a screen reader reads of the program over a real bus: a private dbus-daemon, the bridge
// connected to it as to an accessibility bus, and a client in the same loop asking what AT-SPI
// clients ask. Replies are checked with the signatures libatspi expects, since a reply of
// another shape is dropped by the client as if the program had not answered.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>

#include "a11y/AccessibilityBridge.h"
#include "backend/headless/HeadlessBackend.h"
#include "platform/a11y/BusTestClient.h"
#include "ui/Application.h"
#include "ui/CustomControl.h"
#include "ui/Form.h"

namespace {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";

// A control that says what it is the way a button does, so that the bridge is tested on its
// own, whatever the platform's controls report.
class TSpeakingButton : public TCustomControl {
public:
  explicit TSpeakingButton(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::PushButton; }
  std::string AccessibleName() const override { return Spoken.empty() ? Caption() : Spoken; }
  TAccessibleStates AccessibleStates() const override {
    return asVisible | asShowing | asFocusable |
           (Enabled() && !Dimmed ? TAccessibleStates(asEnabled | asSensitive) : 0u) |
           (Focused() ? TAccessibleStates(asFocused) : 0u);
  }
  // What the events test changes behind the forms' back, so that the only notices are its own.
  std::string Spoken;
  bool Dimmed = false;
  std::string AccessibleKeyBinding() const override { return KeyBinding; }
  std::string AccessibleActionName() const override { return "click"; }
  bool DoAccessibleAction() override {
    ++Actions;
    return Enabled();
  }
  std::string KeyBinding;
  int Actions = 0;
};

class TSpeakingForm : public TForm {
public:
  using TForm::TForm;
  TAccessibleRole AccessibleRole() const override { return TAccessibleRole::Frame; }
  std::string AccessibleName() const override { return Caption(); }
};

// The object paths a reply names, in order.
std::vector<std::string> Paths(const std::string& Text) {
  std::vector<std::string> Found;
  const std::string Prefix = "/org/a11y/atspi/accessible/";
  for (std::size_t At = Text.find(Prefix); At != std::string::npos;
       At = Text.find(Prefix, At + 1)) {
    std::size_t End = At + Prefix.size();
    while (End < Text.size() && std::isalnum(static_cast<unsigned char>(Text[End])))
      ++End;
    Found.push_back(Text.substr(At, End - At));
  }
  return Found;
}

} // namespace

class AccessibleServer : public ::testing::Test {
protected:
  void SetUp() override {
    auto Owned = std::make_unique<THeadlessBackend>(2);
    Backend = Owned.get();
    App = std::make_unique<TApplication>(std::move(Owned));
    App->SetTitle("Pelkarosh");
    App->CreateForm(Form);
    Form->SetCaption("Pelkarosh");
    Form->SetBounds(483, 341, 268, 62);
    B1 = AddButton("Vo Veva", 16);
    B2 = AddButton("Zovovar", 40);
    B1->KeyBinding = "<Alt>v";
    Form->Show();
    App->ProcessMessages();
    App->DoIdle();

    Bus = std::make_unique<TPrivateBus>();
    setenv("AT_SPI_BUS_ADDRESS", Bus->Address.c_str(), 1);
    unsetenv("NO_AT_BRIDGE");
    Client = std::make_unique<TBusTestClient>(*App, Bus->Address);
  }

  void TearDown() override {
    for (std::vector<DBus::Message*>* Answers : {&Held, &Spare})
      for (DBus::Message* M : *Answers)
        if (M)
          Client->Library().message_unref(M);
    Bridge.reset();
    Client.reset();
    unsetenv("AT_SPI_BUS_ADDRESS");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  // Makes the test's client org.a11y.Bus on the test's bus, which the bridge then takes for its
  // session bus: the calls that come are kept unanswered in Held (and a second answer of each
  // in Spare, for another client to send), with their member and arguments in Asked and their
  // sender in Callers.
  void ServeStatus() {
    unsetenv("AT_SPI_BUS_ADDRESS");
    setenv("DBUS_SESSION_BUS_ADDRESS", Bus->Address.c_str(), 1);
    ASSERT_EQ(Client
                  ->Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", [](auto& W) { W.String("org.a11y.Bus").UInt32(4); })
                  .Text,
              "1");
    const TDBusLibrary& L = Client->Library();
    Client->Bus().OnMethodCall = [this, &L](DBus::Message* Call) {
      Asked.push_back(std::string(L.message_get_member(Call)) + " " + PrintArguments(L, Call));
      Callers.push_back(L.message_get_sender(Call));
      Held.push_back(L.message_new_method_return(Call));
      Spare.push_back(L.message_new_method_return(Call));
      return true;
    };
  }

  // Sends a held answer from the connection From (the test's client unless told); it is gone
  // then.
  void Answer(DBus::Message*& Reply, TBusTestClient* From = nullptr) {
    (From ? From : Client.get())->Bus().Send(Reply);
    Reply = nullptr;
  }

  // Starts the bridge on the status service and answers its two questions (IsEnabled,
  // ScreenReaderEnabled) with true; returns once it has asked the third, GetAddress, in Held[2].
  void AskForTheAddress() {
    ServeStatus();
    Bridge = std::make_unique<TAccessibilityBridge>(*App);
    Bridge->Start();
    ASSERT_TRUE(Client->TurnUntil([&] { return Held.size() == 2; }));
    for (std::size_t I : {0u, 1u})
      AnswerBool(Held[I], true);
    ASSERT_TRUE(Client->TurnUntil([&] { return Held.size() == 3; }));
  }

  // The bridge connected as the status service says, to the test's bus.
  void ConnectThroughStatus() {
    AskForTheAddress();
    TMessageWriter(Client->Library(), Held[2]).String(Bus->Address);
    Answer(Held[2]);
    ASSERT_TRUE(Client->TurnUntil([&] { return Bridge->Connected(); }));
  }

  void AnswerBool(DBus::Message*& Reply, bool Value, TBusTestClient* From = nullptr) {
    TMessageWriter(Client->Library(), Reply).Open(DBus::TypeVariant, "b").Bool(Value).Close();
    Answer(Reply, From);
  }

  // Returns once the connection Peer has dispatched what From (the test's client unless told)
  // sent it before: libdbus answers org.freedesktop.DBus.Peer.Ping itself, in order.
  void Flush(const std::string& Peer, TBusTestClient* From = nullptr) {
    ASSERT_EQ(
        (From ? From : Client.get())->Call(Peer, "/", "org.freedesktop.DBus.Peer", "Ping").Error,
        "");
  }

  TSpeakingButton* AddButton(const std::string& Caption, int Top) {
    auto* B = new TSpeakingButton(Form);
    B->SetParent(Form);
    B->SetBounds(8, Top, 249, 17);
    B->SetCaption(Caption);
    return B;
  }

  // Starts the bridge as the first frame would, and learns its name on the bus.
  void Connect() {
    Bridge = std::make_unique<TAccessibilityBridge>(*App);
    Bridge->Start();
    ASSERT_TRUE(Bridge->Connected());
    ASSERT_TRUE(Client->TurnUntil([&] { return !Bridge->UniqueName().empty(); }));
    Name = Bridge->UniqueName();
  }

  TCallResult Ask(const std::string& Path, const std::string& Interface, const std::string& Member,
                  const std::function<void(TMessageWriter&)>& Arguments = {}) {
    return Client->Call(Name, Path, Interface, Member, Arguments);
  }

  // The paths of the form and its two buttons, as the tree gives them.
  void Walk() {
    const std::vector<std::string> Forms = Paths(Ask(kRoot, kAccessible, "GetChildren").Text);
    ASSERT_EQ(Forms.size(), 1u);
    FormPath = Forms[0];
    const std::vector<std::string> Buttons = Paths(Ask(FormPath, kAccessible, "GetChildren").Text);
    ASSERT_EQ(Buttons.size(), 2u);
    B1Path = Buttons[0];
    B2Path = Buttons[1];
  }

  THeadlessBackend* Backend = nullptr;
  std::unique_ptr<TApplication> App;
  TSpeakingForm* Form = nullptr;
  TSpeakingButton* B1 = nullptr;
  TSpeakingButton* B2 = nullptr;
  std::unique_ptr<TPrivateBus> Bus;
  std::unique_ptr<TBusTestClient> Client;
  std::unique_ptr<TAccessibilityBridge> Bridge;
  std::string Name, FormPath, B1Path, B2Path;
  std::vector<DBus::Message*> Held, Spare;
  std::vector<std::string> Asked, Callers;
};

TEST_F(AccessibleServer, TheTreeIsTheApplicationItsFormAndItsButtons) {
  Connect();
  Walk();
  const struct {
    std::string Path;
    const char* Member;
    const char* Signature;
    std::string Text;
  } Cases[] = {
      {kRoot, "GetRole", "u", "75"},
      {kRoot, "GetIndexInParent", "i", "-1"},
      {FormPath, "GetRole", "u", "23"},
      {FormPath, "GetRoleName", "s", "\"frame\""},
      {B2Path, "GetRole", "u", "43"},
      {B2Path, "GetLocalizedRoleName", "s", "\"push button\""},
      {B2Path, "GetIndexInParent", "i", "1"},
      {B2Path, "GetChildren", "a(so)", "[]"},
      {B2Path, "GetApplication", "(so)", "(\"" + Name + "\", " + kRoot + ")"},
      {B2Path, "GetRelationSet", "a(ua(so))", "[]"},
      {B2Path, "GetAttributes", "a{ss}", "[\"toolkit\": \"Pelkarosh\"]"},
      {B2Path, "GetInterfaces", "as",
       "[\"org.a11y.atspi.Accessible\", \"org.a11y.atspi.Component\", "
       "\"org.a11y.atspi.Action\"]"},
      {FormPath, "GetInterfaces", "as",
       "[\"org.a11y.atspi.Accessible\", \"org.a11y.atspi.Component\"]"},
      {kRoot, "GetInterfaces", "as",
       "[\"org.a11y.atspi.Accessible\", \"org.a11y.atspi.Application\"]"},
  };
  for (const auto& C : Cases) {
    const TCallResult R = Ask(C.Path, kAccessible, C.Member);
    EXPECT_EQ(R.Error, "") << C.Path << " " << C.Member;
    EXPECT_EQ(R.Signature, C.Signature) << C.Path << " " << C.Member;
    EXPECT_EQ(R.Text, C.Text) << C.Path << " " << C.Member;
  }
  EXPECT_EQ(Ask(FormPath, kAccessible, "GetChildAtIndex", [](auto& W) { W.Int32(1); }).Text,
            "(\"" + Name + "\", " + B2Path + ")");
  // Past the end is the protocol's null object, not an error.
  EXPECT_EQ(Ask(FormPath, kAccessible, "GetChildAtIndex", [](auto& W) { W.Int32(2); }).Text,
            "(\"" + Name + "\", /org/a11y/atspi/null)");
}

TEST_F(AccessibleServer, PropertiesNameTheObjectsAndTheirParents) {
  Connect();
  Walk();
  const auto Get = [&](const std::string& Path, const char* Interface, const char* Property) {
    return Ask(Path, kProperties, "Get", [&](auto& W) { W.String(Interface).String(Property); });
  };
  EXPECT_EQ(Get(B1Path, kAccessible, "Name").Text, "<\"Vo Veva\">");
  EXPECT_EQ(Get(B1Path, kAccessible, "Parent").Text, "<(\"" + Name + "\", " + FormPath + ")>");
  EXPECT_EQ(Get(FormPath, kAccessible, "ChildCount").Text, "<2>");
  EXPECT_EQ(Get(kRoot, kAccessible, "Name").Text, "<\"Pelkarosh\">");
  EXPECT_EQ(Get(kRoot, "org.a11y.atspi.Application", "ToolkitName").Text, "<\"Pelkarosh\">");
  EXPECT_EQ(Get(kRoot, "org.a11y.atspi.Application", "AtspiVersion").Text, "<\"2.1\">");
  EXPECT_EQ(Get(B1Path, kAction, "NActions").Text, "<1>");

  const TCallResult All =
      Ask(kRoot, kProperties, "GetAll", [](auto& W) { W.String("org.a11y.atspi.Application"); });
  EXPECT_EQ(All.Signature, "a{sv}");
  EXPECT_EQ(All.Text.rfind("[\"ToolkitName\": <\"Pelkarosh\">, \"Version\": <\"", 0), 0u)
      << All.Text;
  // An interface the object lacks has no properties.
  EXPECT_EQ(Ask(FormPath, kProperties, "GetAll", [](auto& W) { W.String(kAction); }).Text, "[]");

  // The registry numbers the application while it registers it.
  EXPECT_EQ(Ask(kRoot, kProperties, "Set",
                [](auto& W) {
                  W.String("org.a11y.atspi.Application").String("Id");
                  W.Open(DBus::TypeVariant, "i").Int32(7).Close();
                })
                .Error,
            "");
  EXPECT_EQ(Get(kRoot, "org.a11y.atspi.Application", "Id").Text, "<7>");
}

// A client that asks for what is not there gets D-Bus's error for it, and the program goes on
// answering.
TEST_F(AccessibleServer, WhatIsNotThereIsAnsweredWithTheMatchingError) {
  Connect();
  Walk();
  const struct {
    std::string Path;
    const char* Interface;
    const char* Member;
    std::function<void(TMessageWriter&)> Arguments;
    const char* Error;
  } Cases[] = {
      {B1Path, kAccessible, "NoSuchMethod", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
      {kRoot, kComponent, "GetExtents", [](auto& W) { W.UInt32(0); },
       "org.freedesktop.DBus.Error.UnknownInterface"},
      {"/org/a11y/atspi/accessible/4000",
       kAccessible,
       "GetRole",
       {},
       "org.freedesktop.DBus.Error.UnknownObject"},
      {"/org/a11y/atspi/accessible/2x",
       kAccessible,
       "GetRole",
       {},
       "org.freedesktop.DBus.Error.UnknownObject"},
      // Paths outside the tree are libdbus's to answer.
      {"/org/example", kAccessible, "GetRole", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
      {"/org/a11y/atspi/cache",
       "org.a11y.atspi.Cache",
       "GetItem",
       {},
       "org.freedesktop.DBus.Error.UnknownMethod"},
      {B1Path, kAccessible, "GetChildAtIndex", [](auto& W) { W.String("one"); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {B1Path, kComponent, "GetExtents", {}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {B1Path, kProperties, "Get", [](auto& W) { W.String(kAccessible).String("Colour"); },
       "org.freedesktop.DBus.Error.UnknownProperty"},
      {B1Path, kProperties, "Set",
       [](auto& W) {
         W.String(kAccessible).String("Name");
         W.Open(DBus::TypeVariant, "s").String("Other").Close();
       },
       "org.freedesktop.DBus.Error.PropertyReadOnly"},
      {kRoot, kProperties, "Set",
       [](auto& W) {
         W.String("org.a11y.atspi.Application").String("Id");
         W.Open(DBus::TypeVariant, "s").String("seven").Close();
       },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      // Arguments of other types or counts than the method takes.
      {B1Path, kProperties, "Get", [](auto& W) { W.String(kAccessible); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {B1Path, kProperties, "GetAll", [](auto& W) { W.Int32(1); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {B1Path, kComponent, "Contains", [](auto& W) { W.Int32(1).Int32(2); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {B1Path, kAction, "DoAction", [](auto& W) { W.UInt32(0); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {B1Path, kAccessible, "GetRole",
       [](auto& W) { W.Open(DBus::TypeVariant, "s").String("x").Close(); },
       "org.freedesktop.DBus.Error.InvalidArgs"},
      {"/org/a11y/atspi/cache", "org.freedesktop.DBus.Introspectable", "Introspect",
       [](auto& W) { W.String("x"); }, "org.freedesktop.DBus.Error.InvalidArgs"},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Ask(C.Path, C.Interface, C.Member, C.Arguments).Error, C.Error)
        << C.Path << " " << C.Member;
  EXPECT_EQ(Ask(B1Path, kAccessible, "GetRole").Text, "43");
}

// At a magnification of 2, on a window whose client area starts at (483, 341) on the screen.
TEST_F(AccessibleServer, ExtentsAreInScreenPixelsAtTheDisplaysScale) {
  Connect();
  Walk();
  const auto Extents = [&](const std::string& Path, std::uint32_t Type) {
    return Ask(Path, kComponent, "GetExtents", [Type](auto& W) { W.UInt32(Type); });
  };
  EXPECT_EQ(Extents(B2Path, 0).Signature, "(iiii)");
  EXPECT_EQ(Extents(B2Path, 0).Text, "(499, 421, 498, 34)");
  EXPECT_EQ(Extents(B2Path, 1).Text, "(16, 80, 498, 34)");
  EXPECT_EQ(Extents(FormPath, 0).Text, "(483, 341, 536, 124)");
  EXPECT_EQ(Ask(B2Path, kComponent, "GetPosition", [](auto& W) { W.UInt32(0); }).Text, "499, 421");
  EXPECT_EQ(Ask(B2Path, kComponent, "GetSize").Text, "498, 34");
  EXPECT_EQ(Ask(B2Path, kComponent, "GetLayer").Text, "3");
  EXPECT_EQ(Ask(FormPath, kComponent, "GetLayer").Text, "7");

  const auto At = [&](const std::string& Path, int X, int Y) {
    return Ask(Path, kComponent, "GetAccessibleAtPoint",
               [X, Y](auto& W) { W.Int32(X).Int32(Y).UInt32(0); })
        .Text;
  };
  const std::string Null = "(\"" + Name + "\", /org/a11y/atspi/null)";
  EXPECT_EQ(At(FormPath, 499, 421), "(\"" + Name + "\", " + B2Path + ")");
  EXPECT_EQ(At(FormPath, 498, 421), Null); // left of it: on the form, on no child
  EXPECT_EQ(At(FormPath, 996, 454), "(\"" + Name + "\", " + B2Path + ")"); // its last pixel
  EXPECT_EQ(At(FormPath, 997, 454), Null);
  EXPECT_EQ(At(FormPath, 100, 100), Null);
  EXPECT_EQ(At(B2Path, 499, 421), Null); // a button has no children to answer with
  EXPECT_EQ(
      Ask(B1Path, kComponent, "Contains", [](auto& W) { W.Int32(16).Int32(32).UInt32(1); }).Text,
      "true");
  EXPECT_EQ(
      Ask(B1Path, kComponent, "Contains", [](auto& W) { W.Int32(16).Int32(66).UInt32(1); }).Text,
      "false");
}

TEST_F(AccessibleServer, TheActionIsClickWithTheAcceleratorAsItsKeyBinding) {
  Connect();
  Walk();
  const TCallResult Actions = Ask(B1Path, kAction, "GetActions");
  EXPECT_EQ(Actions.Signature, "a(sss)");
  EXPECT_EQ(Actions.Text, "[(\"click\", \"\", \"<Alt>v\")]");
  EXPECT_EQ(Ask(B1Path, kAction, "GetName", [](auto& W) { W.Int32(0); }).Text, "\"click\"");
  EXPECT_EQ(Ask(B1Path, kAction, "GetKeyBinding", [](auto& W) { W.Int32(0); }).Text, "\"<Alt>v\"");
  EXPECT_EQ(Ask(B1Path, kAction, "GetName", [](auto& W) { W.Int32(1); }).Text, "\"\"");

  EXPECT_EQ(Ask(B1Path, kAction, "DoAction", [](auto& W) { W.Int32(0); }).Text, "true");
  EXPECT_EQ(B1->Actions, 1);
  // Only action 0 exists: another number does nothing.
  EXPECT_EQ(Ask(B1Path, kAction, "DoAction", [](auto& W) { W.Int32(1); }).Text, "false");
  EXPECT_EQ(B1->Actions, 1);
  B1->SetEnabled(false);
  EXPECT_EQ(Ask(B1Path, kAction, "DoAction", [](auto& W) { W.Int32(0); }).Text, "false");
}

// libatspi reads the whole tree from the cache in one call, in this exact shape.
TEST_F(AccessibleServer, TheCacheListsEveryObjectWithItsParentRoleAndStates) {
  Connect();
  Walk();
  const TCallResult Items =
      Client->Call(Name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems");
  EXPECT_EQ(Items.Signature, "a((so)(so)(so)iiassusau)");
  const std::string N = "(\"" + Name + "\", ";
  const std::string Button =
      "(" + N + B2Path + "), " + N + kRoot + "), " + N + FormPath +
      "), 1, 0, [\"org.a11y.atspi.Accessible\", "
      "\"org.a11y.atspi.Component\", \"org.a11y.atspi.Action\"], "
      "\"Zovovar\", 43, \"\", [" +
      std::to_string((1u << 8) | (1u << 11) | (1u << 24) | (1u << 25) | (1u << 30)) + ", 0])";
  EXPECT_NE(Items.Text.find(Button), std::string::npos) << Items.Text;
  // Each of the four items names itself, the application and its parent.
  EXPECT_EQ(Paths(Items.Text).size(), 4u * 3u) << Items.Text;
}

// The registry is asked to embed the application without the loop waiting for it: the
// program answers the registry's own questions meanwhile, and its answer becomes the
// application's parent.
TEST_F(AccessibleServer, RegistersWithTheRegistryAndServesItMeanwhile) {
  TBusConnection& Registry = Client->Bus();
  const TCallResult Owned =
      Client->Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "RequestName", [](auto& W) { W.String("org.a11y.atspi.Registry").UInt32(4); });
  ASSERT_EQ(Owned.Text, "1"); // the primary owner
  std::string Embedded;
  DBus::Message* Pending = nullptr;
  const TDBusLibrary& L = Client->Library();
  Registry.OnMethodCall = [&](DBus::Message* Call) {
    if (std::string(L.message_get_member(Call)) != "Embed")
      return false;
    Embedded = PrintArguments(L, Call);
    Pending = L.message_new_method_return(Call); // answered later, as a busy registry would
    return true;
  };
  Connect();
  ASSERT_TRUE(Client->TurnUntil([&] { return Pending != nullptr; }));
  EXPECT_EQ(Embedded, "(\"" + Name + "\", " + kRoot + ")");
  EXPECT_FALSE(Bridge->Registered());
  EXPECT_EQ(Ask(kRoot, kAccessible, "GetRole").Text, "75"); // served while Embed is pending

  TMessageWriter(L, Pending).Reference(Registry.UniqueName(), kRoot);
  Registry.Send(Pending);
  ASSERT_TRUE(Client->TurnUntil([&] { return Bridge->Registered(); }));
  EXPECT_EQ(
      Ask(kRoot, kProperties, "Get", [](auto& W) { W.String(kAccessible).String("Parent"); }).Text,
      "<(\"" + Registry.UniqueName() + "\", " + kRoot + ")>");
}

// What a screen reader hears: the signals, from the source's path, with libatspi's
// signature siiva{sv}.
TEST_F(AccessibleServer, ChangesAreSentAsEventsFromTheirSource) {
  Connect();
  Walk();
  Client->Listen("type='signal',sender='" + Name + "'");
  Client->Signals.clear();
  TAccessibleListener* Listener = App->AccessibleListener();
  ASSERT_NE(Listener, nullptr);

  const auto Expect = [&](const std::function<void()>& Change,
                          const std::vector<std::string>& Events) {
    Client->Signals.clear();
    Change();
    Client->TurnUntil([&] { return Client->Signals.size() >= Events.size(); });
    EXPECT_EQ(Client->Signals, Events);
  };
  const std::string Object = "org.a11y.atspi.Event.Object.";
  Expect([&] { Listener->FocusMoved(Form, B1, B2); },
         {Object + "StateChanged " + B1Path + ": \"focused\", 0, 0, <0>, []",
          Object + "StateChanged " + B2Path + ": \"focused\", 1, 0, <0>, []",
          "org.a11y.atspi.Event.Focus.Focus " + B2Path + ": \"\", 0, 0, <0>, []"});
  Expect(
      [&] { Listener->FormActivated(Form, false); },
      {Object + "StateChanged " + FormPath + ": \"active\", 0, 0, <0>, []",
       "org.a11y.atspi.Event.Window.Deactivate " + FormPath + ": \"\", 0, 0, <\"Pelkarosh\">, []"});
  B2->Dimmed = true;
  Expect([&] { Listener->Changed(B2, TAccessibleChange::Enabled); },
         {Object + "StateChanged " + B2Path + ": \"enabled\", 0, 0, <0>, []",
          Object + "StateChanged " + B2Path + ": \"sensitive\", 0, 0, <0>, []"});
  B1->Spoken = "Vo Veva 2";
  Expect(
      [&] { Listener->Changed(B1, TAccessibleChange::Name); },
      {Object + "PropertyChange " + B1Path + ": \"accessible-name\", 0, 0, <\"Vo Veva 2\">, []"});
}

// A form shown after a client read the tree is announced as a new child of the application
// before anything is said about it.
TEST_F(AccessibleServer, AFormShownLaterIsAnnouncedAsANewChildOfTheApplication) {
  Connect();
  Walk();
  Client->Listen("type='signal',sender='" + Name + "'");
  TSpeakingForm* Second = nullptr;
  App->CreateForm(Second);
  Second->SetCaption("Second");
  Client->Signals.clear();
  Second->Show();
  ASSERT_TRUE(Client->TurnUntil([&] { return Client->Signals.size() >= 2; }));
  EXPECT_EQ(
      Client->Signals[0].rfind("org.a11y.atspi.Cache.AddAccessible /org/a11y/atspi/cache: ", 0), 0u)
      << Client->Signals[0];
  EXPECT_EQ(Client->Signals[1].rfind("org.a11y.atspi.Event.Object.ChildrenChanged " +
                                         std::string(kRoot) + ": \"add\", 1, 0, <",
                                     0),
            0u)
      << Client->Signals[1];
  EXPECT_EQ(Paths(Ask(kRoot, kAccessible, "GetChildren").Text).size(), 2u);
}

// A control placed on the form is announced with its cache entry; one that is freed is announced
// gone, and its path names nothing from then on.
TEST_F(AccessibleServer, ControlsThatComeAndGoAreAnnounced) {
  Connect();
  Walk();
  Client->Listen("type='signal',sender='" + Name + "'");
  Client->Signals.clear();
  auto* B3 = AddButton("Third", 2);
  ASSERT_TRUE(Client->TurnUntil([&] { return Client->Signals.size() >= 2; }));
  EXPECT_EQ(
      Client->Signals[0].rfind("org.a11y.atspi.Cache.AddAccessible /org/a11y/atspi/cache: ", 0),
      0u);
  ASSERT_EQ(Client->Signals[1].rfind("org.a11y.atspi.Event.Object.ChildrenChanged " + FormPath +
                                         ": \"add\", 2, 0, <(\"" + Name + "\", ",
                                     0),
            0u)
      << Client->Signals[1];
  const std::string B3Path = Paths(Client->Signals[1]).back();
  EXPECT_EQ(Ask(B3Path, kAccessible, "GetRole").Text, "43");

  Client->Signals.clear();
  delete B3;
  ASSERT_TRUE(Client->TurnUntil([&] { return Client->Signals.size() >= 2; }));
  EXPECT_EQ(Client->Signals[0], "org.a11y.atspi.Event.Object.ChildrenChanged " + FormPath +
                                    ": \"remove\", -1, 0, <(\"" + Name + "\", " + B3Path +
                                    ")>, []");
  EXPECT_EQ(Client->Signals[1], "org.a11y.atspi.Cache.RemoveAccessible /org/a11y/atspi/cache: (\"" +
                                    Name + "\", " + B3Path + ")");
  EXPECT_EQ(Ask(B3Path, kAccessible, "GetRole").Error, "org.freedesktop.DBus.Error.UnknownObject");
}

// The session bus's org.a11y.Bus is asked whether accessibility is on and where its bus is
// without the loop waiting: here it answers only when the test says so, from the same loop, so
// a bridge that waited for it would hear nothing and never connect.
TEST_F(AccessibleServer, TheStatusIsFollowedWithoutTheLoopWaitingForIt) {
  ServeStatus();
  Bridge = std::make_unique<TAccessibilityBridge>(*App);
  Bridge->Start();
  ASSERT_TRUE(Client->TurnUntil([&] { return Held.size() == 2; }));
  EXPECT_EQ(Asked, (std::vector<std::string>{"Get \"org.a11y.Status\", \"IsEnabled\"",
                                             "Get \"org.a11y.Status\", \"ScreenReaderEnabled\""}));
  EXPECT_FALSE(Bridge->Connected());

  // Off, then the screen reader's switch on: the bridge asks for the bus's address.
  AnswerBool(Held[0], false);
  AnswerBool(Held[1], true);
  ASSERT_TRUE(Client->TurnUntil([&] { return Held.size() == 3; }));
  EXPECT_EQ(Asked.back(), "GetAddress ");
  EXPECT_FALSE(Bridge->Connected());
  TMessageWriter(Client->Library(), Held[2]).String(Bus->Address);
  Answer(Held[2]);
  ASSERT_TRUE(Client->TurnUntil([&] { return Bridge->Connected(); }));
}

// The address org.a11y.Bus gives is held to the same rule as the environment's: one that would
// run a program is refused with one line, and the bridge stays off the bus.
TEST_F(AccessibleServer, AnAddressFromTheStatusServiceThatWouldRunAProgramIsRefused) {
  char Folder[] = "/tmp/pelkarosh-a11y-XXXXXX";
  ASSERT_NE(mkdtemp(Folder), nullptr);
  const std::string Proof = std::string(Folder) + "/proof";
  AskForTheAddress();
  TMessageWriter(Client->Library(), Held[2])
      .String("unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=id%20%3e" + Proof);
  testing::internal::CaptureStderr();
  Answer(Held[2]);
  Flush(Callers[2]);
  const std::string Said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Bridge->Connected());
  EXPECT_NE(access(Proof.c_str(), F_OK), 0) << "the address ran its command";
  EXPECT_EQ(Said, "Pelkarosh: no accessibility: org.a11y.Bus.GetAddress is refused (transport "
                  "unixexec:); only unix: with path= or abstract= is accepted\n");
  unlink(Proof.c_str());
  rmdir(Folder);
}

namespace {

// A PropertiesChanged of org.a11y.Status for Destination, its arguments written by Arguments.
DBus::Message* StatusSignal(const TDBusLibrary& L, const std::string& Destination,
                            const std::function<void(TMessageWriter&)>& Arguments) {
  DBus::Message* Signal =
      L.message_new_signal("/org/a11y/bus", "org.freedesktop.DBus.Properties", "PropertiesChanged");
  L.message_set_destination(Signal, Destination.c_str());
  TMessageWriter W(L, Signal);
  Arguments(W);
  return Signal;
}

// Both switches of the status off, as the launcher would say it.
void BothOff(TMessageWriter& W) {
  W.String("org.a11y.Status").Open(DBus::TypeArray, "{sv}");
  for (const char* Name : {"IsEnabled", "ScreenReaderEnabled"})
    W.Open(DBus::TypeDictEntry)
        .String(Name)
        .Open(DBus::TypeVariant, "b")
        .Bool(false)
        .Close()
        .Close();
  W.Close().Open(DBus::TypeArray, "s").Close();
}

} // namespace

// Only the owner of org.a11y.Bus says whether accessibility is on, and only in the shape the
// property change has: any client of the session bus may send the bridge a signal of that name,
// and one from another client, or of another shape, changes nothing. The owner is followed
// when it changes.
TEST_F(AccessibleServer, TheStatusIsHeardOnlyFromItsOwnerAndOnlyInItsShape) {
  ConnectThroughStatus();
  const std::string Bridged = Callers[0]; // the bridge's connection to the session bus
  const TDBusLibrary& L = Client->Library();
  TBusTestClient Stranger(*App, Bus->Address);
  const auto Hear = [&](TBusTestClient& From, const std::function<void(TMessageWriter&)>& Args) {
    From.Bus().Send(StatusSignal(L, Bridged, Args));
    Flush(Bridged, &From);
  };
  Hear(Stranger, BothOff);
  EXPECT_TRUE(Bridge->Connected()) << "another client switched accessibility off";

  const struct {
    const char* What;
    std::function<void(TMessageWriter&)> Arguments;
  } Shapes[] = {
      {"a dictionary keyed by int32",
       [](TMessageWriter& W) {
         W.String("org.a11y.Status").Open(DBus::TypeArray, "{iv}");
         W.Open(DBus::TypeDictEntry).Int32(66).Open(DBus::TypeVariant, "b").Bool(false);
         W.Close().Close().Close().Open(DBus::TypeArray, "s").Close();
       }},
      {"values that are not booleans",
       [](TMessageWriter& W) {
         W.String("org.a11y.Status").Open(DBus::TypeArray, "{sv}");
         W.Open(DBus::TypeDictEntry).String("IsEnabled").Open(DBus::TypeVariant, "i").Int32(0);
         W.Close().Close();
         W.Open(DBus::TypeDictEntry).String("ScreenReaderEnabled").Open(DBus::TypeVariant, "s");
         W.String("false").Close().Close();
         W.Close().Open(DBus::TypeArray, "s").Close();
       }},
      {"the interface alone", [](TMessageWriter& W) { W.String("org.a11y.Status"); }},
      {"no arguments", [](TMessageWriter&) {}},
      {"the interface as an object path",
       [](TMessageWriter& W) {
         W.ObjectPath("/org/a11y/Status").Open(DBus::TypeArray, "{sv}").Close();
         W.Open(DBus::TypeArray, "s").Close();
       }},
      {"another interface's properties",
       [](TMessageWriter& W) {
         W.String("org.example.Other").Open(DBus::TypeArray, "{sv}");
         W.Open(DBus::TypeDictEntry).String("IsEnabled").Open(DBus::TypeVariant, "b").Bool(false);
         W.Close().Close();
         W.Open(DBus::TypeDictEntry).String("ScreenReaderEnabled").Open(DBus::TypeVariant, "b");
         W.Bool(false).Close().Close();
         W.Close().Open(DBus::TypeArray, "s").Close();
       }},
  };
  for (const auto& Shape : Shapes) {
    Hear(*Client, Shape.Arguments);
    EXPECT_TRUE(Bridge->Connected()) << Shape.What;
  }

  // org.a11y.Bus changes hands: the old owner is another client now, and the new one is heard.
  ASSERT_EQ(Client
                ->Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "ReleaseName", [](auto& W) { W.String("org.a11y.Bus"); })
                .Text,
            "1");
  ASSERT_EQ(Stranger
                .Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", [](auto& W) { W.String("org.a11y.Bus").UInt32(4); })
                .Text,
            "1");
  Hear(*Client, BothOff);
  EXPECT_TRUE(Bridge->Connected()) << "the owner that left switched accessibility off";
  Hear(Stranger, BothOff);
  EXPECT_FALSE(Bridge->Connected()) << "the new owner was not heard";
}

// An answer to the bridge's question from a client other than the one asked is dropped, and
// the question still waits for its own answer.
TEST_F(AccessibleServer, AnswersAreTakenOnlyFromThePeerAsked) {
  ServeStatus();
  Bridge = std::make_unique<TAccessibilityBridge>(*App);
  Bridge->Start();
  ASSERT_TRUE(Client->TurnUntil([&] { return Held.size() == 2; }));
  TBusTestClient Stranger(*App, Bus->Address);
  for (std::size_t I : {0u, 1u})
    AnswerBool(Spare[I], true, &Stranger);
  Flush(Callers[0], &Stranger);
  EXPECT_EQ(Held.size(), 2u) << "the stranger's answer made the bridge ask for the address";
  AnswerBool(Held[0], false);
  AnswerBool(Held[1], true);
  ASSERT_TRUE(Client->TurnUntil([&] { return Held.size() == 3; }))
      << "the answers of the peer asked were not heard";
  EXPECT_EQ(Asked.back(), "GetAddress ");
}

// The accessibility bus goes away (its launcher stopped with the session): the program lets it
// go, and the forms have no listener left to tell.
TEST_F(AccessibleServer, ABusThatClosesIsLetGo) {
  Connect();
  Walk();
  Bus->Stop();
  ASSERT_TRUE(Client->TurnUntil([&] { return !Bridge->Connected(); }));
  EXPECT_EQ(App->AccessibleListener(), nullptr);
}

// A screen reader moving the focus moves it on the loop, as a key would; what cannot take the
// focus says so.
TEST_F(AccessibleServer, GrabFocusMovesTheKeyboardFocusOnTheLoop) {
  Connect();
  Walk();
  ASSERT_TRUE(Form->Active());
  ASSERT_FALSE(B2->Focused());
  EXPECT_EQ(Ask(B2Path, kComponent, "GrabFocus").Text, "true");
  EXPECT_TRUE(Client->TurnUntil([&] { return B2->Focused(); }));
  B1->SetEnabled(false);
  EXPECT_EQ(Ask(B1Path, kComponent, "GrabFocus").Text, "false");
  EXPECT_EQ(Ask(FormPath, kComponent, "GrabFocus").Text, "false");
  EXPECT_TRUE(B2->Focused());
}
