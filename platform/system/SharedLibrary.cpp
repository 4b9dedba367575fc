/*
 * Wraps dlopen, dlsym and dlclose around one library. The constructor records why an open failed.
 * Find records the first symbol it could not resolve and then refuses further lookups. The
 * destructor closes the handle unless Keep was called on a Complete library. Failure and Refusal
 * word the same two failure states.
 */
#include "system/SharedLibrary.h"

#include <dlfcn.h>

#include "system/SysUtils.h"

TSharedLibrary::TSharedLibrary(const char* Name, TBinding Binding) : FName(Name) {
  FHandle = dlopen(Name, (Binding == TBinding::Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
  if (!FHandle) {
    const char* Why = dlerror();
    // dlerror may give null; the fallback still names the library.
    FOpenError = Why ? Why : FName + " does not open";
  }
}

TSharedLibrary::~TSharedLibrary() {
  // A library that lacked a function is closed even if kept: nothing may use it half-loaded.
  if (FHandle && !(FKeep && Complete()))
    dlclose(FHandle);
}

void* TSharedLibrary::Find(const char* Symbol) {
  if (!Complete())
    return nullptr;
  void* Address = dlsym(FHandle, Symbol);
  if (!Address)
    FMissing = Symbol;
  return Address;
}

std::string TSharedLibrary::Failure() const {
  if (!FHandle)
    return FOpenError;
  if (!FMissing.empty())
    return FName + " has no " + FMissing;
  return "";
}

std::string TSharedLibrary::Refusal(const char* Role) const {
  if (!FHandle)
    return "Cannot load the " + std::string(Role) + " " + FName + " (" + FOpenError + ")";
  if (!FMissing.empty())
    return "The " + std::string(Role) + " " + FName + " has no " + FMissing;
  return "";
}

void TSharedLibrary::RequireComplete(const char* Role) const {
  if (!Complete())
    throw EInvalidOperation(Refusal(Role));
}
