#include "text/WinFntFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/FontEngine.h"

namespace {

// Larger files are not bitmap fonts: the format's own offsets are 32-bit, but a .fon of the
// classic families is a few tens of kilobytes.
constexpr std::size_t kMaxFileSize = 16u << 20;

// The header of a version 2 face ends here and its character table begins; version 3 adds
// flags, spacing and colour fields.
constexpr std::size_t kHeaderSize2 = 118;
constexpr std::size_t kHeaderSize3 = 148;
// The FONT resource type of a 16-bit Windows executable (RT_FONT with its high bit set).
constexpr unsigned kFontResource = 0x8008;

// Little-endian reads that check the bounds: a value past the end reads as nothing.
struct TReader {
  const std::uint8_t* Bytes;
  std::size_t Size;

  bool Has(std::size_t Offset, std::size_t Count) const {
    return Offset <= Size && Count <= Size - Offset;
  }
  unsigned U8(std::size_t Offset) const { return Bytes[Offset]; }
  unsigned U16(std::size_t Offset) const {
    return Bytes[Offset] | unsigned(Bytes[Offset + 1]) << 8;
  }
  std::uint32_t U32(std::size_t Offset) const {
    return std::uint32_t(U16(Offset)) | std::uint32_t(U16(Offset + 2)) << 16;
  }
};

// The file mapped read-only with its pages in place (one call, not a page fault for each), or
// nothing. A font file is read once, when a face is chosen; its pages are the system's cache.
void* MapWholeFile(const std::string& Path, std::size_t& Size) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return nullptr;
  struct stat St {};
  void* Mapping = nullptr;
  if (::fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && St.st_size > 0 &&
      std::size_t(St.st_size) <= kMaxFileSize) {
    Size = std::size_t(St.st_size);
    Mapping = mmap(nullptr, Size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, Fd, 0);
    if (Mapping == MAP_FAILED)
      Mapping = nullptr;
  }
  ::close(Fd);
  return Mapping;
}

// The faces of a 16-bit Windows executable: the entries of its FONT resource type in the
// resource table, each an offset and a length in units of the table's alignment shift. Empty
// when the file is no such executable or holds no fonts.
std::vector<std::size_t> ExecutableFaces(const TReader& R) {
  if (!R.Has(0, 0x40) || R.U16(0) != 0x5A4D) // "MZ"
    return {};
  const std::size_t NewHeader = R.U32(0x3C);
  if (!R.Has(NewHeader, 0x28) || R.U16(NewHeader) != 0x454E) // "NE"
    return {};
  std::size_t Pos = NewHeader + R.U16(NewHeader + 0x24);
  if (!R.Has(Pos, 2))
    return {};
  const unsigned Shift = R.U16(Pos);
  if (Shift > 16)
    return {};
  Pos += 2;
  for (;;) {
    if (!R.Has(Pos, 2) || R.U16(Pos) == 0)
      return {};
    if (!R.Has(Pos, 8))
      return {};
    const unsigned Type = R.U16(Pos);
    const std::size_t Count = R.U16(Pos + 2);
    Pos += 8;
    if (Type == kFontResource) {
      // Every face needs at least a version 2 header.
      if (Count == 0 || Count * kHeaderSize2 > R.Size || !R.Has(Pos, Count * 12))
        return {};
      std::vector<std::size_t> Faces;
      for (std::size_t I = 0; I < Count; ++I)
        Faces.push_back(std::size_t(R.U16(Pos + I * 12)) << Shift);
      return Faces;
    }
    Pos += Count * 12;
  }
}

// Why the face costs more than a bitmap face may, or nothing. Every glyph's entry in the
// character table that lies inside the face counts: those of the characters and the default
// character's; an entry outside the face never loads.
std::string FaceCostRefusal(const TReader& R, const TWinFntHeader& H) {
  if (H.PixelHeight > TWinFntFile::MaxGlyphHeight)
    return "its glyphs are " + std::to_string(H.PixelHeight) + " pixels high, more than the " +
           std::to_string(TWinFntFile::MaxGlyphHeight) + " a bitmap face may be";
  const bool Wide = H.Version == 0x300;
  const std::size_t EntrySize = Wide ? 6 : 4;
  const std::size_t TableStart = Wide ? kHeaderSize3 : kHeaderSize2;
  const unsigned Count = unsigned(H.LastChar - H.FirstChar + 1);
  std::int64_t Area = 0;
  for (unsigned Entry = 0; Entry <= Count; ++Entry) {
    // The entry past the characters' stands for the default character's, unless it is one of
    // theirs.
    const unsigned Which = Entry < Count ? Entry : unsigned(H.DefaultChar);
    if (Entry == Count && Which < Count)
      break;
    const std::size_t At = TableStart + EntrySize * Which;
    if (!R.Has(At, EntrySize))
      continue;
    const int Width = int(R.U16(At));
    if (Width > TWinFntFile::MaxGlyphWidth)
      return "glyph " + std::to_string(Which) + " is " + std::to_string(Width) +
             " pixels wide, more than the " + std::to_string(TWinFntFile::MaxGlyphWidth) +
             " a bitmap face may be";
    Area += std::int64_t(Width) * H.PixelHeight;
  }
  if (Area > TWinFntFile::MaxFaceArea)
    return "its glyphs cover " + std::to_string(Area) + " pixels, more than the " +
           std::to_string(TWinFntFile::MaxFaceArea) + " a bitmap face may";
  return {};
}

} // namespace

TWinFntFile::~TWinFntFile() {
  if (FMapping)
    munmap(FMapping, FSize);
}

