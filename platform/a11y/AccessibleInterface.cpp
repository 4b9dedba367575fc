// The methods of org.a11y.atspi.Accessible, on every object, and of org.a11y.atspi.Application,
// on the root.
#include "a11y/AccessibleServer.h"
#include "a11y/AtSpiConstants.h"
#include "a11y/BusMessage.h"
#include "ui/Application.h"

// Answers a method of org.a11y.atspi.Accessible for C.Object, where nullptr is the application
// root. It returns false only for a member it does not know, so Dispatch can try the object's next
// interface. Each branch checks the argument signature first. On a mismatch Arguments has already
// sent the error, so true is returned.
bool TAccessibleServer::Accessible(TCall& C) {
  const std::string& M = C.Member;
  TControl* Object = C.Object;
  const TAccessibleRole Role = Object ? Object->AccessibleRole() : TAccessibleRole::Application;
  if (M == "GetChildAtIndex") {
    if (!Arguments(C, "i"))
      return true;
    std::int32_t Index = 0;
    C.Read->Int32(Index);
    const std::vector<TControl*> Children = FTree.ChildrenOf(Object);
    // A negative or too large index gets the null reference, not an error.
    if (Index >= 0 && std::size_t(Index) < Children.size())
      ReplyReference(C, Children[std::size_t(Index)]);
    else
      ReplyNull(C);
  } else if (M == "GetChildren") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) {
      W.Open(DBus::TypeArray, "(so)");
      for (TControl* Child : FTree.ChildrenOf(Object))
        WriteReference(W, Child);
      W.Close();
    });
  } else if (M == "GetIndexInParent") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) { W.Int32(FTree.IndexInParent(Object)); });
  } else if (M == "GetRelationSet") {
    if (!Arguments(C, ""))
      return true;
    // No relations are kept, so the answer is always an empty array.
    Reply(C, [&](TMessageWriter& W) { W.Open(DBus::TypeArray, "(ua(so))").Close(); });
  } else if (M == "GetRole") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) { W.UInt32(AtSpi::Role(Role).Number); });
  } else if (M == "GetRoleName" || M == "GetLocalizedRoleName") {
    // The program speaks one language: the localised name is the protocol's.
    if (Arguments(C, ""))
      ReplyString(C, AtSpi::Role(Role).Name);
  } else if (M == "GetState") {
    if (!Arguments(C, ""))
      return true;
    // StateSet gives the states as two 32-bit words; the root passes an empty state mask.
    const auto States = AtSpi::StateSet(Object ? Object->AccessibleStates() : 0);
    Reply(C, [&](TMessageWriter& W) {
      W.Open(DBus::TypeArray, "u").UInt32(States[0]).UInt32(States[1]).Close();
    });
  } else if (M == "GetAttributes") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) {
      W.Open(DBus::TypeArray, "{ss}")
          .Open(DBus::TypeDictEntry)
          .String("toolkit")
          .String("Pelkarosh")
          .Close()
          .Close();
    });
  } else if (M == "GetApplication") {
    // nullptr stands for the root, so the reply points at the application object itself.
    if (Arguments(C, ""))
      ReplyReference(C, nullptr);
  } else if (M == "GetInterfaces") {
    if (!Arguments(C, ""))
      return true;
    Reply(C, [&](TMessageWriter& W) {
      W.Open(DBus::TypeArray, "s");
      for (const char* Name : InterfacesOf(Object))
        W.String(Name);
      W.Close();
    });
  } else {
    return false;
  }
  return true;
}

// Answers org.a11y.atspi.Application, which InterfacesOf offers only on the root. GetLocale's u
// argument must be present, but its value does not change the answer.
bool TAccessibleServer::Application(TCall& C) {
  if (C.Member == "GetLocale") {
    if (Arguments(C, "u"))
      ReplyString(C, AccessibleLocale());
  } else if (C.Member == "GetApplicationBusAddress") {
    // Clients reach the program on the accessibility bus; it offers no bus of its own.
    if (Arguments(C, ""))
      ReplyString(C, "");
  } else {
    return false;
  }
  return true;
}
