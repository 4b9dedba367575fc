// The accessibility server's method dispatch: a call to any of its objects (and to paths it does
// not serve), on any interface, for any method, with arguments of any types, count and nesting,
// as another client of the accessibility bus may send them. The program's own window is
// served, connected to a bus daemon of the harness's own so that the answers have somewhere to
// go.
//
// An input is three bytes choosing the object, the interface and the method from the tables
// below, then the arguments: each one a type built from the bytes (basic types, arrays,
// structs, variants and dictionaries, nested a few levels deep) and a value of that type. Every
// value is valid D-Bus, as a bus daemon only passes on valid messages.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "a11y/AccessibleEvents.h"
#include "a11y/AccessibleServer.h"
#include "a11y/AccessibleTree.h"
#include "a11y/AtSpiConstants.h"
#include "a11y/BusConnection.h"
#include "app/Registry.h"
#include "app/Unit1.h"
#include "backend/headless/HeadlessBackend.h"
#include "platform/a11y/BusTestClient.h"
#include "system/Utf8.h"
#include "ui/Application.h"

namespace {

const char* const kInterfaces[] = {
    AtSpi::kAccessible,
    AtSpi::kApplication,
    AtSpi::kComponent,
    AtSpi::kAction,
    "org.freedesktop.DBus.Properties",
    "org.freedesktop.DBus.Introspectable",
    "org.a11y.atspi.Cache",
    nullptr, // a call without an interface
    "org.a11y.atspi.Text",
    "org.freedesktop.DBus.Peer",
};

const char* const kMembers[] = {
    "GetChildAtIndex",
    "GetChildren",
    "GetIndexInParent",
    "GetRelationSet",
    "GetRole",
    "GetRoleName",
    "GetLocalizedRoleName",
    "GetState",
    "GetAttributes",
    "GetApplication",
    "GetInterfaces",
    "GetLocale",
    "GetApplicationBusAddress",
    "Contains",
    "GetAccessibleAtPoint",
    "GetExtents",
    "GetPosition",
    "GetSize",
    "GetLayer",
    "GetMDIZOrder",
    "GrabFocus",
    "GetAlpha",
    "GetActions",
    "GetName",
    "GetDescription",
    "GetLocalizedName",
    "GetKeyBinding",
    "DoAction",
    "Get",
    "GetAll",
    "Set",
    "Introspect",
    "GetItems",
    "SetExtents",
    "Ping",
    "NoSuchMethod",
};

// Strings a client is likely to send: names of interfaces and properties, and a few others.
const char* const kStrings[] = {
    "",
    AtSpi::kAccessible,
    AtSpi::kApplication,
    AtSpi::kComponent,
    AtSpi::kAction,
    "org.freedesktop.DBus.Properties",
    "Name",
    "Description",
    "Parent",
    "ChildCount",
    "Locale",
    "AccessibleId",
    "HelpText",
    "ToolkitName",
    "Version",
    "AtspiVersion",
    "Id",
    "NActions",
    "click",
    ":1.1",
    "org.a11y.atspi.Registry",
};

const char* const kSignatures[] = {"", "s", "i", "u", "v", "a{sv}", "(so)", "iiu", "ss", "ssv"};

// One byte after another; zeros once the input is used up.
struct TBytes {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
  bool Empty() const { return Pos >= Size; }
  unsigned Next() { return Pos < Size ? Data[Pos++] : 0; }
  std::uint64_t Number(int Count) {
    std::uint64_t V = 0;
    for (int I = 0; I < Count; ++I)
      V |= std::uint64_t(Next()) << (8 * I);
    return V;
  }
};

// D-Bus's limits: 32 nested arrays and 32 nested structs, a signature of 255 bytes. One
// argument's type stops growing past kMaxSignature (its open containers still close).
constexpr int kMaxDepth = 10;
constexpr std::size_t kMaxSignature = 200;
constexpr std::size_t kMaxMessageSignature = 255;

void AppendType(TBytes& In, int Depth, std::string& Sig);

void AppendBasicType(unsigned Code, std::string& Sig) {
  static const char Basic[] = "ybnqiuxtdsog";
  Sig += Basic[Code % (sizeof Basic - 1)];
}

void AppendType(TBytes& In, int Depth, std::string& Sig) {
  const unsigned Code = In.Next();
  if (Depth >= kMaxDepth || Sig.size() > kMaxSignature) {
    AppendBasicType(Code, Sig);
    return;
  }
  switch (Code % 16) {
  case 12:
    Sig += 'a';
    AppendType(In, Depth + 1, Sig);
    return;
  case 13: {
    Sig += '(';
    const unsigned Fields = 1 + In.Next() % 4;
    for (unsigned I = 0; I < Fields; ++I)
      AppendType(In, Depth + 1, Sig);
    Sig += ')';
    return;
  }
  case 14:
    Sig += 'v';
    return;
  case 15:
    Sig += "a{";
    AppendBasicType(In.Next(), Sig);
    AppendType(In, Depth + 1, Sig);
    Sig += '}';
    return;
  default:
    AppendBasicType(Code, Sig);
  }
}

// The end of the complete type that starts at Sig[At].
std::size_t TypeEnd(const std::string& Sig, std::size_t At) {
  if (Sig[At] == 'a')
    return TypeEnd(Sig, At + 1);
  if (Sig[At] != '(' && Sig[At] != '{')
    return At + 1;
  int Open = 0;
  do {
    if (Sig[At] == '(' || Sig[At] == '{')
      ++Open;
    else if (Sig[At] == ')' || Sig[At] == '}')
      --Open;
    ++At;
  } while (Open > 0);
  return At;
}

std::string ValidText(TBytes& In) {
  const unsigned Choice = In.Next();
  if (Choice < 0x80)
    return kStrings[Choice % (sizeof kStrings / sizeof *kStrings)];
  std::string Raw;
  for (unsigned Length = Choice % 24; Length > 0 && !In.Empty(); --Length)
    Raw += char(In.Next());
  std::u32string Codes = DecodeUtf8(Raw);
  for (char32_t& C : Codes)
    if (C == 0 || (C >= 0xFDD0 && C <= 0xFDEF) || (C & 0xFFFE) == 0xFFFE)
      C = '?'; // NUL ends a D-Bus string; noncharacters are refused by older libraries
  return EncodeUtf8(Codes);
}

struct TFuzzServer;
TFuzzServer& Server();

std::string ValidPath(TBytes& In);

void AppendValue(const TDBusLibrary& L, DBus::MessageIter& It, TBytes& In, const std::string& Sig,
                 std::size_t At, int Depth) {
  const char Type = Sig[At];
  switch (Type) {
  case 'y': {
    const std::uint8_t V = std::uint8_t(In.Next());
    L.message_iter_append_basic(&It, Type, &V);
    return;
  }
  case 'b': {
    const DBus::Bool V = In.Next() & 1;
    L.message_iter_append_basic(&It, Type, &V);
    return;
  }
  case 'n':
  case 'q': {
    const std::uint16_t V = std::uint16_t(In.Number(2));
    L.message_iter_append_basic(&It, Type, &V);
    return;
  }
  case 'i':
  case 'u': {
    const std::uint32_t V = std::uint32_t(In.Number(4));
    L.message_iter_append_basic(&It, Type, &V);
    return;
  }
  case 'x':
  case 't':
  case 'd': {
    const std::uint64_t V = In.Number(8);
    L.message_iter_append_basic(&It, Type, &V);
    return;
  }
  case 's':
  case 'o':
  case 'g': {
    const std::string V = Type == 's' ? ValidText(In)
                          : Type == 'o'
                              ? ValidPath(In)
                              : kSignatures[In.Next() % (sizeof kSignatures / sizeof *kSignatures)];
    const char* P = V.c_str();
    L.message_iter_append_basic(&It, Type, &P);
    return;
  }
  case 'v': {
    std::string Inner;
    AppendType(In, Depth + 1, Inner);
    DBus::MessageIter Sub;
    L.message_iter_open_container(&It, 'v', Inner.c_str(), &Sub);
    AppendValue(L, Sub, In, Inner, 0, Depth + 1);
    L.message_iter_close_container(&It, &Sub);
    return;
  }
  case 'a': {
    const std::size_t End = TypeEnd(Sig, At + 1);
    const std::string Element = Sig.substr(At + 1, End - At - 1);
    DBus::MessageIter Sub;
    L.message_iter_open_container(&It, 'a', Element.c_str(), &Sub);
    for (unsigned Count = In.Next() % 4; Count > 0; --Count)
      AppendValue(L, Sub, In, Sig, At + 1, Depth + 1);
    L.message_iter_close_container(&It, &Sub);
    return;
  }
  case '(':
  case '{': {
    DBus::MessageIter Sub;
    L.message_iter_open_container(&It, Type == '(' ? 'r' : 'e', nullptr, &Sub);
    const char Close = Type == '(' ? ')' : '}';
    for (std::size_t Field = At + 1; Sig[Field] != Close; Field = TypeEnd(Sig, Field))
      AppendValue(L, Sub, In, Sig, Field, Depth + 1);
    L.message_iter_close_container(&It, &Sub);
    return;
  }
  }
}

// The program's window served on a bus, made once for every input.
struct TFuzzServer {
  TPrivateBus Bus;
  TApplication App{std::make_unique<THeadlessBackend>()};
  TAccessibleTree Tree{App};
  std::unique_ptr<TBusConnection> Connection;
  std::unique_ptr<TAccessibleServer> Server;
  std::unique_ptr<TAccessibleEvents> Events;
  std::vector<std::string> Paths;
  int Ready[2] = {-1, -1};
  DBus::Bool (*SetSerial)(DBus::Message*, std::uint32_t) = nullptr;
  std::uint32_t Serial = 1;

