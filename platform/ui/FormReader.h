#pragma once
#include <functional>
#include <string>

class TComponent;

// Creates a component of a registered class, owned by Owner.
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

// Makes a class known to form definitions by its name ("TXPButton").
void RegisterComponentClass(const std::string& ClassName, TComponentFactory Factory);
// The factory registered for a class name, or an empty function.
TComponentFactory FindComponentClass(const std::string& ClassName);

// Registers T under Name when a static instance is constructed.
template <class T> struct TRegisterComponentClass {
  explicit TRegisterComponentClass(const char* Name) {
    RegisterComponentClass(Name, [](TComponent* Owner) -> TComponent* { return new T(Owner); });
  }
};
