/*
 * Builds the XML answers to Introspect. Each document is a doctype header, the two standard
 * interfaces, the requested accessibility interfaces, and a closing node tag. ObjectIntrospection
 * picks interface bodies by name from a fixed table. The cache object's document is one fixed
 * string, built separately because its interface is not in that table.
 */
#include "a11y/InterfaceXml.h"

#include <cstring>

namespace {

// Every document starts with this DOCTYPE and the opening node tag; each builder appends the
// matching closing node tag itself.
constexpr const char* kHeader =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";

// Introspectable and Properties are listed in every document, before any requested interface,
// since every object answers them.
constexpr const char* kStandard = R"x(<interface name="org.freedesktop.DBus.Introspectable">
<method name="Introspect"><arg type="s" direction="out"/></method></interface>
<interface name="org.freedesktop.DBus.Properties">
<method name="Get"><arg type="s"/><arg type="s"/><arg type="v" direction="out"/></method>
<method name="GetAll"><arg type="s"/><arg type="a{sv}" direction="out"/></method>
<method name="Set"><arg type="s"/><arg type="s"/><arg type="v"/></method></interface>
)x";

// Name is matched with strcmp against the requested names; Members is the text placed between the
// opening and closing interface tags.
struct TInterfaceXml {
  const char* Name;
  const char* Members;
};

// What each interface answers; the arguments without a direction are the method's input.
constexpr TInterfaceXml kInterfaces[] = {
    {"org.a11y.atspi.Accessible", R"x(<property name="Name" type="s" access="read"/>
<property name="Description" type="s" access="read"/>
<property name="Parent" type="(so)" access="read"/>
<property name="ChildCount" type="i" access="read"/>
<property name="Locale" type="s" access="read"/>
<property name="AccessibleId" type="s" access="read"/>
<property name="HelpText" type="s" access="read"/>
<method name="GetChildAtIndex"><arg type="i"/><arg type="(so)" direction="out"/></method>
<method name="GetChildren"><arg type="a(so)" direction="out"/></method>
<method name="GetIndexInParent"><arg type="i" direction="out"/></method>
<method name="GetRelationSet"><arg type="a(ua(so))" direction="out"/></method>
<method name="GetRole"><arg type="u" direction="out"/></method>
<method name="GetRoleName"><arg type="s" direction="out"/></method>
<method name="GetLocalizedRoleName"><arg type="s" direction="out"/></method>
<method name="GetState"><arg type="au" direction="out"/></method>
<method name="GetAttributes"><arg type="a{ss}" direction="out"/></method>
<method name="GetApplication"><arg type="(so)" direction="out"/></method>
<method name="GetInterfaces"><arg type="as" direction="out"/></method>
)x"},
    {"org.a11y.atspi.Application", R"x(<property name="ToolkitName" type="s" access="read"/>
<property name="Version" type="s" access="read"/>
<property name="AtspiVersion" type="s" access="read"/>
<property name="Id" type="i" access="readwrite"/>
<method name="GetLocale"><arg type="u"/><arg type="s" direction="out"/></method>
<method name="GetApplicationBusAddress"><arg type="s" direction="out"/></method>
)x"},
    {"org.a11y.atspi.Component",
     R"x(<method name="Contains"><arg type="i"/><arg type="i"/><arg type="u"/><arg type="b" direction="out"/></method>
<method name="GetAccessibleAtPoint"><arg type="i"/><arg type="i"/><arg type="u"/><arg type="(so)" direction="out"/></method>
<method name="GetExtents"><arg type="u"/><arg type="(iiii)" direction="out"/></method>
<method name="GetPosition"><arg type="u"/><arg type="i" direction="out"/><arg type="i" direction="out"/></method>
<method name="GetSize"><arg type="i" direction="out"/><arg type="i" direction="out"/></method>
<method name="GetLayer"><arg type="u" direction="out"/></method>
<method name="GetMDIZOrder"><arg type="n" direction="out"/></method>
<method name="GrabFocus"><arg type="b" direction="out"/></method>
<method name="GetAlpha"><arg type="d" direction="out"/></method>
)x"},
    {"org.a11y.atspi.Action", R"x(<property name="NActions" type="i" access="read"/>
<method name="GetDescription"><arg type="i"/><arg type="s" direction="out"/></method>
<method name="GetName"><arg type="i"/><arg type="s" direction="out"/></method>
<method name="GetLocalizedName"><arg type="i"/><arg type="s" direction="out"/></method>
<method name="GetKeyBinding"><arg type="i"/><arg type="s" direction="out"/></method>
<method name="GetActions"><arg type="a(sss)" direction="out"/></method>
<method name="DoAction"><arg type="i"/><arg type="b" direction="out"/></method>
)x"},
};

} // namespace

// Output follows the order of Interfaces, not of the table. A name absent from the table adds
// nothing, and a name given twice appears twice. For example, Accessible then Action yields the
// header, the two standard interfaces, Accessible's body, Action's body and the node end.
std::string ObjectIntrospection(const std::vector<const char*>& Interfaces) {
  std::string Xml = std::string(kHeader) + kStandard;
  // Each requested name is compared with all four table entries, so its position in the table does
  // not matter.
  for (const char* Name : Interfaces)
    for (const TInterfaceXml& I : kInterfaces)
      if (std::strcmp(I.Name, Name) == 0)
        Xml += std::string("<interface name=\"") + I.Name + "\">\n" + I.Members + "</interface>\n";
  return Xml + "</node>\n";
}

// GetItems answers an array of the same struct that AddAccessible carries one of; RemoveAccessible
// carries only the (so) reference that starts it.
std::string CacheIntrospection() {
  return std::string(kHeader) + kStandard + R"x(<interface name="org.a11y.atspi.Cache">
<method name="GetItems"><arg type="a((so)(so)(so)iiassusau)" direction="out"/></method>
<signal name="AddAccessible"><arg type="((so)(so)(so)iiassusau)"/></signal>
<signal name="RemoveAccessible"><arg type="(so)"/></signal>
</interface>
</node>
)x";
}
