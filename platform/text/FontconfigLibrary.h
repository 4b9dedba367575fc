#pragma once
#include <string>

#include <fontconfig/fontconfig.h>

// fontconfig, loaded the first time a font is not among the files the engine knows. Finding a
// font on the system is the exception, not the rule, and the library (with the XML parser it
// brings) costs start-up time and memory that a program using the known files never needs.
struct TFontconfigLibrary {
  decltype(&FcInitLoadConfigAndFonts) InitLoadConfigAndFonts;
  decltype(&FcConfigDestroy) ConfigDestroy;
  decltype(&FcPatternCreate) PatternCreate;
  decltype(&FcPatternDestroy) PatternDestroy;
  decltype(&FcPatternAddString) PatternAddString;
  decltype(&FcPatternAddDouble) PatternAddDouble;
  decltype(&FcPatternAddInteger) PatternAddInteger;
  decltype(&FcPatternGetString) PatternGetString;
  decltype(&FcPatternGetInteger) PatternGetInteger;
  decltype(&FcConfigSubstitute) ConfigSubstitute;
  decltype(&FcDefaultSubstitute) DefaultSubstitute;
  decltype(&FcFontMatch) FontMatch;
};

// The library's functions, loaded once (and kept for the life of the process); raises
// EInvalidOperation naming what is missing when the library or one of its functions cannot be
// loaded.
const TFontconfigLibrary& Fontconfig();
