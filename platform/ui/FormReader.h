#pragma once
#include <functional>
#include <string>

class TComponent;
class TCustomForm;
struct TDfmObject;

// Creates a component of a registered class, owned by Owner.
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

// Makes a class known to form definitions by its name ("TXPButton").
void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory);
// The factory registered for a class name, or an empty function.
TComponentFactory FindComponentClass(const std::string& ClassName);

// Makes T known to form definitions as Name; a program calls this for each class its
// definitions name before it creates its forms (see the program's registry).
template <class T> void RegisterComponentClass(const std::string& Name) {
  RegisterComponentClass(Name, [](TComponent* Owner) -> TComponent* { return new T(Owner); });
}

// Creates the components of a parsed definition in Form, sets their properties and Form's, and
// binds the form's published fields; raises EReadError naming SourceName and the line, also
// when a published field names no object of the definition. What it created before a failure
// stays in Form: TCustomForm::LoadDefinition frees it.
void ReadFormDefinition(TCustomForm& Form, const TDfmObject& Root, const std::string& SourceName,
                        const std::string& ClassName);
