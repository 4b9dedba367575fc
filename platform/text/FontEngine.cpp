#include "text/FontEngine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

#include "system/SysUtils.h"
#include "text/CodePage.h"
#include "text/FontDescription.h"
#include "text/FontconfigLibrary.h"
#include "text/FreeTypeLibrary.h"
#include "text/WinFntFile.h"

namespace {

// A classic Windows family shipped as bitmap font files: one file per character set, plus an
// optional Unicode file of the same design whose strikes supply characters the code page lacks.
struct TKnownFamily {
  const char* Name;
  struct TCharsetFile {
    int Charset;
    const char* File;
  };
  std::vector<TCharsetFile> Files; // the first is the Western one, used for unknown sets too
  const char* UnicodeFile;
};

const std::vector<TKnownFamily>& KnownFamilies() {
  static const std::vector<TKnownFamily> Families = {
      {"ms sans serif",
       {{ANSI_CHARSET, "sserife.fon"},
        {238, "sserifee.fon"}, // Eastern Europe
        {204, "sserifer.fon"}, // Cyrillic
        {161, "sserifeg.fon"}, // Greek
        {162, "sserifet.fon"}, // Turkish
        {177, "ssee1255.fon"}, // Hebrew
        {178, "ssee1256.fon"}, // Arabic
        {186, "ssee1257.fon"}, // Baltic
        {222, "ssee874.fon"}}, // Thai
       "ms_sans_serif.ttf"},
  };
  return Families;
}

std::string Lower(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z')
      C = char(C - 'A' + 'a');
  return S;
}

bool FileExists(const std::string& Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

int Round26(FT_Pos V) {
  return int((V + 32) >> 6);
}

// The nearest integer, halves away from zero (what lround gives, without the maths library).
// The fraction X - trunc(X) is exact in double, so the comparison sees the true value.
long RoundHalfAway(double X) {
  long Whole = long(X);
  const double Fraction = X - double(Whole);
  if (Fraction >= 0.5)
    ++Whole;
  else if (Fraction <= -0.5)
    --Whole;
  return Whole;
}

// The FreeType library instance, started the first time a font needs it: the bitmap faces the
// Windows font reader takes never do.
class TFreeTypeInstance {
public:
  TFreeTypeInstance() = default;
  TFreeTypeInstance(const TFreeTypeInstance&) = delete;
  TFreeTypeInstance& operator=(const TFreeTypeInstance&) = delete;
  ~TFreeTypeInstance() {
    if (FLib)
      FreeType().DoneFreeType(FLib);
  }

  // Raises EInvalidOperation when FreeType cannot be loaded or started.
  FT_Library Get() {
    if (!FLib && FreeType().InitFreeType(&FLib) != 0) {
      FLib = nullptr;
      throw EInvalidOperation("Cannot start the FreeType font renderer");
    }
    return FLib;
  }

private:
  FT_Library FLib = nullptr;
};

// One face that glyphs are taken from, a Windows bitmap face read by our own reader or a
// FreeType face, with the way characters are looked up in it.
struct TSource {
  std::unique_ptr<TWinFntFace> Fnt;
  FT_Face Face = nullptr;
  bool Strike = false;
  bool UsesCodePage = false;
  // The code page's table is made at the first character past ASCII: most text never needs
  // it, and a program's first frame does not wait for its hundred and more entries.
  const char* CodePageName = nullptr;

  TSource() = default;
  TSource(const TSource&) = delete;
  TSource& operator=(const TSource&) = delete;
  ~TSource() {
    if (Face)
      FreeType().DoneFace(Face);
  }

  // The glyph index of a code point, 0 when the face has none.
  FT_UInt CharIndex(char32_t Code) const {
    if (!UsesCodePage || Code < 0x80)
      return IndexInFace(Code);
    if (!CodePage)
      CodePage = CodePageMap(CodePageName);
    const auto It = CodePage->find(Code);
    return It == CodePage->end() ? 0 : IndexInFace(It->second);
  }

private:
  mutable std::optional<TCodePageMap> CodePage;

  FT_UInt IndexInFace(char32_t Code) const {
    return Fnt ? Fnt->CharIndex(Code) : FreeType().GetCharIndex(Face, Code);
  }
};

// Gives a face a character map when FreeType selected none (Windows bitmap fonts).
void EnsureCharmap(FT_Face Face) {
  if (!Face->charmap && Face->num_charmaps > 0)
    FreeType().SetCharmap(Face, Face->charmaps[0]);
}

// Opens a face of a bitmap-only file at the strike whose cell height is CellHeight, or nothing
// (also when FreeType cannot be started: the characters it would add are then drawn with the
// primary face's default glyph).
std::unique_ptr<TSource> OpenStrike(TFreeTypeInstance& FreeTypeLib, const std::string& Path,
                                    int CellHeight) {
  FT_Face Face = nullptr;
  try {
    if (FreeType().NewFace(FreeTypeLib.Get(), Path.c_str(), 0, &Face) != 0)
      return nullptr;
  } catch (const EInvalidOperation&) {
    return nullptr;
  }
  auto Source = std::make_unique<TSource>();
  Source->Face = Face;
  Source->Strike = true;
  for (int I = 0; I < Face->num_fixed_sizes; ++I) {
    if (Face->available_sizes[I].height == CellHeight && FreeType().SelectSize(Face, I) == 0) {
      EnsureCharmap(Face);
      return Source;
    }
  }
  return nullptr;
}

} // namespace

struct TFontFace::TImpl {
  TFreeTypeInstance* FreeTypeLib = nullptr;
  std::string FileName;
  int FaceIndex = 0;
  std::unique_ptr<TSource> Primary;
  // A file of the same design that may hold characters the primary face lacks, opened on the
  // first character that needs it.
  std::string FallbackFile;
  bool FallbackTried = false;
  std::unique_ptr<TSource> Fallback;

