/*
 * Implements the message writer and reader on top of libdbus's iterators, called through the
 * loaded function table. Each class keeps a deque of iterators whose back is the innermost
 * container. The writer's Open pushes a child iterator opened from its parent, and Close closes
 * the child back into that parent and pops it. The reader accepts a message only after checking
 * its kind and exact signature. Each getter compares the next argument's type before taking it,
 * and Enter and Leave push and pop iterators as it moves into and out of containers.
 */
#include "a11y/BusMessage.h"

#include <cstring>

TMessageWriter::TMessageWriter(const TDBusLibrary& Library, DBus::Message* Message)
    : FLib(Library) {
  // The bottom entry is the message's own append iterator, and every Open pushes above it, so
  // values written before any Open go into the message's top level.
  FStack.emplace_back();
  FLib.message_iter_init_append(Message, &Top());
}

void TMessageWriter::Basic(int Type, const void* Value) {
  FLib.message_iter_append_basic(&Top(), Type, Value);
}

TMessageWriter& TMessageWriter::String(const std::string& Value) {
  const char* Text = Value.c_str();
  // libdbus takes string-like values as the address of a char pointer, which is why the pointer
  // itself is passed by address.
  Basic(DBus::TypeString, &Text);
  return *this;
}

TMessageWriter& TMessageWriter::ObjectPath(const std::string& Value) {
  const char* Text = Value.c_str();
  Basic(DBus::TypeObjectPath, &Text);
  return *this;
}

TMessageWriter& TMessageWriter::Bool(bool Value) {
  // Widened to DBus::Bool, the 32-bit type libdbus reads for a boolean; passing the one-byte
  // bool's address would hand it too few bytes.
  const DBus::Bool B = Value;
  Basic(DBus::TypeBoolean, &B);
  return *this;
}

TMessageWriter& TMessageWriter::Int16(std::int16_t Value) {
  Basic(DBus::TypeInt16, &Value);
  return *this;
}

TMessageWriter& TMessageWriter::Int32(std::int32_t Value) {
  Basic(DBus::TypeInt32, &Value);
  return *this;
}

TMessageWriter& TMessageWriter::UInt32(std::uint32_t Value) {
  Basic(DBus::TypeUInt32, &Value);
  return *this;
}

TMessageWriter& TMessageWriter::Double(double Value) {
  Basic(DBus::TypeDouble, &Value);
  return *this;
}

TMessageWriter& TMessageWriter::Open(int Type, const char* Signature) {
  // The parent reference is taken before the push; a deque's emplace_back keeps references to
  // existing elements valid, so Parent still names the right iterator.
  DBus::MessageIter& Parent = Top();
  FStack.emplace_back();
  FLib.message_iter_open_container(&Parent, Type, Signature, &Top());
  return *this;
}

TMessageWriter& TMessageWriter::Close() {
  DBus::MessageIter& Inner = Top();
  // The entry below the top is the container the closed one was opened from, so each Close must
  // follow its own Open.
  DBus::MessageIter& Parent = FStack[FStack.size() - 2];
  FLib.message_iter_close_container(&Parent, &Inner);
  FStack.pop_back();
  return *this;
}

TMessageWriter& TMessageWriter::Reference(const std::string& BusName, const std::string& Path) {
  return Open(DBus::TypeStruct).String(BusName).ObjectPath(Path).Close();
}

TMessageReader::TMessageReader(const TDBusLibrary& Library, DBus::Message* Message,
                               const char* Signature)
    : FLib(Library) {
  // A null message leaves the stack empty and FValid false, so Type answers TypeInvalid and every
  // getter fails.
  if (!Message)
    return;
  // Error replies (MessageError) fall through here and read as not Valid.
  const int Kind = FLib.message_get_type(Message);
  if (Kind != DBus::MessageMethodCall && Kind != DBus::MessageMethodReturn &&
      Kind != DBus::MessageSignal)
    return;
  const char* Actual = FLib.message_get_signature(Message);
  // The match is exact: a reader given "iiu" refuses a message whose signature is "ii" or "iiuu".
  if (!Actual || std::strcmp(Actual, Signature) != 0)
    return;
  // With an empty signature the stack stays empty, so a valid reader of a message without
  // arguments sees TypeInvalid at once.
  if (*Signature) { // a message without arguments has nothing to iterate
    FStack.emplace_back();
    if (!FLib.message_iter_init(Message, &Top())) {
      FStack.clear();
      return;
    }
  }
  FValid = true;
}

int TMessageReader::Type() {
  return FStack.empty() ? DBus::TypeInvalid : FLib.message_iter_get_arg_type(&Top());
}

bool TMessageReader::Take(int Wanted, void* Value) {
  if (Type() != Wanted)
    return false;
  // The iterator advances only after a match, so a failed getter leaves the argument in place for
  // another getter to try.
  FLib.message_iter_get_basic(&Top(), Value);
  FLib.message_iter_next(&Top());
  return true;
}

bool TMessageReader::TakeText(int Wanted, std::string& Value) {
  const char* Text = nullptr;
  if (!Take(Wanted, &Text))
    return false;
  // A null text pointer is stored as an empty string rather than dereferenced.
  Value = Text ? Text : "";
  return true;
}

bool TMessageReader::String(std::string& Value) {
  return TakeText(DBus::TypeString, Value);
}

bool TMessageReader::ObjectPath(std::string& Value) {
  return TakeText(DBus::TypeObjectPath, Value);
}

bool TMessageReader::Int32(std::int32_t& Value) {
  return Take(DBus::TypeInt32, &Value);
}

bool TMessageReader::UInt32(std::uint32_t& Value) {
  return Take(DBus::TypeUInt32, &Value);
}

bool TMessageReader::Bool(bool& Value) {
  DBus::Bool B = 0;
  if (!Take(DBus::TypeBoolean, &B))
    return false;
  Value = B != 0;
  return true;
}

bool TMessageReader::Enter(int Wanted) {
  if (Type() != Wanted)
    return false;
  // Taken before the push; the deque keeps it valid while the inner iterator is added and then
  // filled by recurse.
  DBus::MessageIter& Outer = Top();
  FStack.emplace_back();
  FLib.message_iter_recurse(&Outer, &Top());
  return true;
}

bool TMessageReader::Leave() {
  // One entry is the message's own arguments, so there is nothing to leave; otherwise the parent
  // is stepped past the container just read.
  if (FStack.size() < 2)
    return false;
  FStack.pop_back();
  FLib.message_iter_next(&Top());
  return true;
}
