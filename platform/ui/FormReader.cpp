/*
 * Turns a parsed form definition into live components. ReadFormDefinition builds a TFormReader,
 * which checks the root's class, names the form and sets its properties, then walks the children
 * depth first. Each child is created through the factory registered for its class name, and its
 * properties are set through TDfmPropertyValue conversions. Every failure, from the reader's own
 * checks or from a property setter, is raised as EReadError prefixed with the source name and the
 * definition line, so classes must be registered before any read.
 */
#include "ui/FormReader.h"

#include <limits>
#include <map>
#include <set>

#include "system/SysUtils.h"
#include "ui/CustomForm.h"
#include "ui/FormDefinition.h"
#include "ui/PropertyValue.h"

namespace {

// A function-local static is built on first call, so registrations made during another file's
// static initialisation still find the map ready.
std::map<std::string, TComponentFactory>& Registry() {
  static std::map<std::string, TComponentFactory> Classes;
  return Classes;
}

const char* KindName(TDfmValue::TKind Kind) {
  switch (Kind) {
  case TDfmValue::TKind::Integer:
    return "an integer";
  case TDfmValue::TKind::Float:
    return "a number";
  case TDfmValue::TKind::String:
    return "a string";
  case TDfmValue::TKind::Ident:
    return "an identifier";
  case TDfmValue::TKind::Set:
    return "a set";
  case TDfmValue::TKind::List:
    return "a list";
  case TDfmValue::TKind::Collection:
    return "a collection";
  case TDfmValue::TKind::Binary:
    return "binary data";
  }
  return "a value";
}

// A parsed value seen through the conversions the properties ask for.
class TDfmPropertyValue : public TPropertyValue {
public:
  // Holds a reference, not a copy. ReadProperties keeps the referenced value alive by building a
  // temporary around it for one setter call only.
  explicit TDfmPropertyValue(const TDfmValue& AValue) : FValue(AValue) {}

  bool IsInteger() const override { return FValue.Kind == TDfmValue::TKind::Integer; }
  int AsInteger() const override {
    Expect(TDfmValue::TKind::Integer, "an integer");
    // The parsed integer may exceed int's range: 3000000000, for example, is rejected here instead
    // of wrapping when narrowed.
    if (FValue.Int < std::numeric_limits<int>::min() ||
        FValue.Int > std::numeric_limits<int>::max())
      throw EReadError("integer " + std::to_string(FValue.Int) + " is out of range");
    return int(FValue.Int);
  }
  bool AsBoolean() const override {
    // Booleans are bare identifiers, so a quoted "True" fails the kind test, and any other
    // identifier fails below; matching is case-sensitive.
    Expect(TDfmValue::TKind::Ident, "True or False");
    if (FValue.Str == "True")
      return true;
    if (FValue.Str == "False")
      return false;
    throw EReadError("expected True or False, found '" + FValue.Str + "'");
  }
  std::string AsString() const override {
    Expect(TDfmValue::TKind::String, "a string");
    return FValue.Str;
  }
  std::string AsIdent() const override {
    Expect(TDfmValue::TKind::Ident, "an identifier");
    return FValue.Str;
  }
  std::vector<std::string> AsSet() const override {
    Expect(TDfmValue::TKind::Set, "a set");
    return FValue.Items;
  }
  TColor AsColor() const override {
    // Signed and unsigned spellings are both accepted: anything from INT32_MIN to UINT32_MAX is
    // reinterpreted as 32 bits, so -1 becomes 0xFFFFFFFF.
    if (FValue.Kind == TDfmValue::TKind::Integer) {
      if (FValue.Int < std::numeric_limits<std::int32_t>::min() ||
          FValue.Int > std::numeric_limits<std::uint32_t>::max())
        throw EReadError("colour " + std::to_string(FValue.Int) + " is out of range");
      return TColor(std::uint32_t(FValue.Int));
    }
    Expect(TDfmValue::TKind::Ident, "a colour");
    TColor Color = 0;
    if (!IdentToColor(FValue.Str.c_str(), Color))
      throw EReadError("unknown colour '" + FValue.Str + "'");
    return Color;
  }

private:
  void Expect(TDfmValue::TKind Kind, const char* What) const {
    if (FValue.Kind != Kind)
      throw EReadError(std::string("expected ") + What + ", found " + KindName(FValue.Kind));
  }
  const TDfmValue& FValue;
};

// Applies a parsed definition to a form, creating its components.
class TFormReader {
public:
  TFormReader(TCustomForm& AForm, const std::string& ASource) : FForm(AForm), FSource(ASource) {}

