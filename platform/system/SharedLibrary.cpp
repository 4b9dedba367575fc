#include "text/SharedLibrary.h"

#include <dlfcn.h>

#include "system/SysUtils.h"

TSharedLibrary::TSharedLibrary(const char* Name, const char* Role) : FName(Name), FRole(Role) {
  FHandle = dlopen(Name, RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) {
    const char* Why = dlerror();
    throw EInvalidOperation("Cannot load the " + FRole + " " + FName + " (" +
                            (Why ? Why : "unknown reason") + ")");
  }
}

TSharedLibrary::~TSharedLibrary() {
  if (FHandle)
    dlclose(FHandle);
}

void* TSharedLibrary::Find(const char* Symbol) {
  void* Address = dlsym(FHandle, Symbol);
  if (!Address)
    throw EInvalidOperation("The " + FRole + " " + FName + " has no " + Symbol);
  return Address;
}
