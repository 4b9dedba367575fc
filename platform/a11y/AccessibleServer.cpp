/*
 * Serves the program's accessible objects on the accessibility bus. HandleCall takes each incoming
 * method call: it answers the cache object itself and maps paths under the tree's prefix to a
 * control. Dispatch then routes the call by interface to the Properties, Accessible, Application,
 * Component or Action handlers. Handlers check their arguments through Arguments, which leaves a
 * reader in the TCall, and answer through Reply and Error on the shared connection. WriteReference
 * and WriteCacheItem also describe objects in the event signals, and a nullptr object stands for
 * the application root throughout.
 */
#include "a11y/AccessibleServer.h"

#include <algorithm>
#include <cstring>

#include "a11y/AtSpiConstants.h"
#include "a11y/BusMessage.h"
#include "a11y/InterfaceXml.h"
#include "ui/Application.h"
#include "ui/CustomForm.h"

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kCache = "org.a11y.atspi.Cache";

// Turns a null C string into "", so a message lacking a header compares as empty.
std::string Text(const char* S) {
  return S ? S : "";
}

} // namespace

TAccessibleServer::TAccessibleServer(TAccessibleTree& Tree, TBusConnection& Bus)
    : FTree(Tree), FBus(Bus), FLib(Bus.Library()) {}

// The reference the root gives as its parent, in both its Parent property and its cache entry; it
// is empty until this is called.
void TAccessibleServer::SetParent(const std::string& BusName, const std::string& Path) {
  FParentBus = BusName;
  FParentPath = Path;
}

// The root offers Accessible and Application; a control offers Accessible and Component, plus
// Action when it names an action. The order matters, because Dispatch tries interfaces in this
// order for a call that names none.
std::vector<const char*> TAccessibleServer::InterfacesOf(TControl* Object) const {
  if (!Object)
    return {AtSpi::kAccessible, AtSpi::kApplication};
  std::vector<const char*> Names = {AtSpi::kAccessible, AtSpi::kComponent};
  if (!Object->AccessibleActionName().empty())
    Names.push_back(AtSpi::kAction);
  return Names;
}

bool TAccessibleServer::Has(TControl* Object, const std::string& Interface) const {
  for (const char* Name : InterfacesOf(Object))
    if (Interface == Name)
      return true;
  return false;
}

// Returns false only for a path that is neither the cache path nor under the tree's prefix,
// leaving the message to libdbus. Any other call is answered here, with an error when need be.
bool TAccessibleServer::HandleCall(DBus::Message* Message) {
  const std::string Path = Text(FLib.message_get_path(Message));
  TCall C{Message, nullptr, Text(FLib.message_get_interface(Message)),
          Text(FLib.message_get_member(Message)), std::nullopt};
  if (Path == kCachePath) {
    // GetItems is accepted with or without its interface named.
    if ((C.Interface == kCache || C.Interface.empty()) && C.Member == "GetItems") {
      if (Arguments(C, ""))
        GetItems(C);
    } else if (C.Interface == kIntrospectable && C.Member == "Introspect") {
      if (Arguments(C, ""))
        ReplyString(C, CacheIntrospection());
    } else {
      Error(C, "org.freedesktop.DBus.Error.UnknownMethod",
            "no method " + C.Member + " of " + C.Interface + " at " + Path);
    }
    return true;
  }
  // rfind from position 0 is a prefix test: a path that begins with the prefix matches, one
  // containing it further in does not.
  if (Path.rfind(TAccessibleTree::kPathPrefix, 0) != 0)
    return false; // libdbus answers for paths nobody serves
  // A prefixed path the tree cannot resolve, such as that of a control already forgotten, gets
  // UnknownObject instead of falling to libdbus.
  if (!FTree.Find(Path, C.Object)) {
    Error(C, "org.freedesktop.DBus.Error.UnknownObject", Path + " is gone");
    return true;
  }
  Dispatch(C);
  return true;
}

void TAccessibleServer::Dispatch(TCall& C) {
  if (C.Interface == kProperties) {
    Properties(C);
    return;
  }
  if (C.Interface == kIntrospectable) {
    if (C.Member != "Introspect")
      Error(C, "org.freedesktop.DBus.Error.UnknownMethod", "no method " + C.Member);
    else if (Arguments(C, ""))
      ReplyString(C, ObjectIntrospection(InterfacesOf(C.Object)));
    return;
  }
  // A call without an interface goes to the first of the object's interfaces that has the
  // method, as D-Bus allows.
  for (const char* Interface : InterfacesOf(C.Object)) {
    // With a named interface only that one is tried; a handler returning false has no such member.
    if (!C.Interface.empty() && C.Interface != Interface)
      continue;
    // Any interface past the first three is Action, the only other one InterfacesOf gives.
    const bool Known = std::strcmp(Interface, AtSpi::kAccessible) == 0    ? Accessible(C)
                       : std::strcmp(Interface, AtSpi::kApplication) == 0 ? Application(C)
                       : std::strcmp(Interface, AtSpi::kComponent) == 0   ? Component(C)
                                                                          : Action(C);
    if (Known)
      return;
  }
  // No handler knew the member. A named interface the object lacks is reported as such; otherwise
  // the method is unknown.
  if (!C.Interface.empty() && !Has(C.Object, C.Interface))
    Error(C, "org.freedesktop.DBus.Error.UnknownInterface",
          "the object has no interface " + C.Interface);
  else
    Error(C, "org.freedesktop.DBus.Error.UnknownMethod",
          "no method " + C.Member + (C.Interface.empty() ? "" : " of " + C.Interface));
}

