// The Windows bitmap font reader against FreeType, which read these files before it: every
// face and glyph of the system's bitmap fonts must come out the same, and a damaged file must
// never give a glyph FreeType would not give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include "text/FontEngine.h"
#include "text/WinFntFile.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> SystemBitmapFonts() {
  std::vector<fs::path> Files;
  for (const auto& Entry : fs::directory_iterator(TFontEngine::DefaultBitmapFontFolder))
    if (Entry.path().extension() == ".fon")
      Files.push_back(Entry.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

struct FreeTypeLibrary {
  FT_Library Lib = nullptr;
  FreeTypeLibrary() { EXPECT_EQ(FT_Init_FreeType(&Lib), 0); }
  ~FreeTypeLibrary() { FT_Done_FreeType(Lib); }
};

// FreeType's glyph as our reader's TGlyph, or false when FreeType cannot load it.
bool FreeTypeGlyph(FT_Face Face, FT_UInt Index, TGlyph& G) {
  if (FT_Load_Glyph(Face, Index, FT_LOAD_DEFAULT) != 0)
    return false;
  const FT_GlyphSlot Slot = Face->glyph;
  const FT_Bitmap& B = Slot->bitmap;
  G.Advance = int((Slot->advance.x + 32) >> 6);
  G.Left = Slot->bitmap_left;
  G.Top = Slot->bitmap_top;
  G.Width = int(B.width);
  G.Height = int(B.rows);
  G.Ink.assign(std::size_t(G.Width) * G.Height, 0);
  for (int Y = 0; Y < G.Height; ++Y)
    for (int X = 0; X < G.Width; ++X)
      G.Ink[std::size_t(Y) * G.Width + X] = (B.buffer[Y * B.pitch + X / 8] >> (7 - X % 8)) & 1;
  return true;
}

// What the reader gives for the bytes must also be what FreeType gives; with Complete, FreeType
// must give nothing more either.
void ExpectSameAsFreeType(FT_Library Lib, const std::vector<std::uint8_t>& Bytes, bool Complete,
                          const std::string& What) {
  const std::unique_ptr<TWinFntFile> File = TWinFntFile::FromBytes(Bytes);
  FT_Face Probe = nullptr;
  const bool FreeTypeOpens =
      FT_New_Memory_Face(Lib, Bytes.data(), FT_Long(Bytes.size()), -1, &Probe) == 0;
  if (!File) {
    EXPECT_FALSE(Complete && FreeTypeOpens) << What << ": FreeType reads it, the reader does not";
    if (FreeTypeOpens)
      FT_Done_Face(Probe);
    return;
  }
  ASSERT_TRUE(FreeTypeOpens) << What << ": the reader takes a file FreeType refuses";
  EXPECT_EQ(File->FaceCount(), Probe->num_faces) << What;
  FT_Done_Face(Probe);

  for (int Index = 0; Index < File->FaceCount(); ++Index) {
    const std::string Where = What + " face " + std::to_string(Index);
    const std::unique_ptr<TWinFntFace> Ours = File->Face(Index);
    FT_Face Face = nullptr;
    const bool FreeTypeLoads =
        FT_New_Memory_Face(Lib, Bytes.data(), FT_Long(Bytes.size()), Index, &Face) == 0;
    if (!Ours) {
      EXPECT_FALSE(Complete && FreeTypeLoads) << Where << ": only FreeType reads it";
      if (FreeTypeLoads)
        FT_Done_Face(Face);
      continue;
    }
    ASSERT_TRUE(FreeTypeLoads) << Where << ": the reader takes a face FreeType refuses";
    FT_WinFNT_HeaderRec H;
    ASSERT_EQ(FT_Get_WinFNT_Header(Face, &H), 0) << Where;
    const TWinFntHeader& Mine = Ours->Header();
    EXPECT_EQ(Mine.Version, H.version) << Where;
    EXPECT_EQ(Mine.Ascent, H.ascent) << Where;
    EXPECT_EQ(Mine.InternalLeading, H.internal_leading) << Where;
    EXPECT_EQ(Mine.ExternalLeading, H.external_leading) << Where;
    EXPECT_EQ(Mine.Italic, H.italic != 0) << Where;
    EXPECT_EQ(Mine.Weight, H.weight) << Where;
    EXPECT_EQ(Mine.Charset, H.charset) << Where;
    EXPECT_EQ(Mine.PixelHeight, H.pixel_height) << Where;
    EXPECT_EQ(Mine.FirstChar, H.first_char) << Where;
    EXPECT_EQ(Mine.LastChar, H.last_char) << Where;
    EXPECT_EQ(Mine.DefaultChar, H.default_char) << Where;

    ASSERT_EQ(FT_Select_Size(Face, 0), 0) << Where;
    if (!Face->charmap && Face->num_charmaps > 0)
      FT_Set_Charmap(Face, Face->charmaps[0]);
    // Every byte, and codes past a byte that only a Unicode lookup would ask for.
    for (char32_t Code : {0x100u, 0x20ACu, 0xFFFFu, 0x10FFFFu})
      EXPECT_EQ(Ours->CharIndex(Code), FT_Get_Char_Index(Face, Code))
          << Where << " code " << std::uint32_t(Code);
    for (char32_t Code = 0; Code < 256; ++Code)
      EXPECT_EQ(Ours->CharIndex(Code), FT_Get_Char_Index(Face, Code))
          << Where << " code " << std::uint32_t(Code);
    // Every glyph, the default one (0) and one past the last.
    for (FT_UInt Glyph = 0; Glyph <= FT_UInt(Face->num_glyphs); ++Glyph) {
      TGlyph A, B;
      const bool OursLoads = Ours->LoadGlyph(Glyph, A);
      const bool FreeTypeGives = FreeTypeGlyph(Face, Glyph, B);
      if (!OursLoads) {
        EXPECT_FALSE(Complete && FreeTypeGives) << Where << " glyph " << Glyph;
        continue;
      }
      ASSERT_TRUE(FreeTypeGives) << Where << " glyph " << Glyph << ": FreeType has none";
      EXPECT_EQ(A.Advance, B.Advance) << Where << " glyph " << Glyph;
      EXPECT_EQ(A.Left, B.Left) << Where << " glyph " << Glyph;
      EXPECT_EQ(A.Top, B.Top) << Where << " glyph " << Glyph;
      EXPECT_EQ(A.Width, B.Width) << Where << " glyph " << Glyph;
      EXPECT_EQ(A.Height, B.Height) << Where << " glyph " << Glyph;
      EXPECT_EQ(A.Ink, B.Ink) << Where << " glyph " << Glyph;
    }
    FT_Done_Face(Face);
  }
}

} // namespace

