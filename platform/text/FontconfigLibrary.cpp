#include "text/FontconfigLibrary.h"

#include "system/SharedLibrary.h"

namespace {

// The library's name with the major version of the interface the header describes.
constexpr const char* kLibraryName = "libfontconfig.so.1";

TFontconfigLibrary LoadLibrary() {
  TSharedLibrary Library(kLibraryName);
  TFontconfigLibrary L{};
  Library.Load("FcInitLoadConfigAndFonts", L.InitLoadConfigAndFonts);
  Library.Load("FcConfigDestroy", L.ConfigDestroy);
  Library.Load("FcPatternCreate", L.PatternCreate);
  Library.Load("FcPatternDestroy", L.PatternDestroy);
  Library.Load("FcPatternAddString", L.PatternAddString);
  Library.Load("FcPatternAddDouble", L.PatternAddDouble);
  Library.Load("FcPatternAddInteger", L.PatternAddInteger);
  Library.Load("FcPatternGetString", L.PatternGetString);
  Library.Load("FcPatternGetInteger", L.PatternGetInteger);
  Library.Load("FcConfigSubstitute", L.ConfigSubstitute);
  Library.Load("FcDefaultSubstitute", L.DefaultSubstitute);
  Library.Load("FcFontMatch", L.FontMatch);
  Library.RequireComplete("font library");
  Library.Keep(); // the functions are used until the process ends
  return L;
}

} // namespace

const TFontconfigLibrary& Fontconfig() {
  // A failed load raises from the initialiser and is tried again at the next call.
  static const TFontconfigLibrary Library = LoadLibrary();
  return Library;
}
