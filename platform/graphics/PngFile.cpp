#include "graphics/PngFile.h"

#include <cstring>
#include <png.h>
#include <sys/stat.h>
#include <vector>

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

TBitmap LoadPngBitmap(const std::string& Path) {
  png_image Image;
  std::memset(&Image, 0, sizeof(Image));
  Image.version = PNG_IMAGE_VERSION;
  TImageGuard Guard{Image};
  if (!png_image_begin_read_from_file(&Image, Path.c_str()))
    throw EInvalidGraphic("Cannot read the PNG file \"" + Path + "\": " + Reason(Image));
  if (Image.width == 0 || Image.height == 0 ||
      std::int64_t(Image.width) * Image.height > TBitmap::MaxPixels)
    throw EInvalidGraphic("Cannot read the PNG file \"" + Path + "\": its size " +
                          std::to_string(Image.width) + " x " + std::to_string(Image.height) +
                          " is beyond what a bitmap holds");
  // Deflate packs at most about 1032 bytes into one, so a file cannot hold more rows than that;
  // a header that claims more lies, and is caught before a buffer of its size is allocated.
  struct stat St;
  const std::int64_t FileSize = ::stat(Path.c_str(), &St) == 0 ? St.st_size : 0;
  const std::int64_t LeastRawBytes = std::int64_t(Image.height) * (1 + (Image.width + 7) / 8);
  if (LeastRawBytes > FileSize * 1032 + 1024)
    throw EInvalidGraphic("Cannot read the PNG file \"" + Path + "\": its header claims " +
                          std::to_string(Image.width) + " x " + std::to_string(Image.height) +
                          " pixels, more than its " + std::to_string(FileSize) + " bytes can hold");
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Rgb(PNG_IMAGE_SIZE(Image));
  png_color White{255, 255, 255};
  if (!png_image_finish_read(&Image, &White, Rgb.data(), 0, nullptr))
    throw EInvalidGraphic("Cannot read the PNG file \"" + Path + "\": " + Reason(Image));
  TBitmap Bitmap(int(Image.width), int(Image.height));
  const png_byte* In = Rgb.data();
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    TPixel* Row = Bitmap.ScanLine(Y);
    for (int X = 0; X < Bitmap.Width(); ++X, In += 3)
      Row[X] = (TPixel(In[0]) << 16) | (TPixel(In[1]) << 8) | TPixel(In[2]);
  }
  return Bitmap;
}
