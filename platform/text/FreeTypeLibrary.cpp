#include "text/FreeTypeLibrary.h"

#include "system/SharedLibrary.h"

namespace {

// The library's name with the major version of the interface the header describes.
constexpr const char* kLibraryName = "libfreetype.so.6";

TFreeTypeLibrary LoadLibrary() {
  TSharedLibrary Library(kLibraryName);
  TFreeTypeLibrary L{};
  Library.Load("FT_Init_FreeType", L.InitFreeType);
  Library.Load("FT_Done_FreeType", L.DoneFreeType);
  Library.Load("FT_New_Face", L.NewFace);
  Library.Load("FT_Done_Face", L.DoneFace);
  Library.Load("FT_Select_Size", L.SelectSize);
  Library.Load("FT_Set_Char_Size", L.SetCharSize);
  Library.Load("FT_Set_Charmap", L.SetCharmap);
  Library.Load("FT_Get_Char_Index", L.GetCharIndex);
  Library.Load("FT_Load_Glyph", L.LoadGlyph);
  Library.Load("FT_Render_Glyph", L.RenderGlyph);
  Library.Load("FT_GlyphSlot_Embolden", L.GlyphSlotEmbolden);
  Library.Load("FT_GlyphSlot_Oblique", L.GlyphSlotOblique);
  Library.Load("FT_Get_Sfnt_Table", L.GetSfntTable);
  Library.Load("FT_Get_WinFNT_Header", L.GetWinFntHeader);
  Library.RequireComplete("font renderer");
  Library.Keep(); // the functions are used until the process ends
  return L;
}

} // namespace

const TFreeTypeLibrary& FreeType() {
  // A failed load raises from the initialiser and is tried again at the next call.
  static const TFreeTypeLibrary Library = LoadLibrary();
  return Library;
}
