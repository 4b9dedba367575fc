#include "text/FontconfigLibrary.h"

#include <dlfcn.h>

#include "system/SysUtils.h"

namespace {

// The library's name with the major version of the interface the header describes.
constexpr const char* kLibraryName = "libfontconfig.so.1";

template <typename TFunction> void Load(void* Handle, const char* Name, TFunction& Function) {
  Function = reinterpret_cast<TFunction>(dlsym(Handle, Name));
  if (!Function)
    throw EInvalidOperation(std::string("The font library ") + kLibraryName + " has no " + Name);
}

TFontconfigLibrary LoadLibrary() {
  void* Handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    const char* Why = dlerror();
    throw EInvalidOperation(std::string("Cannot load the font library ") + kLibraryName + " (" +
                            (Why ? Why : "unknown reason") + ")");
  }
  TFontconfigLibrary L{};
  try {
    Load(Handle, "FcInitLoadConfigAndFonts", L.InitLoadConfigAndFonts);
    Load(Handle, "FcConfigDestroy", L.ConfigDestroy);
    Load(Handle, "FcPatternCreate", L.PatternCreate);
    Load(Handle, "FcPatternDestroy", L.PatternDestroy);
    Load(Handle, "FcPatternAddString", L.PatternAddString);
    Load(Handle, "FcPatternAddDouble", L.PatternAddDouble);
    Load(Handle, "FcPatternAddInteger", L.PatternAddInteger);
    Load(Handle, "FcPatternGetString", L.PatternGetString);
    Load(Handle, "FcPatternGetInteger", L.PatternGetInteger);
    Load(Handle, "FcConfigSubstitute", L.ConfigSubstitute);
    Load(Handle, "FcDefaultSubstitute", L.DefaultSubstitute);
    Load(Handle, "FcFontMatch", L.FontMatch);
  } catch (...) {
    dlclose(Handle);
    throw;
  }
  return L; // the handle stays open: the functions are used until the process ends
}

} // namespace

const TFontconfigLibrary& Fontconfig() {
  // A failed load raises from the initialiser and is tried again at the next call.
  static const TFontconfigLibrary Library = LoadLibrary();
  return Library;
}
