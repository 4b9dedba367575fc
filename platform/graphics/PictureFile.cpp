// Reading a picture from a file: PNG through libpng, BMP through stb_image. Apart from the rest
// of the picture so that a program that never reads a picture file does not link libpng.
#include "graphics/Picture.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/Bitmap.h"
#include "graphics/PngFile.h"
#include "system/SysUtils.h"

// stb_image's BMP decoder alone, compiled into this file: the other formats it knows are never
// read here, so they are left out rather than loaded with the shared library.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

namespace {

[[noreturn]] void Fail(const std::string& Path, const std::string& Why) {
  throw EInvalidGraphic("Cannot load the picture \"" + Path + "\": " + Why);
}

std::uint32_t Le32(const std::vector<unsigned char>& D, std::size_t At) {
  return std::uint32_t(D[At]) | (std::uint32_t(D[At + 1]) << 8) | (std::uint32_t(D[At + 2]) << 16) |
         (std::uint32_t(D[At + 3]) << 24);
}
std::uint16_t Le16(const std::vector<unsigned char>& D, std::size_t At) {
  return std::uint16_t(D[At] | (D[At + 1] << 8));
}

// The decoder reads past the end of a short buffer as zeros, so before decoding an uncompressed
// BMP its header is checked against the file: the pixel rows it claims must be in the file.
void CheckBmpHolds(const std::vector<unsigned char>& D, const std::string& Path) {
  if (D.size() < 26)
    Fail(Path, "the BMP header is truncated");
  const std::uint32_t PixelOffset = Le32(D, 10);
  const std::uint32_t InfoSize = Le32(D, 14);
  std::int64_t Width = 0, Height = 0;
  unsigned Bits = 0, Compression = 0;
  if (InfoSize == 12) {
    Width = Le16(D, 18);
    Height = Le16(D, 20);
    Bits = Le16(D, 24);
  } else {
    if (D.size() < 34 || InfoSize < 40)
      Fail(Path, "the BMP header is truncated");
    Width = std::int32_t(Le32(D, 18));
    Height = std::int32_t(Le32(D, 22));
    Bits = Le16(D, 28);
    Compression = Le32(D, 30);
  }
  if (Width <= 0 || Height == 0 || Height == INT32_MIN)
    Fail(Path, "the BMP header claims a size of " + std::to_string(Width) + " x " +
                   std::to_string(Height));
  if (Height < 0)
    Height = -Height; // rows stored top-down
  if (Width * Height > TPicture::MaxPixels)
    Fail(Path, "its size " + std::to_string(Width) + " x " + std::to_string(Height) +
                   " is beyond the " + std::to_string(TPicture::MaxPixels) +
                   " pixels a picture may have");
  // The decoder takes uncompressed rows and bit fields alone, and reads the field as a signed
  // number: 0x80000000 and above would pass its own check and skip this one.
  if (Compression != 0 && Compression != 3)
    Fail(Path, "its compression " + std::to_string(Compression) +
                   " is not one this reader takes (only uncompressed and bit-field BMP files)");
  const std::int64_t Stride = (Width * Bits + 31) / 32 * 4;
  const std::int64_t Needed = std::int64_t(PixelOffset) + Stride * Height;
  if (PixelOffset > D.size() || Needed > std::int64_t(D.size()))
    Fail(Path, "the file is truncated: its header claims " + std::to_string(Width) + " x " +
                   std::to_string(Height) + " pixels at " + std::to_string(Bits) + " bits, " +
                   std::to_string(Needed) + " bytes, but it holds " + std::to_string(D.size()));
}

std::unique_ptr<TBitmap> LoadBmp(const std::vector<unsigned char>& D, const std::string& Path) {
  CheckBmpHolds(D, Path);
  int W = 0, H = 0, Channels = 0;
  unsigned char* Rgb = stbi_load_from_memory(D.data(), int(D.size()), &W, &H, &Channels, 3);
  if (!Rgb)
    Fail(Path, std::string("the BMP data is not readable (") + stbi_failure_reason() + ")");
  std::unique_ptr<unsigned char, void (*)(void*)> Guard(Rgb, stbi_image_free);
  auto Bitmap = std::make_unique<TBitmap>(W, H);
  const unsigned char* In = Rgb;
  for (int Y = 0; Y < H; ++Y) {
    TPixel* Row = Bitmap->ScanLine(Y);
    for (int X = 0; X < W; ++X, In += 3)
      Row[X] = (TPixel(In[0]) << 16) | (TPixel(In[1]) << 8) | TPixel(In[2]);
  }
  return Bitmap;
}

} // namespace

void TPicture::LoadFromFile(const std::string& Path) {
  std::vector<unsigned char> Data;
  if (const std::string Why = ReadRegularFile(Path, Data); !Why.empty())
    Fail(Path, Why);
  LoadFromBytes(Data, Path);
}

void TPicture::LoadFromBytes(const std::vector<unsigned char>& Data, const std::string& Path) {
  static const unsigned char PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::unique_ptr<TGraphic> Loaded;
  if (Data.size() >= 8 && std::memcmp(Data.data(), PngSignature, 8) == 0) {
    Loaded = std::make_unique<TBitmap>(DecodePng(Data, Path));
  } else if (Data.size() >= 2 && Data[0] == 'B' && Data[1] == 'M') {
    Loaded = LoadBmp(Data, Path);
  } else {
    Fail(Path, Data.empty() ? "the file is empty" : "it is neither a PNG nor a BMP file");
  }
  FGraphic = std::move(Loaded);
  Changed();
}