bool TAccessibleServer::Arguments(TCall& C, const char* Signature) {
  // The reader stays in the call so the handler reads the arguments from it afterwards. For
  // example, GetChildAtIndex sent with no argument gets InvalidArgs "GetChildAtIndex takes (i),
  // not ()".
  C.Read.emplace(FLib, C.Message, Signature);
  if (C.Read->Valid())
    return true;
  Error(C, "org.freedesktop.DBus.Error.InvalidArgs",
        C.Member + " takes (" + Signature + "), not (" +
            Text(FLib.message_get_signature(C.Message)) + ")");
  return false;
}

DBus::Message* TAccessibleServer::NewReply(TCall& C) {
  return FLib.message_new_method_return(C.Message);
}

// Nothing is sent when libdbus cannot make the reply. The writer's scope ends before Send, so no
// writer still refers to the message when it goes out.
void TAccessibleServer::Reply(TCall& C, const std::function<void(TMessageWriter&)>& Write) {
  DBus::Message* R = NewReply(C);
  if (!R)
    return;
  {
    TMessageWriter W(FLib, R);
    Write(W);
  }
  FBus.Send(R);
}

void TAccessibleServer::Error(TCall& C, const char* Name, const std::string& Message) {
  FBus.Send(FLib.message_new_error(C.Message, Name, Message.c_str()));
}

void TAccessibleServer::ReplyString(TCall& C, const std::string& Value) {
  Reply(C, [&](TMessageWriter& W) { W.String(Value); });
}

void TAccessibleServer::ReplyBool(TCall& C, bool Value) {
  Reply(C, [&](TMessageWriter& W) { W.Bool(Value); });
}

void TAccessibleServer::ReplyReference(TCall& C, TControl* Object) {
  Reply(C, [&](TMessageWriter& W) { WriteReference(W, Object); });
}

// The null reference names this connection with kNullPath rather than any object's path.
void TAccessibleServer::ReplyNull(TCall& C) {
  Reply(C, [&](TMessageWriter& W) { W.Reference(FBus.UniqueName(), kNullPath); });
}

// Each reference pairs this connection's unique name with the tree's path for the object; nullptr
// gives the root's path.
void TAccessibleServer::WriteReference(TMessageWriter& W, TControl* Object) {
  W.Reference(FBus.UniqueName(), FTree.PathOf(Object));
}

// Writes one entry of signature ((so)(so)(so)iiassusau): the object, the application root, the
// parent, the index in the parent, the child count, the interfaces, the name, the role number, an
// empty description and the two state words. The root's parent is the reference from SetParent.
void TAccessibleServer::WriteCacheItem(TMessageWriter& W, TControl* Object) {
  W.Open(DBus::TypeStruct);
  WriteReference(W, Object);
  WriteReference(W, nullptr);
  if (Object)
    WriteReference(W, FTree.ParentOf(Object));
  else
    W.Reference(FParentBus, FParentPath);
  W.Int32(FTree.IndexInParent(Object)).Int32(std::int32_t(FTree.ChildrenOf(Object).size()));
  W.Open(DBus::TypeArray, "s");
  for (const char* Name : InterfacesOf(Object))
    W.String(Name);
  W.Close();
  const TAccessibleRole Role = Object ? Object->AccessibleRole() : TAccessibleRole::Application;
  W.String(Object ? Object->AccessibleName() : FTree.App().Title());
  W.UInt32(AtSpi::Role(Role).Number).String("");
  const auto States = AtSpi::StateSet(Object ? Object->AccessibleStates() : 0);
  W.Open(DBus::TypeArray, "u").UInt32(States[0]).UInt32(States[1]).Close();
  W.Close();
}

// Answers with one cache entry for each object the tree lists in All, all in a single reply.
void TAccessibleServer::GetItems(TCall& C) {
  Reply(C, [&](TMessageWriter& W) {
    W.Open(DBus::TypeArray, "((so)(so)(so)iiassusau)");
    for (TControl* Object : FTree.All())
      WriteCacheItem(W, Object);
    W.Close();
  });
}

// The scale comes from the backend, or is 1 without one, and for the root only the scale is filled
// in. The window origin is asked of the backend only when the control's form has a window;
// otherwise it stays at its default.
TAccessibleGeometry TAccessibleServer::GeometryOf(TControl* Object) const {
  TAccessibleGeometry G;
  TApplication& App = FTree.App();
  G.Scale = App.HasBackend() ? App.Backend().Scale() : 1;
  if (!Object)
    return G;
  G.ClientOrigin = Object->ClientOrigin();
  G.Width = Object->Width();
  G.Height = Object->Height();
  if (TCustomForm* Form = TAccessibleTree::FormOf(Object);
      Form && Form->Window() && App.HasBackend())
    App.Backend().ClientOrigin(Form->Window(), G.WindowOrigin.X, G.WindowOrigin.Y);
  return G;
}
