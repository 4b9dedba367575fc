#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TGlyph;

// The fields of a Windows bitmap font (FNT) header that choosing and drawing a face need.
struct TWinFntHeader {
  int Version = 0; // 0x200 or 0x300
  int Ascent = 0;
  int InternalLeading = 0;
  int ExternalLeading = 0;
  bool Italic = false;
  int Weight = 0;
  int Charset = 0;
  int PixelHeight = 0;
  int FirstChar = 0;
  int LastChar = 0;
  int DefaultChar = 0; // relative to FirstChar
};

// One face of a Windows bitmap font file: its header and its glyph bitmaps. It keeps a copy of
// the face's own bytes, not of the whole file.
class TWinFntFace {
public:
  const TWinFntHeader& Header() const { return FHeader; }

  // The glyph index of a character code: its place after FirstChar plus one, or 0 (the default
  // character) for a code the face does not cover. These are the indices FreeType gives the
  // same faces, so that glyphs are numbered alike whichever of the two renders them.
  unsigned CharIndex(char32_t Code) const;

  // Fills the glyph's advance, placement and ink from glyph Index; false, leaving it as it
  // was, when the index is past the face's glyphs or its entry points outside the face.
  bool LoadGlyph(unsigned Index, TGlyph& G) const;

private:
  friend class TWinFntFile;
  TWinFntHeader FHeader;
  std::vector<std::uint8_t> FBytes; // the face, from its header on
};

// A Windows bitmap font file read without FreeType: a .fon (a 16-bit Windows executable whose
// FONT resources are the faces) or a bare .fnt holding one face. The classic bitmap families
// are such files, and reading them directly spares the start of a program the loading and
// set-up of FreeType, which is then needed only for outline fonts. Any other file is refused
// (Open returns nothing) and left to FreeType.
class TWinFntFile {
public:
  ~TWinFntFile();
  TWinFntFile(const TWinFntFile&) = delete;
  TWinFntFile& operator=(const TWinFntFile&) = delete;

  // Maps the file; nothing when it cannot be read or is not a 16-bit .fon or a bare .fnt.
  static std::unique_ptr<TWinFntFile> Open(const std::string& Path);
  // The same from bytes in memory.
  static std::unique_ptr<TWinFntFile> FromBytes(std::vector<std::uint8_t> Bytes);

  int FaceCount() const { return int(FFaces.size()); }

  // What one face may cost, with room to spare over the real bitmap faces: the largest of the
  // fonts-wine files have glyphs 20 pixels wide and 20 high, and 40,760 pixels of glyphs in
  // all (the sum of width times height over a face's glyphs). A face past any of these is
  // refused: a crafted one would otherwise cost hundreds of megabytes of ink to draw.
  static constexpr int MaxGlyphWidth = 128;
  static constexpr int MaxGlyphHeight = 128;
  static constexpr std::int64_t MaxFaceArea = std::int64_t(1) << 20;

  // Face Index of the file (0 to FaceCount() - 1), or nothing when its header is not that of a
  // bitmap face this reader takes (a vector font, an unknown version, sizes past its end) or
  // the face costs more than the limits above; Refusal, when given, then says which limit, in
  // a sentence that names the face (and is left empty for a face that is simply not ours).
  std::unique_ptr<TWinFntFace> Face(int Index, std::string* Refusal = nullptr) const;

private:
  TWinFntFile() = default;
  bool FindFaces();

  std::vector<std::uint8_t> FOwned; // the bytes given to FromBytes
  void* FMapping = nullptr;         // or the file mapped by Open
  const std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  std::vector<std::size_t> FFaces; // where each face's header is
};