  TFuzzServer() {
    RegisterProgram();
    App.Initialize();
    App.CreateForm(Form1);
    Form1->Show();
    App.ProcessMessages();
    App.DoIdle();
    std::string Why;
    const TDBusLibrary* L = TDBusLibrary::Load(Why);
    FuzzCheck(L != nullptr, "libdbus loads");
    Connection = TBusConnection::Open(*L, App.Backend(), Bus.Address, Why);
    FuzzCheck(Connection != nullptr, "the harness's bus daemon takes a connection");
    Server = std::make_unique<TAccessibleServer>(Tree, *Connection);
    Events = std::make_unique<TAccessibleEvents>(*Server);
    App.SetAccessibleListener(Events.get());
    // libdbus is loaded now; the one function the program itself never needs, to number calls.
    SetSerial = reinterpret_cast<decltype(SetSerial)>(
        dlsym(dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_NOLOAD), "dbus_message_set_serial"));
    FuzzCheck(SetSerial != nullptr, "libdbus has dbus_message_set_serial");
    // A descriptor that is always ready, so that a turn of the wait never blocks.
    FuzzCheck(pipe2(Ready, O_CLOEXEC) == 0 && write(Ready[1], "x", 1) == 1, "a ready pipe");
    App.Backend().WatchDescriptor(Ready[0], 1, [](unsigned) {});
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Connection->UniqueName().empty() && std::chrono::steady_clock::now() < Deadline)
      App.Backend().WaitForEvent();
    FuzzCheck(!Connection->UniqueName().empty(), "the bus names the connection");