std::unique_ptr<TWinFntFile> TWinFntFile::Open(const std::string& Path) {
  auto File = std::unique_ptr<TWinFntFile>(new TWinFntFile);
  File->FMapping = MapWholeFile(Path, File->FSize);
  if (!File->FMapping)
    return nullptr;
  File->FData = static_cast<const std::uint8_t*>(File->FMapping);
  return File->FindFaces() ? std::move(File) : nullptr;
}

std::unique_ptr<TWinFntFile> TWinFntFile::FromBytes(std::vector<std::uint8_t> Bytes) {
  auto File = std::unique_ptr<TWinFntFile>(new TWinFntFile);
  File->FOwned = std::move(Bytes);
  File->FData = File->FOwned.data();
  File->FSize = File->FOwned.size();
  return File->FindFaces() ? std::move(File) : nullptr;
}

bool TWinFntFile::FindFaces() {
  const TReader R{FData, FSize};
  if (R.Has(0, 2) && R.U16(0) == 0x5A4D)
    FFaces = ExecutableFaces(R);
  else if (R.Has(0, 2) && (R.U16(0) == 0x200 || R.U16(0) == 0x300))
    FFaces = {0}; // a bare face
  return !FFaces.empty();
}

std::unique_ptr<TWinFntFace> TWinFntFile::Face(int Index, std::string* Refusal) const {
  if (Refusal)
    Refusal->clear();
  if (Index < 0 || Index >= FaceCount())
    return nullptr;
  const TReader R{FData, FSize};
  const std::size_t At = FFaces[std::size_t(Index)];
  // The whole header is read even for version 2, whose face then begins with it.
  if (!R.Has(At, kHeaderSize3))
    return nullptr;
  const unsigned Version = R.U16(At);
  if (Version != 0x200 && Version != 0x300)
    return nullptr;
  const std::size_t Size = R.U32(At + 2);
  const std::size_t TableStart = Version == 0x300 ? kHeaderSize3 : kHeaderSize2;
  if (Size < TableStart || !R.Has(At, Size))
    return nullptr;
  if (R.U16(At + 66) & 1) // a vector font: strokes, not bitmaps
    return nullptr;
  auto Face = std::unique_ptr<TWinFntFace>(new TWinFntFace);
  TWinFntHeader& H = Face->FHeader;
  H.Version = int(Version);
  H.Ascent = int(R.U16(At + 74));
  H.InternalLeading = int(R.U16(At + 76));
  H.ExternalLeading = int(R.U16(At + 78));
  H.Italic = R.U8(At + 80) != 0;
  H.Weight = int(R.U16(At + 83));
  H.Charset = int(R.U8(At + 85));
  H.PixelHeight = int(R.U16(At + 88));
  H.FirstChar = int(R.U8(At + 95));
  H.LastChar = int(R.U8(At + 96));
  H.DefaultChar = int(R.U8(At + 97));
  const std::size_t FaceName = R.U32(At + 105);
  if (H.LastChar < H.FirstChar || FaceName >= Size)
    return nullptr;
  if (const std::string Why = FaceCostRefusal(TReader{FData + At, Size}, H); !Why.empty()) {
    if (Refusal)
      *Refusal = "face " + std::to_string(Index) + " is refused: " + Why;
    return nullptr;
  }
  Face->FBytes.assign(FData + At, FData + At + Size);
  return Face;
}

unsigned TWinFntFace::CharIndex(char32_t Code) const {
  const std::uint32_t Place = std::uint32_t(Code) - std::uint32_t(FHeader.FirstChar);
  const std::uint32_t Count = std::uint32_t(FHeader.LastChar - FHeader.FirstChar + 1);
  return Place < Count ? unsigned(Place + 1) : 0;
}

// The character table holds each glyph's width and the offset of its bitmap from the face's
// start (16-bit in version 2, 32-bit in version 3). A bitmap is stored in columns one byte
// (eight pixels) wide, each column all the rows high, left column first; the high bit of a
// byte is its leftmost pixel.
bool TWinFntFace::LoadGlyph(unsigned Index, TGlyph& G) const {
  // One more glyph than characters: index 0 stands for the default character.
  if (Index > unsigned(FHeader.LastChar - FHeader.FirstChar + 1))
    return false;
  const unsigned Entry = Index > 0 ? Index - 1 : unsigned(FHeader.DefaultChar);
  const bool Wide = FHeader.Version == 0x300;
  const std::size_t EntrySize = Wide ? 6 : 4;
  const std::size_t EntryAt = (Wide ? kHeaderSize3 : kHeaderSize2) + EntrySize * Entry;
  const TReader R{FBytes.data(), FBytes.size()};
  // Like FreeType, an entry must end before the face does.
  if (!R.Has(EntryAt, EntrySize + 1))
    return false;
  const int Width = int(R.U16(EntryAt));
  const std::size_t BitsAt = Wide ? R.U32(EntryAt + 2) : R.U16(EntryAt + 2);
  const int Rows = FHeader.PixelHeight;
  const std::size_t Columns = (std::size_t(Width) + 7) / 8;
  if (Columns == 0 || BitsAt >= FBytes.size() || !R.Has(BitsAt, Columns * std::size_t(Rows)))
    return false;
  G.Advance = Width;
  G.Left = 0;
  G.Top = FHeader.Ascent;
  G.Width = Width;
  G.Height = Rows;
  G.Ink.assign(std::size_t(Width) * Rows, 0);
  for (int X = 0; X < Width; ++X) {
    const std::uint8_t* Column = FBytes.data() + BitsAt + std::size_t(X / 8) * Rows;
    const unsigned Bit = 0x80u >> (X % 8);
    for (int Y = 0; Y < Rows; ++Y)
      G.Ink[std::size_t(Y) * Width + X] = (Column[Y] & Bit) ? 1 : 0;
  }
  return true;
}
