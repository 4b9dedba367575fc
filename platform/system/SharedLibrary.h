#pragma once
#include <string>

// A shared library opened at run time, for the font libraries that only some fonts need. The
// handle is closed again unless Keep is called, so that a library missing one of the functions
// asked for is not left half-used.
class TSharedLibrary {
public:
  // Opens the library; Role says what it is for in the error ("font library"). Raises
  // EInvalidOperation naming the library and the loader's reason when it cannot be opened.
  TSharedLibrary(const char* Name, const char* Role);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Sets Function to the library's symbol Name; raises EInvalidOperation when it has none.
  template <typename TFunction> void Load(const char* Symbol, TFunction& Function) {
    Function = reinterpret_cast<TFunction>(Find(Symbol));
  }
  // Leaves the library open for the rest of the process.
  void Keep() { FHandle = nullptr; }

private:
  void* Find(const char* Symbol);
  std::string FName;
  std::string FRole;
  void* FHandle = nullptr;
};