  int Ascent = 0;
  int Descent = 0;
  int InternalLeading = 0;
  bool SynthBold = false;
  bool SynthItalic = false;
  std::unordered_map<char32_t, TGlyph> Glyphs;
  // The cached glyphs of the ASCII characters, found without hashing: captions are mostly
  // ASCII and every text call looks each character up several times. The map's nodes never
  // move, so the pointers stay valid.
  std::array<const TGlyph*, 128> Ascii{};

  TGlyph Render(TSource& Source, FT_UInt Index);
};

namespace {

// Copies a rendered FreeType bitmap into a glyph's ink mask; grey pixels count from half.
void CopyBitmap(const FT_Bitmap& Bitmap, TGlyph& G) {
  G.Width = int(Bitmap.width);
  G.Height = int(Bitmap.rows);
  G.Ink.assign(std::size_t(G.Width) * G.Height, 0);
  for (int Y = 0; Y < G.Height; ++Y) {
    const unsigned char* Row = Bitmap.buffer + std::ptrdiff_t(Y) * Bitmap.pitch;
    if (Bitmap.pitch < 0)
      Row = Bitmap.buffer + std::ptrdiff_t(G.Height - 1 - Y) * -Bitmap.pitch;
    for (int X = 0; X < G.Width; ++X) {
      bool On = false;
      switch (Bitmap.pixel_mode) {
      case FT_PIXEL_MODE_MONO:
        On = (Row[X >> 3] >> (7 - (X & 7))) & 1;
        break;
      case FT_PIXEL_MODE_GRAY:
        On = Row[X] >= 128;
        break;
      case FT_PIXEL_MODE_BGRA:
        On = Row[X * 4 + 3] >= 128;
        break;
      default:
        On = false;
        break;
      }
      G.Ink[std::size_t(Y) * G.Width + X] = On ? 1 : 0;
    }
  }
}

// The bold of a bitmap font: every ink pixel is doubled one column to the right, and the glyph
// advances one pixel more.
void EmboldenMask(TGlyph& G) {
  if (G.Width == 0)
    return;
  std::vector<std::uint8_t> Ink(std::size_t(G.Width + 1) * G.Height, 0);
  for (int Y = 0; Y < G.Height; ++Y)
    for (int X = 0; X < G.Width; ++X)
      if (G.InkAt(X, Y)) {
        Ink[std::size_t(Y) * (G.Width + 1) + X] = 1;
        Ink[std::size_t(Y) * (G.Width + 1) + X + 1] = 1;
      }
  G.Ink.swap(Ink);
  ++G.Width;
  ++G.Advance;
}

// The italic of a bitmap font: rows lean right by one pixel for every four rows above the
// baseline (and left below it).
void SlantMask(TGlyph& G) {
  if (G.Width == 0)
    return;
  auto Shift = [&](int Y) {
    const int Above = G.Top - 1 - Y; // 0 on the baseline row
    return Above >= 0 ? Above / 4 : -((-Above + 3) / 4);
  };
  const int MinShift = std::min(Shift(0), Shift(G.Height - 1));
  const int MaxShift = std::max(Shift(0), Shift(G.Height - 1));
  const int Width = G.Width + MaxShift - MinShift;
  std::vector<std::uint8_t> Ink(std::size_t(Width) * G.Height, 0);
  for (int Y = 0; Y < G.Height; ++Y)
    for (int X = 0; X < G.Width; ++X)
      if (G.InkAt(X, Y))
        Ink[std::size_t(Y) * Width + X + Shift(Y) - MinShift] = 1;
  G.Ink.swap(Ink);
  G.Width = Width;
  G.Left += MinShift;
}

// Collects the ink mask's runs of consecutive inked pixels.
void FindRuns(TGlyph& G) {
  G.Runs.clear();
  for (int Y = 0; Y < G.Height; ++Y) {
    for (int X = 0; X < G.Width;) {
      if (!G.InkAt(X, Y)) {
        ++X;
        continue;
      }
      const int Start = X;
      while (X < G.Width && G.InkAt(X, Y))
        ++X;
      G.Runs.push_back({Y, Start, X});
    }
  }
}

// Glyph Index of a FreeType face, outlines rendered monochrome with the synthetic bold and
// italic they need; false when the face cannot give it.
bool RenderWithFreeType(FT_Face Face, bool Strike, bool SynthBold, bool SynthItalic, FT_UInt Index,
                        TGlyph& G) {
  const TFreeTypeLibrary& Ft = FreeType();
  const FT_Int32 Flags = Strike ? FT_LOAD_DEFAULT : (FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP);
  if (Ft.LoadGlyph(Face, Index, Flags) != 0 && (Index == 0 || Ft.LoadGlyph(Face, 0, Flags) != 0))
    return false;
  FT_GlyphSlot Slot = Face->glyph;
  if (Slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (SynthBold)
      Ft.GlyphSlotEmbolden(Slot);
    if (SynthItalic)
      Ft.GlyphSlotOblique(Slot);
    if (Ft.RenderGlyph(Slot, FT_RENDER_MODE_MONO) != 0)
      return false;
  }
  G.Advance = Round26(Slot->advance.x);
  G.Left = Slot->bitmap_left;
  G.Top = Slot->bitmap_top;
  CopyBitmap(Slot->bitmap, G);
  return true;
}

} // namespace

TGlyph TFontFace::TImpl::Render(TSource& Source, FT_UInt Index) {
  TGlyph G;
  // A glyph the file cannot give draws as nothing; the default character stands in first.
  const bool Made =
      Source.Fnt ? Source.Fnt->LoadGlyph(Index, G) || (Index != 0 && Source.Fnt->LoadGlyph(0, G))
                 : RenderWithFreeType(Source.Face, Source.Strike, SynthBold, SynthItalic, Index, G);
  if (!Made)
    return G;
  if (Source.Strike) {
    if (SynthBold)
      EmboldenMask(G);
    if (SynthItalic)
      SlantMask(G);
  }
  FindRuns(G);
  return G;
}

TFontFace::TFontFace(std::unique_ptr<TImpl> Impl) : FImpl(std::move(Impl)) {}
TFontFace::~TFontFace() = default;

int TFontFace::Ascent() const {
  return FImpl->Ascent;
}
int TFontFace::Descent() const {
  return FImpl->Descent;
}
int TFontFace::InternalLeading() const {
  return FImpl->InternalLeading;
}
int TFontFace::UnderlineRow() const {
  return std::min(Height() - 1, Ascent() + 1);
}
int TFontFace::StrikeOutRow() const {
  return std::max(0, Ascent() - 1 - (Ascent() - InternalLeading()) / 3);
}
const std::string& TFontFace::FileName() const {
  return FImpl->FileName;
}
int TFontFace::FaceIndex() const {
  return FImpl->FaceIndex;
}
bool TFontFace::IsBitmapStrike() const {
  return FImpl->Primary && FImpl->Primary->Strike;
}

const TGlyph& TFontFace::Glyph(char32_t Code) {
  if (Code < FImpl->Ascii.size() && FImpl->Ascii[Code])
    return *FImpl->Ascii[Code];
  const auto Found = FImpl->Glyphs.find(Code);
  if (Found != FImpl->Glyphs.end())
    return Found->second;
  TSource* Source = FImpl->Primary.get();
  if (!Source) // the blank face of a font that nothing could show: no ink, no advance
    return FImpl->Glyphs.emplace(Code, TGlyph{}).first->second;
  FT_UInt Index = Source->CharIndex(Code);
  if (Index == 0 && !FImpl->FallbackFile.empty()) {
    if (!FImpl->FallbackTried) {
      FImpl->FallbackTried = true;
      FImpl->Fallback = OpenStrike(*FImpl->FreeTypeLib, FImpl->FallbackFile, Height());
    }
    if (FImpl->Fallback) {
      if (const FT_UInt Other = FImpl->Fallback->CharIndex(Code)) {
        Source = FImpl->Fallback.get();
        Index = Other;
      }
    }
  }
  const TGlyph& Made = FImpl->Glyphs.emplace(Code, FImpl->Render(*Source, Index)).first->second;
  if (Code < FImpl->Ascii.size())
    FImpl->Ascii[Code] = &Made;
  return Made;
}

struct TFontEngine::TImpl {
  std::string Folder;
  TFreeTypeInstance FreeTypeLib;
  FcConfig* Config = nullptr;
  int Queries = 0;
  std::map<std::string, std::unique_ptr<TFontFace>> Faces;
  // The families already reported as missing, in lower case: each is reported once.
  std::set<std::string> ReportedMissing;
  // The bitmap font files already reported as refused: each is reported once.
  std::set<std::string> ReportedFiles;
  // The attributes of the font resolved last and its face: a paint asks for the same font
  // again and again, and this answers it without building the map's key.
  struct TLast {
    std::string Name;
    int Height = 0;
    TFontStyles Styles = 0;
    int Charset = 0;
    TFontFace* Face = nullptr;
  } Last;

