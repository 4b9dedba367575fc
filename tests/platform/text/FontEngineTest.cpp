#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "system/SysUtils.h"
#include "system/Utf8.h"
#include "text/FontDescription.h"
#include "text/FontEngine.h"
#include "text/WinFntFile.h"

namespace fs = std::filesystem;

namespace {

TFontDescription MakeFont(const std::string& Name, int Height, TFontStyles Style = 0,
                          int Charset = DEFAULT_CHARSET) {
  return {Name, Height, Style, Charset};
}

bool SameInk(const TGlyph& A, const TGlyph& B) {
  return A.Width == B.Width && A.Height == B.Height && A.Left == B.Left && A.Top == B.Top &&
         A.Ink == B.Ink;
}

int InkCount(const TGlyph& G) {
  int N = 0;
  for (auto I : G.Ink)
    N += I;
  return N;
}

// An empty folder in place of the bitmap font folder, so that every font goes to fontconfig.
struct EmptyFontFolder : ::testing::Test {
  fs::path Folder;
  void SetUp() override {
    Folder = fs::temp_directory_path() /
             ("pelkarosh-fonts-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
};

} // namespace

// Whether a shared library has been loaded into this process.
bool LibraryLoaded(const char* Name) {
  void* Handle = dlopen(Name, RTLD_LAZY | RTLD_NOLOAD);
  if (Handle)
    dlclose(Handle);
  return Handle != nullptr;
}

bool FontconfigLoaded() {
  return LibraryLoaded("libfontconfig.so.1");
}

bool FreeTypeLoaded() {
  return LibraryLoaded("libfreetype.so.6");
}

TEST(FontEngine, MsSansSerifResolvesToItsBitmapStrikesWithoutFontconfig) {
  // Each test runs in its own process under ctest; run in one process with the others, an
  // earlier test may have needed fontconfig already.
  const bool LoadedBefore = FontconfigLoaded();
  const bool FreeTypeBefore = FreeTypeLoaded();
  TFontEngine Engine;
  struct Case {
    int Height;
    int FaceIndex, Ascent, Descent, InternalLeading;
  };
  // -11 is the 8-point UI font; a positive height names the same strike by its cell.
  const Case Cases[] = {{-11, 0, 11, 2, 2}, {13, 0, 11, 2, 2},  {-13, 1, 13, 3, 3},
                        {16, 1, 13, 3, 3},  {-16, 2, 16, 4, 4}, {0, 0, 11, 2, 2}};
  for (const Case& C : Cases) {
    TFontFace& Face = Engine.Face(MakeFont("MS Sans Serif", C.Height));
    EXPECT_EQ(fs::path(Face.FileName()).filename(), "sserife.fon") << C.Height;
    EXPECT_TRUE(Face.IsBitmapStrike()) << C.Height;
    EXPECT_EQ(Face.FaceIndex(), C.FaceIndex) << C.Height;
    EXPECT_EQ(Face.Ascent(), C.Ascent) << C.Height;
    EXPECT_EQ(Face.Descent(), C.Descent) << C.Height;
    EXPECT_EQ(Face.InternalLeading(), C.InternalLeading) << C.Height;
  }
  EXPECT_EQ(Engine.FontconfigQueries(), 0);
  if (!LoadedBefore) {
    EXPECT_FALSE(FontconfigLoaded()) << "the known files need no fontconfig library";
  }
  // Their glyphs, ASCII and code-page letters alike, come from our own bitmap font reader.
  TFontFace& Face = Engine.Face(MakeFont("MS Sans Serif", -11));
  for (char32_t Code : {U'V', U'o', U'&', U'\u00E9', U'\u20AC'})
    EXPECT_GT(Face.Glyph(Code).Advance, 0) << std::uint32_t(Code);
  if (!FreeTypeBefore) {
    EXPECT_FALSE(FreeTypeLoaded()) << "the known bitmap files are read without FreeType";
  }
}

TEST(FontEngine, FacesAndGlyphsAreCachedAndCaseDoesNotMatter) {
  TFontEngine Engine;
  TFontFace& A = Engine.Face(MakeFont("MS Sans Serif", -11));
  TFontFace& B = Engine.Face(MakeFont("ms sans serif", -11, fsUnderline | fsStrikeOut));
  EXPECT_EQ(&A, &B); // underline and strike-out are drawn by the canvas, not a face of their own
  EXPECT_EQ(&A.Glyph(U'V'), &B.Glyph(U'V'));
  TFontFace& Other = Engine.Face(MakeFont("DejaVu Sans", -11));
  EXPECT_EQ(Engine.FontconfigQueries(), 1);
  EXPECT_EQ(&Engine.Face(MakeFont("DejaVu Sans", -11)), &Other);
  EXPECT_EQ(Engine.FontconfigQueries(), 1);
}

// The engine answers a repeated font without looking it up again; a font object changed in
// place since must still get the face of what it now says.
TEST(FontEngine, AFontChangedInPlaceGetsItsNewFace) {
  TFontEngine Engine;
  TFontDescription F = MakeFont("MS Sans Serif", -11);
  TFontFace& Small = Engine.Face(F);
  F.Height = -13;
  TFontFace& Large = Engine.Face(F);
  EXPECT_NE(&Small, &Large);
  EXPECT_EQ(Large.Height(), 16);
  F.Style = fsBold;
  TFontFace& Bold = Engine.Face(F);
  EXPECT_NE(&Bold, &Large);
  EXPECT_GT(Bold.Glyph(U'V').Advance, Large.Glyph(U'V').Advance);
  F.Charset = 204;
  EXPECT_EQ(fs::path(Engine.Face(F).FileName()).filename(), "sserifer.fon");
  F.Name = "DejaVu Sans";
  EXPECT_FALSE(Engine.Face(F).IsBitmapStrike());
  F = MakeFont("MS Sans Serif", -11);
  EXPECT_EQ(&Engine.Face(F), &Small);
}

TEST(FontEngine, GlyphsOfTheBitmapFaceAreItsCellHighMasks) {
  TFontEngine Engine;
  TFontFace& Face = Engine.Face(MakeFont("MS Sans Serif", -11));
  const TGlyph& V = Face.Glyph(U'V');
  EXPECT_EQ(V.Advance, 7);
  EXPECT_EQ(V.Top, 11);
  ASSERT_EQ(V.Height, 13);
  // The V's arms start on the cell's third row and meet on the baseline row (row 10).
  EXPECT_TRUE(V.InkAt(0, 2));
  EXPECT_TRUE(V.InkAt(6, 2));
  EXPECT_TRUE(V.InkAt(3, 10));
  EXPECT_FALSE(V.InkAt(3, 9));
  EXPECT_FALSE(V.InkAt(0, 1));
  EXPECT_EQ(Face.UnderlineRow(), 12);
}

TEST(FontEngine, CharactersOutsideTheCodePageComeFromTheFamilysUnicodeFaceOrTheDefaultGlyph) {
  TFontEngine Engine;
  TFontFace& Western = Engine.Face(MakeFont("MS Sans Serif", -11));
  const TGlyph& Missing = Western.Glyph(0x0378); // unassigned: the font's default character
  EXPECT_TRUE(SameInk(Western.Glyph(ReplacementCharacter), Missing));
  // The euro sign is byte 0x80 of the Western code page.
  EXPECT_FALSE(SameInk(Western.Glyph(0x20AC), Missing));
  EXPECT_GT(InkCount(Western.Glyph(0x20AC)), 0);
  // Cyrillic is not in the Western file; the Unicode file of the same design has it.
  const TGlyph& Zhe = Western.Glyph(0x0416);
  EXPECT_FALSE(SameInk(Zhe, Missing));
  EXPECT_GT(InkCount(Zhe), 0);
  // The Cyrillic character set picks the Cyrillic file, whose own code page holds it.
  TFontFace& Cyrillic = Engine.Face(MakeFont("MS Sans Serif", -11, 0, 204));
  EXPECT_EQ(fs::path(Cyrillic.FileName()).filename(), "sserifer.fon");
  EXPECT_GT(InkCount(Cyrillic.Glyph(0x0416)), 0);
  EXPECT_FALSE(SameInk(Cyrillic.Glyph(0x0416), Cyrillic.Glyph(0x0378)));
  EXPECT_EQ(Engine.FontconfigQueries(), 0);
}

// The Hebrew file's own glyph of a byte, at the strike the engine chose.
TGlyph GlyphOfByte(const TFontFace& Face, unsigned char Byte) {
  TGlyph G;
  const std::unique_ptr<TWinFntFile> File = TWinFntFile::Open(Face.FileName());
  const std::unique_ptr<TWinFntFace> Strike = File ? File->Face(Face.FaceIndex()) : nullptr;
  if (!Strike || !Strike->LoadGlyph(Strike->CharIndex(Byte), G))
    ADD_FAILURE() << Face.FileName() << " has no glyph for byte " << int(Byte);
  return G;
}

// Letters of a code page whose converter holds letters back (Hebrew, Vietnamese) are drawn
// from the file, the file's glyph of the letter's byte, not its default glyph nor the Unicode
// face's.
TEST(FontEngine, HebrewLettersComeFromTheHebrewFile) {
  TFontEngine Engine;
  TFontFace& Hebrew = Engine.Face(MakeFont("MS Sans Serif", -11, 0, 177));
  ASSERT_EQ(fs::path(Hebrew.FileName()).filename(), "ssee1255.fon");
  const TGlyph& Alef = Hebrew.Glyph(U'א');
  EXPECT_GT(InkCount(Alef), 0);
  EXPECT_FALSE(SameInk(Alef, Hebrew.Glyph(0x0378))) << "the default glyph";
  const TGlyph FromFile = GlyphOfByte(Hebrew, 0xE0);
  EXPECT_TRUE(SameInk(Alef, FromFile));
  EXPECT_EQ(Alef.Advance, FromFile.Advance);
  EXPECT_TRUE(SameInk(Hebrew.Glyph(U'ש'), GlyphOfByte(Hebrew, 0xF9)));
}

TEST(FontEngine, BoldAndItalicAreSynthesisedForTheBitmapFace) {
  TFontEngine Engine;
  TFontFace& Regular = Engine.Face(MakeFont("MS Sans Serif", -11));
  TFontFace& Bold = Engine.Face(MakeFont("MS Sans Serif", -11, fsBold));
  TFontFace& Italic = Engine.Face(MakeFont("MS Sans Serif", -11, fsItalic));
  const TGlyph &L = Regular.Glyph(U'l'), &BL = Bold.Glyph(U'l'), &IL = Italic.Glyph(U'l');
  EXPECT_EQ(BL.Advance, L.Advance + 1);
  EXPECT_EQ(BL.Width, L.Width + 1);
  for (int Y = 0; Y < L.Height; ++Y)
    for (int X = 0; X < L.Width; ++X)
      if (L.InkAt(X, Y)) {
        EXPECT_TRUE(BL.InkAt(X, Y) && BL.InkAt(X + 1, Y)) << X << "," << Y;
      }
  EXPECT_EQ(IL.Advance, L.Advance);
  EXPECT_EQ(InkCount(IL), InkCount(L));
  EXPECT_GT(IL.Width, L.Width); // the stem leans
}

TEST(FontEngine, SizesWithoutAStrikeAndUnknownFamiliesUseFontconfigOutlines) {
  TFontEngine Engine;
  TFontFace& Big = Engine.Face(MakeFont("MS Sans Serif", -20));
  EXPECT_FALSE(Big.IsBitmapStrike());
  EXPECT_EQ(Big.Height() - Big.InternalLeading(), 20);
  TFontFace& Cell = Engine.Face(MakeFont("No Such Family", 30));
  EXPECT_EQ(Cell.Height(), 30); // a positive height is the whole cell
  EXPECT_EQ(Engine.FontconfigQueries(), 2);
  // Outline glyphs are rendered monochrome and hinted: some ink, none of it partial.
  const TGlyph& O = Big.Glyph(U'o');
  EXPECT_GT(InkCount(O), 0);
  for (auto I : O.Ink)
    EXPECT_TRUE(I == 0 || I == 1);
}

TEST_F(EmptyFontFolder, WithoutTheBitmapFilesTheFamilyFallsBackToASansFace) {
  TFontEngine Engine(Folder.string());
  TFontFace& Face = Engine.Face(MakeFont("MS Sans Serif", -11));
  EXPECT_FALSE(Face.IsBitmapStrike());
  EXPECT_NE(Face.FileName().rfind(Folder.string(), 0), 0u);
  EXPECT_EQ(Face.Height() - Face.InternalLeading(), 11);
  EXPECT_GT(InkCount(Face.Glyph(U'V')), 0);
  EXPECT_EQ(Engine.FontconfigQueries(), 1);
  Engine.Face(MakeFont("MS Sans Serif", -11));
  EXPECT_EQ(Engine.FontconfigQueries(), 1);
}

TEST_F(EmptyFontFolder, ACorruptBitmapFileIsPassedOverForTheFallback) {
  std::ofstream(Folder / "sserife.fon") << "MZ this is not a font";
  std::ofstream(Folder / "ms_sans_serif.ttf") << "";
  TFontEngine Engine(Folder.string());
  TFontFace& Face = Engine.Face(MakeFont("MS Sans Serif", -11));
  EXPECT_FALSE(Face.IsBitmapStrike());
  EXPECT_GT(InkCount(Face.Glyph(U'V')), 0);
}

TEST(FontEngine, HeightsOutOfRangeRaiseAClearError) {
  TFontEngine Engine;
  for (int Height : {TFontEngine::MaxHeight + 1, -TFontEngine::MaxHeight - 1, 1 << 30}) {
    try {
      Engine.Face(MakeFont("MS Sans Serif", Height));
      ADD_FAILURE() << "no error for " << Height;
    } catch (const EInvalidOperation& E) {
      EXPECT_NE(std::string(E.what()).find(std::to_string(Height)), std::string::npos) << E.what();
    }
  }
}

// No font at all (no bitmap files, and a fontconfig configuration without fonts): the family
// gets a blank face, a line height without ink, so that everything else is still drawn, and the
// fault is told once, in one line naming the font, however often and in whatever sizes it is
// asked for.
TEST_F(EmptyFontFolder, WithNoFontAtAllTheFaceIsBlankAndTheFaultIsToldOnce) {
  const fs::path Config = Folder / "none.conf";
  std::ofstream(Config) << "<fontconfig/>\n";
  const char* Previous = std::getenv("FONTCONFIG_FILE");
  const std::string Saved = Previous ? Previous : "";
  ::setenv("FONTCONFIG_FILE", Config.c_str(), 1);
  TFontEngine Engine(Folder.string());
  ::testing::internal::CaptureStderr();
  TFontFace& Face = Engine.Face(MakeFont("MS Sans Serif", -11));
  Engine.Face(MakeFont("MS Sans Serif", -11));
  TFontFace& Bold = Engine.Face(MakeFont("ms sans serif", 13, fsBold));
  const std::string Said = ::testing::internal::GetCapturedStderr();
  if (Previous)
    ::setenv("FONTCONFIG_FILE", Saved.c_str(), 1);
  else
    ::unsetenv("FONTCONFIG_FILE");

  EXPECT_EQ(Said, std::string(program_invocation_short_name) +
                      ": No font on this system can show \"MS Sans Serif\"; its text is left "
                      "out\n");
  EXPECT_EQ(Face.Height(), 13);
  EXPECT_EQ(Face.Height() - Face.InternalLeading(), 11);
  EXPECT_EQ(Bold.Height(), 13);
  for (char32_t Code : {U'V', U' ', U'\u00e4'}) {
    const TGlyph& G = Face.Glyph(Code);
    EXPECT_EQ(G.Advance, 0);
    EXPECT_EQ(InkCount(G), 0);
  }
  EXPECT_FALSE(Face.IsBitmapStrike());
}
