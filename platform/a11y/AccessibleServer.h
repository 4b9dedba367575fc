#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "a11y/AccessibleExtents.h"
#include "a11y/AccessibleTree.h"
#include "a11y/BusConnection.h"
#include "a11y/BusMessage.h"

// Answers what assistive technologies ask of the program's objects over the accessibility bus:
// org.a11y.atspi.Accessible, Application (the root), Component (forms and controls), Action
// (controls that have one), the cache, and D-Bus's Properties and Introspectable. A call to an
// unknown object, interface or method is answered with D-Bus's own error for it.
class TAccessibleServer {
public:
  static constexpr const char* kCachePath = "/org/a11y/atspi/cache";
  static constexpr const char* kNullPath = "/org/a11y/atspi/null";

  TAccessibleServer(TAccessibleTree& Tree, TBusConnection& Bus);

  // The method call handler of the connection; false for calls to paths it does not serve.
  bool HandleCall(DBus::Message* Call);

  // The object the application root reports as its parent: the registry's root, as its
  // answer to Socket.Embed says.
  void SetParent(const std::string& BusName, const std::string& Path);
  // The number the registry gave the application (Application.Id).
  std::int32_t Id() const { return FId; }

  // An object's reference, the (so) of our bus name and its path.
  void WriteReference(TMessageWriter& W, TControl* Object);
  // An object's entry of the cache, ((so)(so)(so)iiassusau).
  void WriteCacheItem(TMessageWriter& W, TControl* Object);
  // The interfaces an object has, in the order GetInterfaces gives them.
  std::vector<const char*> InterfacesOf(TControl* Object) const;

  TAccessibleTree& Tree() { return FTree; }
  TBusConnection& Bus() { return FBus; }

private:
  // One call being answered.
  struct TCall {
    DBus::Message* Message;
    TControl* Object; // nullptr: the application
    std::string Interface;
    std::string Member;
    // Its arguments, once Arguments has found them of the signature the method takes.
    std::optional<TMessageReader> Read;
  };

  bool Has(TControl* Object, const std::string& Interface) const;
  void Dispatch(TCall& C);
  // Each interface's methods; false when it has no method of that name.
  bool Accessible(TCall& C);
  bool Application(TCall& C);
  bool Component(TCall& C);
  bool Action(TCall& C);
  void Properties(TCall& C);
  void Introspect(TCall& C);
  void GetItems(TCall& C);

  // Writes one property's value as a variant; false when the interface has no such property.
  bool WriteProperty(TMessageWriter& W, TControl* Object, const std::string& Interface,
                     const std::string& Name);

  // The call's arguments have this signature, and C.Read reads them; otherwise the call is
  // answered with InvalidArgs.
  bool Arguments(TCall& C, const char* Signature);
  DBus::Message* NewReply(TCall& C);
  // Answers the call with what Write puts in the reply.
  void Reply(TCall& C, const std::function<void(TMessageWriter&)>& Write);
  void Error(TCall& C, const char* Name, const std::string& Text);
  // The answers that are one value.
  void ReplyString(TCall& C, const std::string& Value);
  void ReplyBool(TCall& C, bool Value);
  void ReplyReference(TCall& C, TControl* Object);
  void ReplyNull(TCall& C);
  // Where the object is on the screen; the application has no place.
  TAccessibleGeometry GeometryOf(TControl* Object) const;

  TAccessibleTree& FTree;
  TBusConnection& FBus;
  const TDBusLibrary& FLib;
  std::string FParentBus = "org.a11y.atspi.Registry";
  std::string FParentPath = TAccessibleTree::kRootPath;
  std::int32_t FId = 0;
};

// The locale the program's texts are in ("C" when none is set): that of its messages.
std::string AccessibleLocale();
