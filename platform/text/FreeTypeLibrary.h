#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_WINFONTS_H

// FreeType, loaded the first time a font is not one the Windows bitmap font reader takes: an
// outline font, the Unicode companion of a bitmap family, a match from fontconfig. The classic
// bitmap families need none of it, and a program drawing only them is spared the library and
// the compression libraries it brings (zlib, libpng, brotli) at start.
struct TFreeTypeLibrary {
  decltype(&FT_Init_FreeType) InitFreeType;
  decltype(&FT_Done_FreeType) DoneFreeType;
  decltype(&FT_New_Face) NewFace;
  decltype(&FT_Done_Face) DoneFace;
  decltype(&FT_Select_Size) SelectSize;
  decltype(&FT_Set_Char_Size) SetCharSize;
  decltype(&FT_Set_Charmap) SetCharmap;
  decltype(&FT_Get_Char_Index) GetCharIndex;
  decltype(&FT_Load_Glyph) LoadGlyph;
  decltype(&FT_Render_Glyph) RenderGlyph;
  decltype(&FT_GlyphSlot_Embolden) GlyphSlotEmbolden;
  decltype(&FT_GlyphSlot_Oblique) GlyphSlotOblique;
  decltype(&FT_Get_Sfnt_Table) GetSfntTable;
  decltype(&FT_Get_WinFNT_Header) GetWinFntHeader;
};

// The library's functions, loaded once (and kept for the life of the process); raises
// EInvalidOperation naming what is missing when the library or one of its functions cannot be
// loaded.
const TFreeTypeLibrary& FreeType();