    Paths = {Tree.PathOf(nullptr), Tree.PathOf(Form1), Tree.PathOf(Form1->XPButton1),
             Tree.PathOf(Form1->XPButton2)};
    // The path of a button that is gone.
    auto* Gone = new TXPButton(Form1);
    Gone->SetParent(Form1);
    Paths.push_back(Tree.PathOf(Gone));
    delete Gone;
    for (const char* Other : {TAccessibleServer::kCachePath, TAccessibleServer::kNullPath,
                              "/org/a11y/atspi/accessible/999999",
                              "/org/a11y/atspi/accessible/root/child", "/org/a11y/atspi", "/"})
      Paths.push_back(Other);
  }
};

TFuzzServer& Server() {
  static TFuzzServer* const Instance = new TFuzzServer;
  return *Instance;
}

std::string ValidPath(TBytes& In) {
  const unsigned Choice = In.Next();
  const std::vector<std::string>& Paths = Server().Paths;
  if (Choice < 0xC0)
    return Paths[Choice % Paths.size()];
  std::string Path;
  static const char Allowed[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  for (unsigned Segments = 1 + Choice % 4; Segments > 0; --Segments) {
    Path += '/';
    for (unsigned Length = 1 + In.Next() % 8; Length > 0; --Length)
      Path += Allowed[In.Next() % (sizeof Allowed - 1)];
  }
  return Path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFuzzServer& S = Server();
  const TDBusLibrary& L = S.Connection->Library();
  TBytes In{Data, Size};
  const std::string Path = S.Paths[In.Next() % S.Paths.size()];
  const char* Interface = kInterfaces[In.Next() % (sizeof kInterfaces / sizeof *kInterfaces)];
  const char* Member = kMembers[In.Next() % (sizeof kMembers / sizeof *kMembers)];
  DBus::Message* Call = L.message_new_method_call(nullptr, Path.c_str(), Interface, Member);
  FuzzCheck(Call != nullptr, "a call is made");
  S.SetSerial(Call, S.Serial++);
  if (S.Serial == 0)
    S.Serial = 1;
  DBus::MessageIter Args;
  L.message_iter_init_append(Call, &Args);
  // Arguments while the input lasts, as long as the message's signature stays within D-Bus's
  // 255 bytes (libdbus does not check that, and a bus never passes on a longer one).
  std::size_t SignatureLength = 0;
  for (int Count = 0; Count < 8 && !In.Empty(); ++Count) {
    std::string Sig;
    AppendType(In, 0, Sig);
    SignatureLength += Sig.size();
    if (SignatureLength > kMaxMessageSignature)
      break;
    AppendValue(L, Args, In, Sig, 0, 0);
  }
  S.Server->HandleCall(Call);
  L.message_unref(Call);
  // What the call changed is told and painted, and the answers leave, as the loop would.
  S.App.ProcessMessages();
  S.App.DoIdle();
  S.App.Backend().WaitForEvent();
  return 0;
}