  // The form's name and properties are set before any child exists, and the published-field check
  // runs last, after every child is created and bound.
  void ReadRoot(const TDfmObject& Root, const std::string& ClassName) {
    if (Root.ClassName != ClassName)
      Fail(Root.Line, "the definition is of class " + Root.ClassName + ", not " + ClassName);
    FForm.SetName(Root.Name);
    ReadProperties(FForm, Root.Properties);
    for (const TDfmObject& Child : Root.Children)
      ReadChild(FForm, Child);
    // Every published field names an object of the definition: a field left empty would only
    // show itself when the program first uses it.
    std::set<std::string> Names;
    // The root itself and unnamed objects are skipped, so only named descendants at any depth can
    // satisfy a field.
    CollectNames(Root, Names);
    for (const std::string& Field : FForm.PublishedFieldNames())
      if (!Names.count(Field))
        Fail(Root.Line, "the form's field " + Field + " matches no object of the definition");
  }

private:
  static void CollectNames(const TDfmObject& Object, std::set<std::string>& Names) {
    for (const TDfmObject& Child : Object.Children) {
      if (!Child.Name.empty())
        Names.insert(Child.Name);
      CollectNames(Child, Names);
    }
  }

  [[noreturn]] void Fail(int Line, const std::string& Message) const {
    throw EReadError(FSource + ":" + std::to_string(Line) + ": " + Message);
  }

  void ReadProperties(TComponent& Component, const std::vector<TDfmProperty>& Properties) {
    for (const TDfmProperty& Property : Properties) {
      bool Known = false;
      try {
        // Returns false for a name no class in the chain knows. A conversion failure inside the
        // setter throws instead and is rewrapped with the property's line and name.
        Known = Component.SetPublishedProperty(Property.Name, TDfmPropertyValue(Property.Value));
      } catch (const EReadError& E) {
        Fail(Property.Line, "property " + Property.Name + ": " + E.what());
      } catch (const std::exception& E) {
        Fail(Property.Line, "property " + Property.Name + ": " + E.what());
      }
      if (!Known)
        Fail(Property.Line,
             "unknown property '" + Property.Name + "' of " +
                 (Component.Name().empty() ? std::string("component") : Component.Name()));
    }
  }

  void ReadChild(TComponent& Container, const TDfmObject& Object) {
    // These checks run before the factory is called, so a bad class or duplicate name creates
    // nothing; later failures leave the new component owned by the form.
    if (Object.Inherited)
      Fail(Object.Line, "inherited definitions are not supported");
    const TComponentFactory Factory = FindComponentClass(Object.ClassName);
    if (!Factory)
      Fail(Object.Line, "unknown class " + Object.ClassName);
    if (!Object.Name.empty() && FForm.FindComponent(Object.Name))
      Fail(Object.Line, "a component named " + Object.Name + " already exists");
    TComponent* Component = Factory(&FForm); // owned by the form from here on
    Component->SetName(Object.Name);
    // Only controls get a parent, and only a windowed container may hold them; other components,
    // such as a popup menu, are merely owned by the form.
    if (auto* Control = dynamic_cast<TControl*>(Component)) {
      auto* Parent = dynamic_cast<TWinControl*>(&Container);
      if (!Parent)
        Fail(Object.Line, Container.Name() + " cannot hold controls");
      Control->SetParent(Parent);
    }
    if (!Object.Name.empty() && !FForm.AssignPublishedField(Object.Name, Component))
      Fail(Object.Line, "field " + Object.Name + " does not hold a " + Object.ClassName);
    // Properties come after parenting and binding, so a setter such as TabOrder already sees the
    // parent; grandchildren are parented to this component.
    ReadProperties(*Component, Object.Properties);
    for (const TDfmObject& Child : Object.Children)
      ReadChild(*Component, Child);
  }

  TCustomForm& FForm;
  const std::string& FSource;
};

} // namespace

void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory) {
  Registry()[ClassName] = std::move(Factory);
}

TComponentFactory FindComponentClass(const std::string& ClassName) {
  auto It = Registry().find(ClassName);
  return It == Registry().end() ? TComponentFactory() : It->second;
}

void ReadFormDefinition(TCustomForm& Form, const TDfmObject& Root, const std::string& SourceName,
                        const std::string& ClassName) {
  TFormReader(Form, SourceName).ReadRoot(Root, ClassName);
}
