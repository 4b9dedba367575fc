// Writes the application icon MAINICON as a PNG, for the desktop's icon theme.
#include <cstdio>
#include <exception>

#include "app/MainIcon.h"
#include "graphics/PngFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  try {
    TBitmap Icon;
    DrawMainIcon(Icon);
    SaveBitmapToPng(Icon, argv[1]);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", argv[0], E.what());
    return 1;
  }
  return 0;
}
