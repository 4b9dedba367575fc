#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "graphics/Color.h"

// A property value read from a form definition, converted on request to the type the property
// needs; a value of another kind raises EReadError naming what was expected.
class TPropertyValue {
public:
  virtual ~TPropertyValue() = default;
  // True for an integer. Properties that take a number or a name ask this first rather than
  // trying one and catching the error: the program's own form reads no exception at start.
  virtual bool IsInteger() const = 0;
  virtual int AsInteger() const = 0;
  virtual bool AsBoolean() const = 0;
  virtual std::string AsString() const = 0;
  // An identifier such as an enumeration member ("bsDialog").
  virtual std::string AsIdent() const = 0;
  // The members of a set ("[fsBold, fsItalic]").
  virtual std::vector<std::string> AsSet() const = 0;
  // A colour: an integer, or a colour name such as "clAppWorkSpace".
  virtual TColor AsColor() const = 0;

  // An enumeration member: the index of the identifier among Names; raises EReadError naming
  // What ("border style") for any other identifier.
  template <std::size_t N> int AsEnum(const char* const (&Names)[N], const char* What) const {
    const std::string Ident = AsIdent();
    for (std::size_t I = 0; I < N; ++I)
      if (Ident == Names[I])
        return int(I);
    RaiseInvalid(What, Ident);
  }

private:
  [[noreturn]] static void RaiseInvalid(const char* What, const std::string& Ident);
};
