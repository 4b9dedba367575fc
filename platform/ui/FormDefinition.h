#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The form-definition reader turns the text form of a form definition into a tree of objects and
// their property values. It only reads: assigning the values to components is the streaming
// layer's job, which is why every value keeps the line it came from for that layer's errors.

struct TDfmProperty;

// The deepest nesting of objects, lists and collections that ParseFormDefinition accepts; deeper
// input raises EReadError instead of exhausting the stack.
constexpr int DfmMaxNesting = 256;

// One property value as written, before it is converted to the type of the property it is for.
struct TDfmValue {
  enum class TKind { Integer, Float, String, Ident, Set, List, Collection, Binary };
  TKind Kind = TKind::Integer;
  // Integer: decimal, or "$" hex read as a 64-bit pattern ($FFFFFFFFFFFFFFFF is -1).
  std::int64_t Int = 0;
  // Float: "1.5", "1E3"; a trailing type letter (s, d, c, f) is accepted and dropped.
  double Float = 0;
  // String: the text in UTF-8, quotes and character codes decoded. Ident: the name as written,
  // dots included ("Form1.Button1"); True and False are identifiers too.
  std::string Str;
  // Set: the member identifiers in the order written.
  std::vector<std::string> Items;
  // List: the elements of "( ... )" in order.
  std::vector<TDfmValue> Values;
  // Collection: the properties of each "item ... end" between "<" and ">".
  std::vector<std::vector<TDfmProperty>> CollectionItems;
  // Binary: the bytes of "{ ... }".
  std::vector<std::uint8_t> Bytes;
  // The line where the value starts (a concatenated string starts on its first line).
  int Line = 0;
};

// One "Name = value" line; the name may be a dotted path into a sub-object ("Font.Name").
struct TDfmProperty {
  std::string Name;
  TDfmValue Value;
  int Line = 0;
};

// One "object ... end" block: a component, its properties in written order and its children.
struct TDfmObject {
  // Empty when the header names only the class ("object TForm1").
  std::string Name;
  std::string ClassName;
  // Written "inherited": the component comes from the ancestor form and this block changes it.
  bool Inherited = false;
  // Written "inline": a frame placed on the form, its properties read like inherited ones.
  bool Inline = false;
  // The "[n]" after the class name: the position among the ancestor's children, -1 if absent.
  int Order = -1;
  // The line of the header.
  int Line = 0;
  std::vector<TDfmProperty> Properties;
  std::vector<TDfmObject> Children;
};

// Reads one form definition: a single top-level object block, optionally preceded by a UTF-8
// byte-order mark. The text must be UTF-8. Any malformed input raises EReadError with the message
// "SourceName:LINE: what was expected"; the result is never partial.
TDfmObject ParseFormDefinition(std::string_view Text, const std::string& SourceName);
