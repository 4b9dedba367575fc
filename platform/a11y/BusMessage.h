#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "a11y/DBusLibrary.h"

// Writes the body of a message through libdbus's append iterators: values go into the innermost
// open container, and every Open is matched by a Close before the message is sent.
class TMessageWriter {
public:
  TMessageWriter(const TDBusLibrary& Library, DBus::Message* Message);
  TMessageWriter(const TMessageWriter&) = delete;
  TMessageWriter& operator=(const TMessageWriter&) = delete;

  TMessageWriter& String(const std::string& Value);
  TMessageWriter& ObjectPath(const std::string& Value);
  TMessageWriter& Bool(bool Value);
  TMessageWriter& Int16(std::int16_t Value);
  TMessageWriter& Int32(std::int32_t Value);
  TMessageWriter& UInt32(std::uint32_t Value);
  TMessageWriter& Double(double Value);
  // Opens a struct (DBus::TypeStruct) or a dictionary entry (DBus::TypeDictEntry) without a
  // signature, an array with its element's signature, a variant with its value's.
  TMessageWriter& Open(int Type, const char* Signature = nullptr);
  TMessageWriter& Close();
  // An object reference, the (so) pair of a bus name and a path.
  TMessageWriter& Reference(const std::string& BusName, const std::string& Path);

private:
  DBus::MessageIter& Top() { return FStack.back(); }
  void Basic(int Type, const void* Value);

  const TDBusLibrary& FLib;
  // A deque, so that an open container's iterator stays where libdbus was given it.
  std::deque<DBus::MessageIter> FStack;
};

// The one way a message from the bus is read: a method call, a reply or a signal whose
// arguments have exactly the signature the reader is given, checked before any value is taken.
// A message of another shape, an error, or no message at all reads as not Valid, and every
// getter then returns false. Each getter takes the next argument when it has the type asked for
// and leaves it (returning false) when it has not, which is what the values inside a variant,
// whose type the signature leaves open, are read with.
class TMessageReader {
public:
  TMessageReader(const TDBusLibrary& Library, DBus::Message* Message, const char* Signature);
  TMessageReader(const TMessageReader&) = delete;
  TMessageReader& operator=(const TMessageReader&) = delete;

  bool Valid() const { return FValid; }
  bool String(std::string& Value);
  bool ObjectPath(std::string& Value);
  bool Int32(std::int32_t& Value);
  bool UInt32(std::uint32_t& Value);
  bool Bool(bool& Value);
  // Steps into the variant, struct, array or dictionary entry that comes next; the reader then
  // reads inside it, up to its end, where the next argument's type is DBus::TypeInvalid.
  bool Enter(int Type);
  // Steps out of the container last entered, to the argument after it; false at the top.
  bool Leave();
  // How many containers deep the reader is (the message's own arguments count as one).
  std::size_t Depth() const { return FStack.size(); }
  // The type of the next argument; DBus::TypeInvalid at the end.
  int Type();

private:
  bool Take(int Type, void* Value);
  // A string-like argument (a string or an object path) of type Wanted, copied into Value.
  bool TakeText(int Wanted, std::string& Value);
  DBus::MessageIter& Top() { return FStack.back(); }

  const TDBusLibrary& FLib;
  // The containers entered, innermost last, each at its next argument.
  std::deque<DBus::MessageIter> FStack;
  bool FValid = false;
};