TEST(WinFntFile, ReadsEveryFaceAndGlyphOfTheSystemBitmapFontsAsFreeTypeDoes) {
  FreeTypeLibrary Ft;
  const std::vector<fs::path> Files = SystemBitmapFonts();
  ASSERT_FALSE(Files.empty()) << "no .fon files in " << TFontEngine::DefaultBitmapFontFolder;
  for (const fs::path& Path : Files) {
    const std::vector<std::uint8_t> Bytes = ReadBytes(Path);
    ASSERT_NE(TWinFntFile::FromBytes(Bytes), nullptr) << Path << " is refused";
    ExpectSameAsFreeType(Ft.Lib, Bytes, true, Path.filename().string());
  }
  EXPECT_NE(
      TWinFntFile::Open((fs::path(TFontEngine::DefaultBitmapFontFolder) / "sserife.fon").string()),
      nullptr);
}

// Damaged copies of a real file: cut short anywhere, or with the numbers that place things in
// it (the executable's header, the resource table, a face's version, sizes and character
// table) changed. The reader may refuse what FreeType still reads (the engine then hands the
// file to FreeType), but what it gives must be what FreeType gives, and it reads nothing past
// the bytes it has (the sanitizer build checks that).
TEST(WinFntFile, ADamagedFileGivesNothingFreeTypeWouldNot) {
  FreeTypeLibrary Ft;
  const std::vector<std::uint8_t> Good =
      ReadBytes(fs::path(TFontEngine::DefaultBitmapFontFolder) / "sserife.fon");
  ASSERT_GT(Good.size(), 4096u);
  const std::unique_ptr<TWinFntFile> File = TWinFntFile::FromBytes(Good);
  ASSERT_NE(File, nullptr);

  for (std::size_t Length :
       {std::size_t(0), std::size_t(1), std::size_t(0x3F), std::size_t(0x80), std::size_t(0x200),
        std::size_t(0x400), Good.size() / 3, Good.size() / 2, Good.size() - 700, Good.size() - 1}) {
    std::vector<std::uint8_t> Cut(Good.begin(), Good.begin() + std::ptrdiff_t(Length));
    ExpectSameAsFreeType(Ft.Lib, Cut, false, "cut to " + std::to_string(Length));
  }

  // Where the first face starts, from the resource table as the reader found it.
  const std::size_t NewHeader = Good[0x3C] | Good[0x3D] << 8;
  const std::size_t Table = NewHeader + (Good[NewHeader + 0x24] | Good[NewHeader + 0x25] << 8);
  struct Damage {
    const char* What;
    std::size_t At;
    std::vector<std::uint8_t> Bytes;
  };
  const std::size_t Face0 = [&] {
    const unsigned Shift = Good[Table] | Good[Table + 1] << 8;
    std::size_t Pos = Table + 2;
    while ((Good[Pos] | Good[Pos + 1] << 8) != 0x8008)
      Pos += 8 + 12 * std::size_t(Good[Pos + 2] | Good[Pos + 3] << 8);
    return std::size_t(Good[Pos + 8] | Good[Pos + 9] << 8) << Shift;
  }();
  const Damage Cases[] = {
      {"no MZ signature", 0, {'X', 'Z'}},
      {"new header past the end", 0x3C, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"no NE signature", NewHeader, {'P', 'E'}},
      {"resource table past the end", NewHeader + 0x24, {0xFF, 0xFF}},
      {"alignment shift above 16", Table, {17, 0}},
      {"face version 1", Face0, {0x00, 0x01}},
      {"face size past the end", Face0 + 2, {0xFF, 0xFF, 0xFF, 0x00}},
      {"face size below its header", Face0 + 2, {100, 0, 0, 0}},
      {"a vector face", Face0 + 66, {1, 0}},
      {"last character before the first", Face0 + 95, {0x80, 0x20}},
      {"face name past the face", Face0 + 105, {0xFF, 0xFF, 0, 0}},
      {"default character past the table", Face0 + 97, {0xFF}},
      {"first glyph's bitmap past the face", Face0 + 118 + 2, {0xFF, 0xFF}},
      {"first glyph without width", Face0 + 118, {0, 0}},
      {"first glyph wider than the face", Face0 + 118, {0xFF, 0x7F}},
      {"pixel height past the face", Face0 + 88, {0xFF, 0x7F}},
  };
  for (const Damage& D : Cases) {
    std::vector<std::uint8_t> Bad = Good;
    ASSERT_LE(D.At + D.Bytes.size(), Bad.size()) << D.What;
    std::copy(D.Bytes.begin(), D.Bytes.end(), Bad.begin() + std::ptrdiff_t(D.At));
    ExpectSameAsFreeType(Ft.Lib, Bad, false, D.What);
  }
}
