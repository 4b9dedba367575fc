#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// The run-time library's exception family: every error the platform raises derives from
// Exception, whose message is what the application's error box shows.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
  std::string Message() const { return what(); }
};

// A silent exception: it unwinds like any other but the error box shows nothing for it.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// Raised by a call made in a state or with an argument it cannot accept.
class EInvalidOperation : public Exception {
  using Exception::Exception;
};

// Raised by a bitmap or picture that cannot take the size or data it is given.
class EInvalidGraphic : public Exception {
  using Exception::Exception;
};

// Raised by the form-definition reader; the message names the source and line.
class EReadError : public Exception {
  using Exception::Exception;
};

// Raises EAbort: the way an event handler ends an operation without an error box.
[[noreturn]] void Abort();

// Reads the whole of a regular file into Data (replacing what it held). Returns an empty string,
// or why the file could not be read (the system's reason, or that it is not a regular file).
std::string ReadRegularFile(const std::string& Path, std::vector<unsigned char>& Data);
