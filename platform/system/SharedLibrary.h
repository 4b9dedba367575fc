#pragma once
#include <string>

// A shared library opened at run time, for the libraries only some runs need: the font
// libraries for fonts the bitmap font reader does not take, libdbus when a screen reader may
// listen. A loader takes its functions with one list of Load calls and then asks once whether
// the library had them all. The handle is closed again unless Keep is called, so that a library
// missing one of the functions asked for is not left half-used.
class TSharedLibrary {
public:
  // How the library's own calls are bound: all at the open, or each at its first call, as the
  // dynamic loader does for the libraries a program links (for a large library the program
  // needs at start, such as libX11, of which it calls a few dozen of some thousand functions).
  enum class TBinding { Now, Lazy };
  // Opens the library, putting none of its symbols into the program's global scope.
  explicit TSharedLibrary(const char* Name, TBinding Binding = TBinding::Now);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Sets Function to the library's Symbol. After a failure (the library did not open, or
  // lacked a symbol asked for before) it does nothing, so the first failure is the one told.
  template <typename TFunction> void Load(const char* Symbol, TFunction& Function) {
    if (void* Address = Find(Symbol))
      Function = reinterpret_cast<TFunction>(Address);
  }
  // Whether the library opened and had every symbol asked for so far.
  bool Complete() const { return FHandle && FMissing.empty(); }
  // Why the library did not open, in the dynamic loader's words; empty when it opened.
  const std::string& OpenError() const { return FOpenError; }
  // The first symbol the library lacked; empty when none was missing.
  const std::string& MissingSymbol() const { return FMissing; }
  // Why the library is not Complete, in one phrase: the loader's words, or the symbol it lacked;
  // empty when it is Complete.
  std::string Failure() const;
  // Why the library is not Complete, in a sentence naming it by Role ("font library"); empty
  // when it is Complete.
  std::string Refusal(const char* Role) const;
  // Raises EInvalidOperation with the Refusal unless Complete.
  void RequireComplete(const char* Role) const;
  // Leaves the library open for the rest of the process, once it is Complete.
  void Keep() { FKeep = true; }

private:
  void* Find(const char* Symbol);
  std::string FName;
  std::string FOpenError;
  std::string FMissing;
  void* FHandle = nullptr;
  bool FKeep = false;
};

// The table of a library's functions, made once per process: Fill(Library, Table) takes them
// with its Load calls, and when the library had them all it stays open and every call returns
// the table. Otherwise every call returns nullptr, with Why saying why not: the Refusal naming
// the library by Role, or, without a Role, its Failure. Each call site has a table of its own
// (Fill is a lambda of its own there).
template <typename TTable, typename TFill>
const TTable* LoadOnce(const char* Name, TSharedLibrary::TBinding Binding, const char* Role,
                       TFill Fill, std::string& Why) {
  struct TLoaded {
    TTable Table{};
    std::string Why;
    bool Complete = false;
  };
  static const TLoaded Loaded = [&] {
    TLoaded Result;
    TSharedLibrary Library(Name, Binding);
    Fill(Library, Result.Table);
    Result.Complete = Library.Complete();
    if (Result.Complete)
      Library.Keep();
    else
      Result.Why = Role ? Library.Refusal(Role) : Library.Failure();
    return Result;
  }();
  Why = Loaded.Why;
  return Loaded.Complete ? &Loaded.Table : nullptr;
}
