// The D-Bus properties of the program's objects: org.freedesktop.DBus.Properties.
#include <algorithm>
#include <clocale>

#include "a11y/AccessibleServer.h"
#include "a11y/AtSpiConstants.h"
#include "a11y/BusMessage.h"
#include "ui/Application.h"

#ifndef PELKAROSH_VERSION
// Reported as the Application interface's Version property when the build defines none.
#define PELKAROSH_VERSION "0"
#endif

namespace {

// Each interface's properties, in the order GetAll gives them.
struct TInterfaceProperties {
  const char* Interface;
  std::vector<const char*> Names;
};

// Built once, on first use. Component is listed with no properties, so GetAll on it writes an
// empty dictionary, and Set on it reports any name as not existing.
const std::vector<TInterfaceProperties>& PropertyTable() {
  static const std::vector<TInterfaceProperties> Table = {
      {AtSpi::kAccessible,
       {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"}},
      {AtSpi::kApplication, {"ToolkitName", "Version", "AtspiVersion", "Id"}},
      {AtSpi::kComponent, {}},
      {AtSpi::kAction, {"NActions"}},
  };
  return Table;
}

// Linear search by interface name; returns nullptr for an interface not in the table.
const std::vector<const char*>* NamesOf(const std::string& Interface) {
  for (const TInterfaceProperties& P : PropertyTable())
    if (Interface == P.Interface)
      return &P.Names;
  return nullptr;
}

} // namespace

// The C library's message locale as last set by setlocale; when the query returns null, "C" is
// reported.
std::string AccessibleLocale() {
  const char* Locale = std::setlocale(LC_MESSAGES, nullptr);
  return Locale ? Locale : "C";
}

// Writes one property value wrapped in a variant and returns true, or writes nothing and returns
// false for a name it does not serve. Whether the object has the interface is left to the caller.
// For the root (nullptr), Name is the application title and Parent is the reference given to
// SetParent.
bool TAccessibleServer::WriteProperty(TMessageWriter& W, TControl* Object,
                                      const std::string& Interface, const std::string& Name) {
  const auto String = [&W](const std::string& Value) {
    W.Open(DBus::TypeVariant, "s").String(Value).Close();
  };
  const auto Int32 = [&W](std::int32_t Value) {
    W.Open(DBus::TypeVariant, "i").Int32(Value).Close();
  };
  if (Interface == AtSpi::kAccessible) {
    if (Name == "Name")
      String(Object ? Object->AccessibleName() : FTree.App().Title());
    else if (Name == "Description" || Name == "HelpText")
      String("");
    else if (Name == "Parent") {
      W.Open(DBus::TypeVariant, "(so)");
      if (Object)
        WriteReference(W, FTree.ParentOf(Object));
      else
        W.Reference(FParentBus, FParentPath);
      W.Close();
    } else if (Name == "ChildCount")
      Int32(std::int32_t(FTree.ChildrenOf(Object).size()));
    else if (Name == "Locale")
      String(AccessibleLocale());
    else if (Name == "AccessibleId")
      String(Object ? Object->Name() : "");
    else
      return false;
    return true;
  }
  // Application properties exist only on the root; asked of a control, this falls through to
  // false.
  if (Interface == AtSpi::kApplication && !Object) {
    if (Name == "ToolkitName")
      String("Pelkarosh");
    else if (Name == "Version")
      String(PELKAROSH_VERSION);
    else if (Name == "AtspiVersion")
      String("2.1");
    else if (Name == "Id")
      Int32(FId);
    else
      return false;
    return true;
  }
  if (Interface == AtSpi::kAction && Object && Name == "NActions") {
    // A control has either no action or exactly one, the one AccessibleActionName names.
    Int32(Object->AccessibleActionName().empty() ? 0 : 1);
    return true;
  }
  return false;
}

// Handles Get, GetAll and Set of org.freedesktop.DBus.Properties. Each path ends by sending a
// reply or an error for the call.
void TAccessibleServer::Properties(TCall& C) {
  std::string Interface, Name;
  if (C.Member == "Get") {
    if (!Arguments(C, "ss"))
      return;
    C.Read->String(Interface);
    C.Read->String(Name);
    // The reply is made first because WriteProperty writes straight into it. When the property is
    // missing, the unsent reply is released and an error goes out instead.
    DBus::Message* R = NewReply(C);
    TMessageWriter W(FLib, R);
    if (Has(C.Object, Interface) && WriteProperty(W, C.Object, Interface, Name)) {
      FBus.Send(R);
      return;
    }
    FLib.message_unref(R);
    Error(C, "org.freedesktop.DBus.Error.UnknownProperty",
          "no property " + Name + " of " + Interface);
  } else if (C.Member == "GetAll") {
    if (!Arguments(C, "s"))
      return;
    C.Read->String(Interface);
    Reply(C, [&](TMessageWriter& W) {
      W.Open(DBus::TypeArray, "{sv}");
      // An interface the object lacks has no properties, which D-Bus lets GetAll answer.
      if (const auto* Names = NamesOf(Interface); Names && Has(C.Object, Interface))
        for (const char* Property : *Names) {
          W.Open(DBus::TypeDictEntry).String(Property);
          // The result goes unchecked: every name in the table is one WriteProperty serves for an
          // object that Has the interface.
          WriteProperty(W, C.Object, Interface, Property);
          W.Close();
        }
      W.Close();
    });
  } else if (C.Member == "Set") {
    if (!Arguments(C, "ssv"))
      return;
    TMessageReader& Read = *C.Read;
    Read.String(Interface);
    Read.String(Name);
    // Only the registry's number for the application may be set; it does so while the
    // application's Socket.Embed is in flight.
    if (!C.Object && Interface == AtSpi::kApplication && Name == "Id") {
      std::int32_t Value = 0;
      // The value must be a variant holding an int32; anything else leaves FId unchanged.
      if (!Read.Enter(DBus::TypeVariant) || !Read.Int32(Value)) {
        Error(C, "org.freedesktop.DBus.Error.InvalidArgs", "Id is an int32");
        return;
      }
      // From here on the root's Id property reports this number.
      FId = Value;
      FBus.Send(NewReply(C));
    } else if (Has(C.Object, Interface) && NamesOf(Interface)) {
      const auto* Names = NamesOf(Interface);
      const bool Exists = std::find_if(Names->begin(), Names->end(),
                                       [&](const char* N) { return Name == N; }) != Names->end();
      Error(C,
            Exists ? "org.freedesktop.DBus.Error.PropertyReadOnly"
                   : "org.freedesktop.DBus.Error.UnknownProperty",
            Name + " of " + Interface + (Exists ? " is read-only" : " does not exist"));
    } else {
      Error(C, "org.freedesktop.DBus.Error.UnknownProperty",
            "no property " + Name + " of " + Interface);
    }
  } else {
    // Properties defines only Get, GetAll and Set; any other member lands here.
    Error(C, "org.freedesktop.DBus.Error.UnknownMethod",
          "no method " + C.Member + " of " + "org.freedesktop.DBus.Properties");
  }
}
