// Writes the application icon MAINICON as a PNG, for the desktop's icon theme: at its own 32 x 32
// or magnified by a whole number of pixels (64 x 64, 128 x 128 for software centres, which want
// at least 64), so that every size is the same picture.
//
//   icon_file OUTPUT.png [SIZE]      SIZE: 32 (the default) or a multiple of it up to 256
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/MainIcon.h"
#include "backend/Magnify.h"
#include "graphics/PngFile.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [SIZE]\n", argv[0]);
    return 2;
  }
  int Size = 32;
  if (argc == 3) {
    char* End = nullptr;
    const long Asked = std::strtol(argv[2], &End, 10);
    if (*argv[2] == '\0' || *End != '\0' || Asked < 32 || Asked > 256 || Asked % 32 != 0) {
      std::fprintf(stderr, "%s: the size must be 32 or a multiple of it up to 256, not \"%s\"\n",
                   argv[0], argv[2]);
      return 2;
    }
    Size = int(Asked);
  }
  try {
    TBitmap Icon;
    DrawMainIcon(Icon);
    const int Scale = Size / Icon.Width();
    TBitmap Out(Icon.Width() * Scale, Icon.Height() * Scale);
    // A bitmap's rows follow each other without gaps.
    MagnifyRect(Icon, Bounds(0, 0, Icon.Width(), Icon.Height()), Scale,
                reinterpret_cast<unsigned char*>(Out.ScanLine(0)),
                std::size_t(Out.Width()) * sizeof(TPixel), true, [](TPixel P) { return P; });
    // The bottom-left pixel, which marks the transparent colour, is the same one magnified.
    Out.SetTransparent(Icon.Transparent());
    SaveBitmapToPng(Out, argv[1]);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", argv[0], E.what());
    return 1;
  }
  return 0;
}