  ~TImpl() {
    Faces.clear(); // faces hold FreeType objects of FreeTypeLib
    if (Config)
      Fontconfig().ConfigDestroy(Config);
  }

  std::unique_ptr<TFontFace::TImpl> FromKnownFiles(const TFontDescription& Font, int Height);
  std::unique_ptr<TFontFace::TImpl> StrikeFace(std::unique_ptr<TSource> Source,
                                               const TWinFntHeader& Header, const std::string& Path,
                                               int Index, const TFontDescription& Font,
                                               const TKnownFamily& Family);
  std::unique_ptr<TFontFace::TImpl> FromFontconfig(const TFontDescription& Font, int Height);
  std::unique_ptr<TFontFace::TImpl> Blank(const TFontDescription& Font, int Height,
                                          const char* Why);
};

// With no font at all that can show the family, its text is left out and everything else is
// still drawn: a face with a line height but no ink. Each family is reported once, in one line
// on standard error, not at every paint.
std::unique_ptr<TFontFace::TImpl> TFontEngine::TImpl::Blank(const TFontDescription& Font,
                                                            int Height, const char* Why) {
  if (ReportedMissing.insert(Lower(Font.Name)).second)
    std::fprintf(stderr, "%s: %s; its text is left out\n", program_invocation_short_name, Why);
  // The cell of a classic sans face: a negative height is the character height, 11 of its 13
  // rows, and a sixth of the cell lies below the baseline.
  const int Cell = Height < 0 ? -Height * 13 / 11 : Height;
  auto Impl = std::make_unique<TFontFace::TImpl>();
  Impl->FreeTypeLib = &FreeTypeLib;
  Impl->Descent = Cell / 6;
  Impl->Ascent = Cell - Impl->Descent;
  Impl->InternalLeading = Height < 0 ? Cell + Height : Cell - Cell * 11 / 13;
  return Impl;
}

// Looks for the font among the known bitmap files: the family's file for the character set, at
// the strike whose character height (negative Height) or cell height (positive) matches.
std::unique_ptr<TFontFace::TImpl> TFontEngine::TImpl::FromKnownFiles(const TFontDescription& Font,
                                                                     int Height) {
  const std::string Name = Lower(Font.Name);
  const TKnownFamily* Family = nullptr;
  for (const TKnownFamily& F : KnownFamilies())
    if (Name == F.Name)
      Family = &F;
  if (!Family)
    return nullptr;
  const char* File = Family->Files.front().File;
  for (const auto& Entry : Family->Files)
    if (Entry.Charset == Font.Charset)
      File = Entry.File;
  const std::string Path = Folder + "/" + File;
  if (!FileExists(Path))
    return nullptr;
  auto Matches = [Height](const TWinFntHeader& H) {
    return Height < 0 ? H.PixelHeight - H.InternalLeading == -Height : H.PixelHeight == Height;
  };
  if (const std::unique_ptr<TWinFntFile> Fnt = TWinFntFile::Open(Path)) {
    for (int Index = 0; Index < Fnt->FaceCount(); ++Index) {
      std::string Refusal;
      std::unique_ptr<TWinFntFace> Face = Fnt->Face(Index, &Refusal);
      if (!Face) {
        if (!Refusal.empty() && ReportedFiles.insert(Path).second)
          std::fprintf(stderr, "%s: the bitmap font \"%s\" is not used: %s\n",
                       program_invocation_short_name, Path.c_str(), Refusal.c_str());
        return nullptr;
      }
      if (!Matches(Face->Header()))
        continue;
      const TWinFntHeader Header = Face->Header();
      auto Source = std::make_unique<TSource>();
      Source->Fnt = std::move(Face);
      return StrikeFace(std::move(Source), Header, Path, Index, Font, *Family);
    }
    return nullptr;
  }
  // A file in a form our reader does not take (a 32-bit executable, say) goes to FreeType.
  FT_Library Lib = nullptr;
  try {
    Lib = FreeTypeLib.Get();
  } catch (const EInvalidOperation&) {
    return nullptr;
  }
  const TFreeTypeLibrary& Ft = FreeType();
  for (FT_Long Index = 0, Count = 1; Index < Count; ++Index) {
    FT_Face Face = nullptr;
    if (Ft.NewFace(Lib, Path.c_str(), Index, &Face) != 0)
      return nullptr;
    Count = Face->num_faces;
    FT_WinFNT_HeaderRec Fields;
    TWinFntHeader Header;
    if (Ft.GetWinFntHeader(Face, &Fields) == 0) {
      Header.Ascent = Fields.ascent;
      Header.InternalLeading = Fields.internal_leading;
      Header.Italic = Fields.italic != 0;
      Header.Weight = Fields.weight;
      Header.Charset = Fields.charset;
      Header.PixelHeight = Fields.pixel_height;
    }
    if (Header.PixelHeight == 0 || Face->num_fixed_sizes == 0 || !Matches(Header) ||
        Ft.SelectSize(Face, 0) != 0) {
      Ft.DoneFace(Face);
      continue;
    }
    EnsureCharmap(Face);
    auto Source = std::make_unique<TSource>();
    Source->Face = Face;
    return StrikeFace(std::move(Source), Header, Path, int(Index), Font, *Family);
  }
  return nullptr;
}

// The face of a known bitmap file whose strike matched, from its header.
std::unique_ptr<TFontFace::TImpl> TFontEngine::TImpl::StrikeFace(std::unique_ptr<TSource> Source,
                                                                 const TWinFntHeader& Header,
                                                                 const std::string& Path, int Index,
                                                                 const TFontDescription& Font,
                                                                 const TKnownFamily& Family) {
  auto Impl = std::make_unique<TFontFace::TImpl>();
  Impl->FreeTypeLib = &FreeTypeLib;
  Impl->FileName = Path;
  Impl->FaceIndex = Index;
  Impl->Primary = std::move(Source);
  Impl->Primary->Strike = true;
  Impl->Primary->UsesCodePage = Header.Charset != 2; // a symbol font's bytes are its codes
  Impl->Primary->CodePageName = CodePageOfCharset(Header.Charset);
  Impl->Ascent = Header.Ascent;
  Impl->Descent = Header.PixelHeight - Header.Ascent;
  Impl->InternalLeading = Header.InternalLeading;
  Impl->SynthBold = (Font.Style & fsBold) && Header.Weight < 600;
  Impl->SynthItalic = (Font.Style & fsItalic) && !Header.Italic;
  if (Family.UnicodeFile && FileExists(Folder + "/" + Family.UnicodeFile))
    Impl->FallbackFile = Folder + "/" + Family.UnicodeFile;
  return Impl;
}

// Asks fontconfig for the best match of the family (sans-serif when it has no such family) at
// the pixel size, weight and slant, then sizes the matched file the way the height asks.
std::unique_ptr<TFontFace::TImpl> TFontEngine::TImpl::FromFontconfig(const TFontDescription& Font,
                                                                     int Height) {
  const TFontconfigLibrary& Fc = Fontconfig();
  if (!Config) {
    Config = Fc.InitLoadConfigAndFonts();
    if (!Config)
      throw EInvalidOperation("Cannot start fontconfig to find the font \"" + Font.Name + "\"");
  }
  const bool Bold = Font.Style & fsBold, Italic = Font.Style & fsItalic;
  FcPattern* Pattern = Fc.PatternCreate();
  Fc.PatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Font.Name.c_str()));
  Fc.PatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  Fc.PatternAddDouble(Pattern, FC_PIXEL_SIZE, Height < 0 ? -Height : Height * 0.8);
  Fc.PatternAddInteger(Pattern, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  Fc.PatternAddInteger(Pattern, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  Fc.ConfigSubstitute(Config, Pattern, FcMatchPattern);
  Fc.DefaultSubstitute(Pattern);
  FcResult Result = FcResultNoMatch;
  FcPattern* Match = Fc.FontMatch(Config, Pattern, &Result);
  ++Queries;
  Fc.PatternDestroy(Pattern);
  FcChar8* File = nullptr;
  int Index = 0, Weight = FC_WEIGHT_REGULAR, Slant = FC_SLANT_ROMAN;
  std::string Path;
  if (Match && Fc.PatternGetString(Match, FC_FILE, 0, &File) == FcResultMatch) {
    Path = reinterpret_cast<const char*>(File);
    Fc.PatternGetInteger(Match, FC_INDEX, 0, &Index);
    Fc.PatternGetInteger(Match, FC_WEIGHT, 0, &Weight);
    Fc.PatternGetInteger(Match, FC_SLANT, 0, &Slant);
  }
  if (Match)
    Fc.PatternDestroy(Match);
  if (Path.empty())
    throw EInvalidOperation("No font on this system can show \"" + Font.Name + "\"");

  const TFreeTypeLibrary& Ft = FreeType();
  FT_Face Face = nullptr;
  if (Ft.NewFace(FreeTypeLib.Get(), Path.c_str(), Index, &Face) != 0)
    throw EInvalidOperation("Cannot load the font file \"" + Path + "\" for \"" + Font.Name + "\"");
  auto Impl = std::make_unique<TFontFace::TImpl>();
  Impl->FreeTypeLib = &FreeTypeLib;
  Impl->FileName = Path;
  Impl->FaceIndex = Index;
  Impl->Primary = std::make_unique<TSource>();
  Impl->Primary->Face = Face;
  EnsureCharmap(Face);
  Impl->SynthBold = Bold && Weight < FC_WEIGHT_DEMIBOLD;
  Impl->SynthItalic = Italic && Slant == FC_SLANT_ROMAN;

  if (!FT_IS_SCALABLE(Face)) {
    // A bitmap-only match: the strike nearest the wanted cell height.
    if (Face->num_fixed_sizes == 0)
      throw EInvalidOperation("The font file \"" + Path + "\" has no glyph sizes");
    const int Cell = Height < 0 ? -Height * 13 / 11 : Height;
    int Best = 0;
    for (int I = 1; I < Face->num_fixed_sizes; ++I)
      if (std::abs(Face->available_sizes[I].height - Cell) <
          std::abs(Face->available_sizes[Best].height - Cell))
        Best = I;
    Ft.SelectSize(Face, Best);
    Impl->Primary->Strike = true;
    Impl->Ascent = Round26(Face->size->metrics.ascender);
    Impl->Descent = std::max(0, Round26(-Face->size->metrics.descender));
    Impl->InternalLeading =
        std::max(0, Impl->Ascent + Impl->Descent - int(Face->size->metrics.y_ppem));
    return Impl;
  }

  // Windows sizes outline fonts by their OS/2 "win" ascent and descent: a negative height is the
  // em (character height), a positive one the whole cell.
  double Asc = Face->ascender, Desc = -Face->descender;
  if (const auto* Os2 = static_cast<const TT_OS2*>(Ft.GetSfntTable(Face, FT_SFNT_OS2));
      Os2 && Os2->usWinAscent + Os2->usWinDescent > 0) {
    Asc = Os2->usWinAscent;
    Desc = Os2->usWinDescent;
  }
  if (Asc + Desc <= 0) {
    Asc = Face->units_per_EM * 0.8;
    Desc = Face->units_per_EM * 0.2;
  }
  const double Em = Height < 0 ? -Height : Height * Face->units_per_EM / (Asc + Desc);
  if (Ft.SetCharSize(Face, 0, FT_F26Dot6(RoundHalfAway(Em * 64)), 72, 72) != 0)
    throw EInvalidOperation("Cannot size the font file \"" + Path + "\"");
  const double Scale = Em / Face->units_per_EM;
  Impl->Ascent = int(RoundHalfAway(Asc * Scale));
  Impl->Descent = Height > 0 ? Height - Impl->Ascent : int(RoundHalfAway(Desc * Scale));
  Impl->InternalLeading = std::max(0, Impl->Ascent + Impl->Descent - int(RoundHalfAway(Em)));
  return Impl;
}

TFontEngine::TFontEngine(std::string BitmapFontFolder) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Folder = std::move(BitmapFontFolder);
}

