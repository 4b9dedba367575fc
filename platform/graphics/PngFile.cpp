#include "graphics/PngFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <png.h>
#include <vector>

#include "graphics/Picture.h"
#include "system/SysUtils.h"

namespace {

std::string Reason(const png_image& Image) {
  return Image.message[0] ? Image.message : "unknown libpng error";
}

// Frees libpng's reading state however the read ends.
struct TImageGuard {
  png_image& Image;
  ~TImageGuard() { png_image_free(&Image); }
};

} // namespace

void SaveBitmapToPng(const TBitmap& Bitmap, const std::string& Path) {
  if (Bitmap.Empty())
    throw EInvalidGraphic("Cannot save \"" + Path + "\": the bitmap is empty");
  // A transparent bitmap is saved with an alpha channel in which its transparent colour is
  // see-through; any other bitmap is saved opaque, as plain RGB.
  const bool Keyed = Bitmap.Transparent();
  const TPixel Key = ColorToPixel(Bitmap.TransparentColor());
  const std::size_t Channels = Keyed ? 4 : 3;
  std::vector<png_byte> Rgb(std::size_t(Bitmap.Width()) * Bitmap.Height() * Channels);
  png_byte* Out = Rgb.data();
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    const TPixel* Row = Bitmap.ScanLine(Y);
    for (int X = 0; X < Bitmap.Width(); ++X) {
      *Out++ = png_byte(Row[X] >> 16);
      *Out++ = png_byte(Row[X] >> 8);
      *Out++ = png_byte(Row[X]);
      if (Keyed)
        *Out++ = (Row[X] & 0xFFFFFF) == Key ? 0 : 0xFF;
    }
  }
  png_image Image;
  std::memset(&Image, 0, sizeof(Image));
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(Bitmap.Width());
  Image.height = png_uint_32(Bitmap.Height());
  Image.format = Keyed ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&Image, Path.c_str(), 0, Rgb.data(), 0, nullptr)) {
    const std::string Why = Reason(Image);
    png_image_free(&Image);
    throw EInvalidGraphic("Cannot save \"" + Path + "\": " + Why);
  }
}

namespace {

std::uint32_t Be32(const std::vector<unsigned char>& D, std::size_t At) {
  return std::uint32_t(D[At]) << 24 | std::uint32_t(D[At + 1]) << 16 |
         std::uint32_t(D[At + 2]) << 8 | std::uint32_t(D[At + 3]);
}

// The bytes of image data (the IDAT chunks) the file holds, up to its end or IEND: the other
// chunks (text, colour profiles) hold no pixels, however large they are.
std::int64_t ImageDataBytes(const std::vector<unsigned char>& D) {
  std::int64_t Total = 0;
  for (std::size_t At = 8; At + 8 <= D.size();) {
    const std::uint32_t Length = Be32(D, At);
    if (std::memcmp(&D[At + 4], "IEND", 4) == 0)
      break;
    const std::size_t Rest = D.size() - (At + 8);
    if (std::memcmp(&D[At + 4], "IDAT", 4) == 0)
      Total += std::int64_t(std::min<std::size_t>(Length, Rest));
    if (Length > Rest)
      break;
    At += 8 + std::size_t(Length) + 4;
  }
  return Total;
}

} // namespace

TBitmap LoadPngBitmap(const std::string& Path) {
  std::vector<unsigned char> Data;
  if (const std::string Why = ReadRegularFile(Path, Data); !Why.empty())
    throw EInvalidGraphic("Cannot read the PNG file \"" + Path + "\": " + Why);
  return DecodePng(Data, Path);
}

TBitmap DecodePng(const std::vector<unsigned char>& Data, const std::string& Name) {
  png_image Image;
  std::memset(&Image, 0, sizeof(Image));
  Image.version = PNG_IMAGE_VERSION;
  TImageGuard Guard{Image};
  const std::string Prefix = "Cannot read the PNG file \"" + Name + "\": ";
  if (!png_image_begin_read_from_memory(&Image, Data.data(), Data.size()))
    throw EInvalidGraphic(Prefix + Reason(Image));
  const std::string Size = std::to_string(Image.width) + " x " + std::to_string(Image.height);
  if (Image.width == 0 || Image.height == 0 ||
      std::int64_t(Image.width) * Image.height > TPicture::MaxPixels)
    throw EInvalidGraphic(Prefix + "its size " + Size + " is beyond the " +
                          std::to_string(TPicture::MaxPixels) + " pixels a picture may have");
  // Deflate packs at most about 1032 bytes into one, so the image data cannot hold more rows
  // than that; a header that claims more lies, and is caught before a buffer of its size is
  // allocated.
  const std::int64_t Compressed = ImageDataBytes(Data);
  const std::int64_t LeastRawBytes = std::int64_t(Image.height) * (1 + (Image.width + 7) / 8);
  if (LeastRawBytes > Compressed * 1032 + 1024)
    throw EInvalidGraphic(Prefix + "its header claims " + Size + " pixels, more than its " +
                          std::to_string(Compressed) + " bytes of image data can hold");
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Rgb(PNG_IMAGE_SIZE(Image));
  png_color White{255, 255, 255};
  if (!png_image_finish_read(&Image, &White, Rgb.data(), 0, nullptr))
    throw EInvalidGraphic(Prefix + Reason(Image));
  TBitmap Bitmap(int(Image.width), int(Image.height));
  const png_byte* In = Rgb.data();
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    TPixel* Row = Bitmap.ScanLine(Y);
    for (int X = 0; X < Bitmap.Width(); ++X, In += 3)
      Row[X] = (TPixel(In[0]) << 16) | (TPixel(In[1]) << 8) | TPixel(In[2]);
  }
  return Bitmap;
}
