// Picture files: any bytes as a file a picture loads (PNG and BMP, told apart by content). A
// load either gives a bitmap within the picture's stated size limit, or raises EInvalidGraphic
// naming the file and leaves the picture as it was.
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "FuzzTarget.h"
#include "graphics/Bitmap.h"
#include "graphics/Picture.h"
#include "system/SysUtils.h"

namespace {

// A file in memory that the picture opens by its path, rewritten for each input.
int InputFile() {
  static const int Fd = memfd_create("fuzz-picture", MFD_CLOEXEC);
  FuzzCheck(Fd >= 0, "a memory file for the input");
  return Fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const int Fd = InputFile();
  FuzzCheck(ftruncate(Fd, 0) == 0 && pwrite(Fd, Data, Size, 0) == ssize_t(Size),
            "the input is written to the memory file");
  const std::string Path = "/proc/self/fd/" + std::to_string(Fd);

  TPicture Picture;
  TBitmap Before(1, 1);
  Picture.SetGraphic(&Before);
  try {
    Picture.LoadFromFile(Path);
  } catch (const EInvalidGraphic& E) {
    FuzzCheck(std::string(E.what()).find(Path) != std::string::npos, "the error names the file");
    FuzzCheck(Picture.Width() == 1 && Picture.Height() == 1,
              "a picture that fails to load keeps what it had");
    return 0;
  }
  const auto* Loaded = dynamic_cast<const TBitmap*>(Picture.Graphic());
  FuzzCheck(Loaded != nullptr, "a loaded picture is a bitmap");
  FuzzCheck(Loaded->Width() > 0 && Loaded->Height() > 0 &&
                std::int64_t(Loaded->Width()) * Loaded->Height() <= TPicture::MaxPixels,
            "a loaded picture is within the stated size limit");
  // Every row is there to read, to its last pixel.
  volatile TPixel Sink = 0;
  for (int Y = 0; Y < Loaded->Height(); ++Y)
    Sink = Sink ^ Loaded->ScanLine(Y)[Loaded->Width() - 1];
  return 0;
}