TFontEngine::~TFontEngine() = default;

TFontEngine& TFontEngine::Shared() {
  static TFontEngine Engine;
  return Engine;
}

const std::string& TFontEngine::BitmapFontFolder() const {
  return FImpl->Folder;
}
int TFontEngine::FontconfigQueries() const {
  return FImpl->Queries;
}

TFontFace& TFontEngine::Face(const TFontDescription& Font) {
  const int Height = Font.Height == 0 ? -11 : Font.Height;
  if (Height < -MaxHeight || Height > MaxHeight)
    throw EInvalidOperation("Font height " + std::to_string(Height) + " of \"" + Font.Name +
                            "\" is out of range (at most " + std::to_string(MaxHeight) +
                            " pixels)");
  const TFontStyles Styles = Font.Style & (fsBold | fsItalic);
  TImpl::TLast& Last = FImpl->Last;
  if (Last.Face && Last.Height == Height && Last.Styles == Styles && Last.Charset == Font.Charset &&
      Last.Name == Font.Name)
    return *Last.Face;
  const std::string Key = Lower(Font.Name) + '\n' + std::to_string(Height) + '\n' +
                          std::to_string(Styles) + '\n' + std::to_string(Font.Charset);
  auto& Slot = FImpl->Faces[Key];
  if (!Slot) {
    std::unique_ptr<TFontFace::TImpl> Impl = FImpl->FromKnownFiles(Font, Height);
    if (!Impl) {
      try {
        Impl = FImpl->FromFontconfig(Font, Height);
      } catch (const EInvalidOperation& E) {
        Impl = FImpl->Blank(Font, Height, E.what());
      }
    }
    Slot.reset(new TFontFace(std::move(Impl)));
  }
  Last = {Font.Name, Height, Styles, Font.Charset, Slot.get()};
  return *Slot;
}
