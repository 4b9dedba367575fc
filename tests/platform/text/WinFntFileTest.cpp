// The Windows bitmap font reader against FreeType, which read these files before it: every
// face and glyph of the system's bitmap fonts must come out the same, and a damaged file must
// never give a glyph FreeType would not give.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_WINFONTS_H

#include "system/SysUtils.h"
#include "text/FontDescription.h"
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

namespace {

// A bare version 3 face of the 224 characters 0x20 to 0xFF whose glyphs are all Width x Height
// and share one bitmap, all ink.
std::vector<std::uint8_t> UniformFace(int Width, int Height) {
  constexpr int First = 0x20, Last = 0xFF;
  const std::size_t Table = 148, Entries = Last - First + 2;
  const std::size_t Bitmap = Table + 6 * Entries;
  const std::size_t Columns = (std::size_t(Width) + 7) / 8;
  const std::size_t Name = Bitmap + Columns * std::size_t(Height);
  std::vector<std::uint8_t> F(Name + 8, 0);
  auto Put16 = [&](std::size_t At, unsigned V) {
    F[At] = std::uint8_t(V);
    F[At + 1] = std::uint8_t(V >> 8);
  };
  auto Put32 = [&](std::size_t At, std::size_t V) {
    Put16(At, unsigned(V & 0xFFFF));
    Put16(At + 2, unsigned(V >> 16));
  };
  Put16(0, 0x300);
  Put32(2, F.size());
  Put16(74, unsigned(Height - 2));                    // ascent
  Put16(76, unsigned(Height > 11 ? Height - 11 : 0)); // internal leading: an 11-pixel font
  Put16(88, unsigned(Height));
  F[95] = First;
  F[96] = Last;
  F[97] = 0;
  Put32(105, Name);
  for (std::size_t I = 0; I < Entries; ++I) {
    Put16(Table + 6 * I, unsigned(Width));
    Put32(Table + 6 * I + 2, Bitmap);
  }
  std::fill(F.begin() + std::ptrdiff_t(Bitmap), F.begin() + std::ptrdiff_t(Name), 0xFF);
  std::copy_n("Big", 4, F.begin() + std::ptrdiff_t(Name));
  return F;
}

} // namespace

// A face may cost no more than real bitmap faces need: the crafted 1 MiB file whose glyphs are
// all 65535 x 128 pixels (drawing its characters built some 400 MB of ink runs) is refused at
// its header, with a sentence that says why; a large face within the limits is read.
TEST(WinFntFile, AFaceCostingMoreThanABitmapFaceNeedsIsRefused) {
  struct Case {
    int Width, Height;
    const char* Refusal; // empty: the face is read
  };
  const Case Cases[] = {
      {65535, 128, "face 0 is refused: glyph 0 is 65535 pixels wide, more than the 128"},
      {129, 16, "glyph 0 is 129 pixels wide"},
      {8, 129, "its glyphs are 129 pixels high"},
      {128, 128, "its glyphs cover 3670016 pixels, more than the 1048576"},
      {100, 40, ""},
      {128, 36, ""}, // 1032192 pixels of glyphs
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + " x " + std::to_string(C.Height));
    const std::vector<std::uint8_t> Bytes = UniformFace(C.Width, C.Height);
    const std::unique_ptr<TWinFntFile> File = TWinFntFile::FromBytes(Bytes);
    ASSERT_NE(File, nullptr);
    std::string Refusal = "not cleared";
    const std::unique_ptr<TWinFntFace> Face = File->Face(0, &Refusal);
    if (!*C.Refusal) {
      ASSERT_NE(Face, nullptr) << Refusal;
      EXPECT_EQ(Refusal, "");
      TGlyph G;
      ASSERT_TRUE(Face->LoadGlyph(Face->CharIndex('A'), G));
      EXPECT_EQ(G.Width, C.Width);
      EXPECT_EQ(G.Height, C.Height);
      continue;
    }
    EXPECT_EQ(Face, nullptr);
    EXPECT_NE(Refusal.find(C.Refusal), std::string::npos) << Refusal;
    EXPECT_EQ(Refusal.find('\n'), std::string::npos);
  }
}

// The font engine tells of a refused face once, in one line naming the file, and takes the
// family from elsewhere.
TEST(WinFntFile, TheEngineTellsARefusedFaceOnceAndFindsAnotherFont) {
  const fs::path Folder =
      fs::temp_directory_path() / ("pelkarosh-refused-font-" + std::to_string(::getpid()));
  fs::create_directories(Folder);
  {
    const std::vector<std::uint8_t> Bytes = UniformFace(65535, 128);
    std::ofstream(Folder / "sserife.fon", std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
  }
  TFontEngine Engine(Folder.string());
  ::testing::internal::CaptureStderr();
  TFontFace& Face = Engine.Face({"MS Sans Serif", -11, 0, DEFAULT_CHARSET});
  Engine.Face({"MS Sans Serif", -11, fsBold, DEFAULT_CHARSET});
  const std::string Said = ::testing::internal::GetCapturedStderr();
  fs::remove_all(Folder);
  EXPECT_EQ(Said, std::string(program_invocation_short_name) + ": the bitmap font \"" +
                      (Folder / "sserife.fon").string() +
                      "\" is not used: face 0 is refused: glyph 0 is 65535 pixels wide, more "
                      "than the 128 a bitmap face may be\n");
  EXPECT_NE(Face.FileName(), (Folder / "sserife.fon").string());
  EXPECT_LT(Face.Glyph(U'V').Width, 64);
}
