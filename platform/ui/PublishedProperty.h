#pragma once
#include <cstring>
#include <string>

#include "ui/PropertyValue.h"

// One published property of class T, as a form definition names it: its name and how a value
// read for it is stored. Each class keeps its properties in one table next to its setters, so
// a new property is one line there; the form-definition reader sets properties through them.
// A row is written {"Name", [](auto& C, auto& V) { C.SetName(V.AsString()); }}: the lambda,
// written inside the class's own member, may reach its private fields.
template <class T> struct TPublishedProperty {
  const char* Name;
  void (*Set)(T& Object, const TPropertyValue& Value);
};

// Sets the property PropName of Object from the table; false when the table has none of that
// name.
template <class T, std::size_t N>
bool SetPublished(const TPublishedProperty<T> (&Table)[N], T& Object, const std::string& PropName,
                  const TPropertyValue& Value) {
  for (const TPublishedProperty<T>& P : Table)
    if (PropName == P.Name) {
      P.Set(Object, Value);
      return true;
    }
  return false;
}
